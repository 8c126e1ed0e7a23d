#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Assembles the page: the HTML with its style sheet, the engine's script with its wasm (base64 text in a
constant, gridEngineWasm, that the page's script decodes and hands to the engine's factory, so that nothing
is fetched), the page's own script and the background picture (a data URL) all inside, one file that needs
no other."""
import argparse
import base64
import pathlib


def script_text(text: str) -> str:
    # Inside <script>, only "</script" (any case) could end the element early; "<\/" reads the same to JS.
    return text.replace("</script", "<\\/script").replace("</SCRIPT", "<\\/SCRIPT")


def main() -> None:
    parser = argparse.ArgumentParser()
    for name in ("html", "css", "script", "engine", "wasm", "background", "output"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    html = pathlib.Path(args.html).read_text(encoding="utf-8")
    css = pathlib.Path(args.css).read_text(encoding="utf-8")
    picture = base64.b64encode(pathlib.Path(args.background).read_bytes()).decode("ascii")
    css = css.replace("@BACKGROUND@", "data:image/jpeg;base64," + picture)
    wasm = base64.b64encode(pathlib.Path(args.wasm).read_bytes()).decode("ascii")
    engine = script_text(f'const gridEngineWasm = "{wasm}";\n' + pathlib.Path(args.engine).read_text(encoding="utf-8"))
    script = script_text(pathlib.Path(args.script).read_text(encoding="utf-8"))
    for marker, text in (("/*@CSS@*/", css), ("/*@ENGINE@*/", engine), ("/*@SCRIPT@*/", script)):
        if html.count(marker) != 1:
            raise SystemExit(f"make_page.py: {marker} must occur once in {args.html}")
        html = html.replace(marker, text)
    pathlib.Path(args.output).write_text(html, encoding="utf-8")


if __name__ == "__main__":
    main()
