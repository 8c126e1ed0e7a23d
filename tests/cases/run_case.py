#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs one end-to-end case of tests/cases (the format is described in docs/testing.md).

    run_case.py [--program NAME=PATH]... [--define NAME=VALUE]... [--source DIR] [--sanitized] [--keep] CASE

CASE is a NAME.case file, or a folder holding a file named "case" (the folder's other files are copied into
the scratch folder first). Every case runs in a fresh scratch folder, removed afterwards (kept with --keep).
Exit status 0 when every run of the case meets its expectations, 1 when one does not (the differences are
printed), 77 when the case is skipped (a program not built, or a case that cannot run under the sanitizers).
"""

import argparse
import os
import resource
import shutil
import socket
import stat
import subprocess
import sys
import tempfile

SKIP = 77
RUN_SECONDS = 60  # a run still going after this long is stopped and fails its case


class CaseError(Exception):
    """A fault of the case file itself (not of the program under test)."""


class Skip(Exception):
    pass


# --- Reading a case file -------------------------------------------------------------------------------

def decode_escapes(text, where):
    """Backslash escapes \\\\ \\" \\' \\n \\r \\t \\0 \\xHH in bytes."""
    out = bytearray()
    k = 0
    simple = {ord("\\"): b"\\", ord('"'): b'"', ord("'"): b"'", ord("n"): b"\n", ord("r"): b"\r",
              ord("t"): b"\t", ord("0"): b"\0", ord("$"): b"$"}
    while k < len(text):
        c = text[k]
        if c != ord("\\"):
            out.append(c)
            k += 1
            continue
        if k + 1 >= len(text):
            raise CaseError(f"{where}: a backslash at the end")
        e = text[k + 1]
        if e in simple:
            out += simple[e]
            k += 2
        elif e == ord("x"):
            digits = text[k + 2:k + 4]
            try:
                out.append(int(digits, 16))
            except ValueError:
                raise CaseError(f"{where}: \\x needs two hex digits") from None
            k += 4
        else:
            raise CaseError(f"{where}: unknown escape \\{chr(e)}")
    return bytes(out)


def split_words(line, where):
    """Splits a directive line into words: blanks separate; '...' is literal, "..." takes escapes; quotes
    next to other characters join them into one word (so "" is an empty word)."""
    words = []
    word = None
    k = 0
    n = len(line)
    while k < n:
        c = line[k]
        if c in b" \t":
            if word is not None:
                words.append(bytes(word))
                word = None
            k += 1
        elif c == ord("'"):
            end = line.find(b"'", k + 1)
            if end < 0:
                raise CaseError(f"{where}: unclosed '")
            word = (word or bytearray()) + line[k + 1:end]
            k = end + 1
        elif c == ord('"'):
            end = k + 1
            while end < n and line[end] != ord('"'):
                end += 2 if line[end] == ord("\\") else 1
            if end >= n:
                raise CaseError(f'{where}: unclosed "')
            word = (word or bytearray()) + decode_escapes(line[k + 1:end], where)
            k = end + 1
        else:
            word = (word or bytearray())
            word.append(c)
            k += 1
    if word is not None:
        words.append(bytes(word))
    return words


class Directive:
    def __init__(self, name, words, body, where):
        self.name = name
        self.words = words  # the words after the name
        self.body = body  # the bytes of a here-document, or None
        self.where = where


def body_bytes(lines, flags, where):
    """The bytes of a here-document: each line ends with LF (CR LF with crlf); noeol drops the last line's
    end; escapes decodes backslash escapes; repeat=N repeats the whole."""
    eol = b"\n"
    repeat = 1
    escapes = noeol = False
    for flag in flags:
        if flag == b"crlf":
            eol = b"\r\n"
        elif flag == b"noeol":
            noeol = True
        elif flag == b"escapes":
            escapes = True
        elif flag.startswith(b"repeat="):
            repeat = int(flag[7:])
        else:
            raise CaseError(f"{where}: unknown here-document flag {flag.decode(errors='replace')}")
    data = b"".join(line + eol for line in lines)
    if noeol and lines:
        data = data[:-len(eol)]
    if escapes:
        data = decode_escapes(data, where)
    return data * repeat


def read_case(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    directives = []
    k = 0
    while k < len(lines):
        line = lines[k]
        where = f"{path}:{k + 1}"
        k += 1
        stripped = line.strip()
        if not stripped or stripped.startswith(b"#"):
            continue
        words = split_words(line, where)
        body = None
        # A here-document: the word <<MARK, then its flags; the lines up to a line that is MARK alone.
        for at, word in enumerate(words):
            if word.startswith(b"<<") and len(word) > 2:
                mark = word[2:]
                flags = words[at + 1:]
                words = words[:at]
                start = k
                while k < len(lines) and lines[k] != mark:
                    k += 1
                if k >= len(lines):
                    raise CaseError(f"{where}: no line {mark.decode()} ends the here-document")
                body = body_bytes(lines[start:k], flags, where)
                k += 1
                break
        directives.append(Directive(words[0].decode(), words[1:], body, where))
    return directives


# --- Running ------------------------------------------------------------------------------------------

SETUP = {"file", "append", "copy", "symlink", "hardlink", "mkdir", "mkfifo", "mksocket", "chmod", "remove"}
RUN_PARTS = {"stdin", "stdin-from", "stdout-to", "stdout-append", "stdout-closed", "stdout-broken-pipe", "limit"}
EXPECTATIONS = {"exit", "stdout", "stderr", "stdout-begins", "stderr-begins", "expect-file", "untouched",
                "absent", "folder-holds", "expect-mode"}


class Run:
    def __init__(self, directive):
        self.start = directive
        self.parts = []
        self.expectations = []


def show_difference(what, expected, actual):
    """The two byte strings, whole when short, else around their first difference."""
    first = next((k for k in range(min(len(expected), len(actual))) if expected[k] != actual[k]),
                 min(len(expected), len(actual)))
    start = 0 if max(len(expected), len(actual)) <= 2000 else max(0, first - 300)
    end = start + 2000

    def part(data):
        cut = repr(data[start:end])
        return ("..." if start > 0 else "") + cut + ("..." if len(data) > end else "") + f" ({len(data)} bytes)"

    return "\n".join([f"{what} differs at byte {first}:", f"  expected: {part(expected)}",
                      f"  actual:   {part(actual)}"])


class Case:
    def __init__(self, path, programs, source, sanitized, scratch, defines):
        self.defines = defines
        self.path = path
        self.programs = programs
        self.source = source
        self.sanitized = sanitized
        self.scratch = scratch
        self.failures = []
        self.known_fault = None

    def expand(self, data):
        names = dict(self.defines, SCRATCH=self.scratch, SOURCE=self.source)
        for name, value in names.items():
            data = data.replace(b"${" + name.encode() + b"}", os.fsencode(value))
        return data

    def local(self, word):
        """A path of the case: relative ones are in the scratch folder."""
        return os.path.join(os.fsencode(self.scratch), self.expand(word))

    def need(self, d, count, body=False):
        if (count is not None and len(d.words) != count) or (body != (d.body is not None)):
            raise CaseError(f"{d.where}: {d.name} takes {count} word(s)" + (" and a here-document" if body
                                                                             else ""))

    def setup(self, d):
        if d.name == "file":
            self.need(d, 1, body=d.body is not None)  # without a here-document: an empty file
            with open(self.local(d.words[0]), "wb") as f:
                f.write(self.expand(d.body or b""))
        elif d.name == "append":
            self.need(d, 1, body=True)
            with open(self.local(d.words[0]), "ab") as f:
                f.write(self.expand(d.body))
        elif d.name == "copy":
            if len(d.words) not in (1, 2) or d.body is not None:
                raise CaseError(f"{d.where}: copy takes PATH [NAME]")
            origin = os.path.join(os.fsencode(self.source), d.words[0])
            shutil.copyfile(origin, self.local(d.words[-1] if len(d.words) == 2 else os.path.basename(d.words[0])))
        elif d.name == "symlink":
            self.need(d, 2)
            os.symlink(self.expand(d.words[0]), self.local(d.words[1]))
        elif d.name == "hardlink":
            self.need(d, 2)
            os.link(self.local(d.words[0]), self.local(d.words[1]))
        elif d.name == "mkdir":
            self.need(d, 1)
            os.mkdir(self.local(d.words[0]))
        elif d.name == "mkfifo":
            self.need(d, 1)
            os.mkfifo(self.local(d.words[0]), 0o600)
        elif d.name == "mksocket":
            # A Unix socket's name in the file system, left behind by a socket bound and closed.
            self.need(d, 1)
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as bound:
                bound.bind(self.local(d.words[0]))
        elif d.name == "chmod":
            self.need(d, 2)
            os.chmod(self.local(d.words[1]), int(d.words[0], 8))
        elif d.name == "remove":
            self.need(d, 1)
            target = self.local(d.words[0])
            if os.path.isdir(target) and not os.path.islink(target):
                shutil.rmtree(target)
            elif os.path.lexists(target):
                os.remove(target)

    def run(self, run):
        d = run.start
        if not d.words:
            raise CaseError(f"{d.where}: run needs a program")
        name = d.words[0].decode()
        if name not in self.programs:
            raise Skip(f"{name} is not built")
        args = [self.programs[name]] + [self.expand(w) for w in d.words[1:]]
        stdin_data = b""
        stdin_file = None
        stdout_target = subprocess.PIPE
        stdout_fd = None  # a file opened here for standard output
        limits = []
        for p in run.parts:
            if p.name == "stdin":
                self.need(p, 0, body=True)
                stdin_data = self.expand(p.body)
            elif p.name == "stdin-from":
                self.need(p, 1)
                stdin_file = self.local(p.words[0])
            elif p.name in ("stdout-to", "stdout-append"):
                self.need(p, 1)
                flags = os.O_WRONLY | os.O_CREAT | (os.O_TRUNC if p.name == "stdout-to" else os.O_APPEND)
                if stdout_fd is not None:
                    os.close(stdout_fd)
                stdout_fd = stdout_target = os.open(self.local(p.words[0]), flags, 0o644)
            elif p.name == "stdout-closed":
                self.need(p, 0)
                stdout_target = None
            elif p.name == "stdout-broken-pipe":
                # A pipe nobody reads: its read end is closed before the program starts.
                self.need(p, 0)
                reader, writer = os.pipe()
                os.close(reader)
                if stdout_fd is not None:
                    os.close(stdout_fd)
                stdout_fd = stdout_target = writer
            elif p.name == "limit":
                self.need(p, 2)
                kinds = {b"file-size": resource.RLIMIT_FSIZE, b"address-space": resource.RLIMIT_AS}
                if p.words[0] not in kinds:
                    raise CaseError(f"{p.where}: limit file-size BYTES or address-space BYTES")
                if p.words[0] == b"address-space" and self.sanitized:
                    raise Skip("address space limits do not hold under AddressSanitizer")
                limits.append((kinds[p.words[0]], int(p.words[1])))

        # The files to compare afterwards with their bytes now.
        before = {}
        for e in run.expectations:
            if e.name == "untouched":
                for word in e.words:
                    try:
                        with open(self.local(word), "rb") as f:
                            before[word] = f.read()
                    except OSError as error:
                        raise CaseError(f"{e.where}: untouched {word.decode()}: {error}") from None

        def prepare():
            # The program starts as from a shell: default signal dispositions (subprocess restores SIGPIPE
            # and SIGXFSZ), the limits asked for, standard output closed when asked.
            for kind, value in limits:
                resource.setrlimit(kind, (value, value))
            if stdout_target is None:
                os.close(1)

        stdin = open(stdin_file, "rb") if stdin_file is not None else subprocess.PIPE
        try:
            process = subprocess.Popen(args, cwd=self.scratch, stdin=stdin,
                                       stdout=stdout_target if stdout_target is not None else subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, preexec_fn=prepare)
            try:
                out, err = process.communicate(None if stdin_file is not None else stdin_data,
                                               timeout=RUN_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                out, err = process.communicate()
                self.failures.append(f"{d.where}: still running after {RUN_SECONDS} s, stopped")
                return
        finally:
            if stdin_file is not None:
                stdin.close()
            if stdout_fd is not None:
                os.close(stdout_fd)
        out = out or b""
        status = process.returncode

        expected = {"exit": 0, "stdout": (b"", False), "stderr": (b"", False)}
        for e in run.expectations:
            where = e.where
            if e.name == "exit":
                self.need(e, 1)
                expected["exit"] = int(e.words[0])
            elif e.name in ("stdout", "stderr", "stdout-begins", "stderr-begins"):
                self.need(e, 0, body=True)
                expected[e.name.split("-")[0]] = (self.expand(e.body), e.name.endswith("-begins"))
            elif e.name == "expect-file":
                target = self.local(e.words[0]) if e.words else None
                if len(e.words) == 1 and e.body is not None:
                    want = self.expand(e.body)
                elif len(e.words) == 2 and e.words[1] == b"empty" and e.body is None:
                    want = b""
                elif len(e.words) == 3 and e.words[1] == b"from" and e.body is None:
                    with open(os.path.join(os.fsencode(self.source), e.words[2]), "rb") as f:
                        want = f.read()
                elif len(e.words) == 3 and e.words[1] == b"like" and e.body is None:
                    with open(self.local(e.words[2]), "rb") as f:
                        want = f.read()
                else:
                    raise CaseError(f"{where}: expect-file NAME <<END, expect-file NAME empty, expect-file NAME "
                                    "from SOURCEPATH or expect-file NAME like OTHER")
                try:
                    with open(target, "rb") as f:
                        got = f.read()
                except OSError as error:
                    self.failures.append(f"{where}: {e.words[0].decode(errors='replace')}: {error}")
                    continue
                if got != want:
                    self.failures.append(f"{where}: " + show_difference(
                        f"file {e.words[0].decode(errors='replace')}", want, got))
            elif e.name == "untouched":
                for word in e.words:
                    try:
                        with open(self.local(word), "rb") as f:
                            got = f.read()
                    except OSError as error:
                        self.failures.append(f"{where}: {word.decode(errors='replace')}: {error}")
                        continue
                    if got != before[word]:
                        self.failures.append(f"{where}: " + show_difference(
                            f"untouched file {word.decode(errors='replace')}", before[word], got))
            elif e.name == "absent":
                for word in e.words:
                    if os.path.lexists(self.local(word)):
                        self.failures.append(f"{where}: {word.decode(errors='replace')} exists")
            elif e.name == "folder-holds":
                got = sorted(os.listdir(os.fsencode(self.scratch)))
                want = sorted(self.expand(w) for w in e.words)
                if got != want:
                    self.failures.append(f"{where}: the folder holds {got}, expected {want}")
            elif e.name == "expect-mode":
                self.need(e, 2)
                mode = stat.S_IMODE(os.stat(self.local(e.words[0])).st_mode)
                if mode != int(e.words[1], 8):
                    self.failures.append(f"{where}: {e.words[0].decode()} has mode {mode:04o}, expected "
                                         f"{e.words[1].decode()}")

        if status != expected["exit"]:
            how = f"signal {-status}" if status < 0 else f"exit status {status}"
            self.failures.append(f"{d.where}: ended with {how}, expected exit status {expected['exit']}")
        for stream, got in (("stdout", out), ("stderr", err)):
            want, prefix = expected[stream]
            if (got[:len(want)] if prefix else got) != want:
                self.failures.append(f"{d.where}: " + show_difference(
                    "the start of " + stream if prefix else stream, want, got))

    def execute(self, directives):
        runs = []
        current = None
        for d in directives:
            if d.name == "known-fault":
                self.known_fault = b" ".join(d.words).decode(errors="replace")
            elif d.name in SETUP:
                current = None
                runs.append(d)
            elif d.name == "run":
                current = Run(d)
                runs.append(current)
            elif d.name in RUN_PARTS or d.name in EXPECTATIONS:
                if current is None:
                    raise CaseError(f"{d.where}: {d.name} belongs after a run line")
                (current.parts if d.name in RUN_PARTS else current.expectations).append(d)
            else:
                raise CaseError(f"{d.where}: unknown directive {d.name}")
        if not any(isinstance(r, Run) for r in runs):
            raise CaseError(f"{self.path}: no run line")
        for item in runs:
            if isinstance(item, Run):
                self.run(item)
            else:
                self.setup(item)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", action="append", default=[], help="NAME=PATH of a built program")
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))), help="the source tree (for copy and ${SOURCE})")
    parser.add_argument("--define", action="append", default=[],
                        help="NAME=VALUE: ${NAME} in the case stands for VALUE")
    parser.add_argument("--sanitized", action="store_true", help="the programs are built with sanitizers")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("case")
    options = parser.parse_args()
    programs = {}
    for entry in options.program:
        name, _, path = entry.partition("=")
        programs[name] = os.path.abspath(path)

    path = options.case
    fixtures = None
    if os.path.isdir(path):
        fixtures = path
        path = os.path.join(path, "case")
    scratch = tempfile.mkdtemp(prefix="gridinterp-case-")
    try:
        if fixtures:
            for name in os.listdir(fixtures):
                if name != "case":
                    shutil.copy2(os.path.join(fixtures, name), os.path.join(scratch, name), follow_symlinks=False)
        defines = dict(entry.partition("=")[::2] for entry in options.define)
        case = Case(path, programs, os.path.abspath(options.source), options.sanitized, scratch, defines)
        case.execute(read_case(path))
    except CaseError as error:
        print(f"case error: {error}", file=sys.stderr)
        return 1
    except Skip as reason:
        print(f"skipped: {reason}")
        return SKIP
    finally:
        if options.keep:
            print(f"scratch folder kept: {scratch}")
        else:
            # A folder a case made read-only is made writable again to be removed.
            for root, dirs, _ in os.walk(scratch):
                for name in dirs:
                    full = os.path.join(root, name)
                    if not os.path.islink(full):
                        os.chmod(full, 0o700)
            shutil.rmtree(scratch, ignore_errors=True)
    if case.known_fault is not None:
        # A fault known and not yet mended: the case says what should happen, and is skipped while it
        # does not; once it passes, the line must go.
        if not case.failures:
            print(f"{path}: passes: the known fault is mended, remove the line known-fault", file=sys.stderr)
            return 1
        print(f"skipped: known fault: {case.known_fault}")
        print("\n".join(case.failures))
        return SKIP
    if case.failures:
        print("\n".join(case.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
