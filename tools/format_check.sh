#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C++ file of the tree (*.cpp and *.h that git tracks or would add; outside a git checkout
# every one below the folder, build folders left out) is in the style of .clang-format. clang-format
# --dry-run --Werror reads the files in a few processes at once and changes none; each file that is off is
# named, with clang-format's first complaints about it, and the check fails. Takes about a second.
#
#   bash tools/format_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
list=$(mktemp)
report=$(mktemp)
trap 'rm -f "$list" "$report"' EXIT
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' >"$list"
else
  find . \( -name 'build*' -prune \) -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 >"$list"
fi
count=$(tr -cd '\0' <"$list" | wc -c)
# clang-format ends with a failure when a file is off; the report names the files.
xargs -0 -P "$(nproc)" -n 32 clang-format --dry-run --Werror <"$list" >"$report" 2>&1 || true
off=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' "$report" | sort -u)
if [ -n "$off" ]; then
  echo "clang-format style: these files are off (clang-format -i FILE puts them right):" >&2
  for file in $off; do
    echo "  $file" >&2
    grep -F -m 3 -A 2 "$file:" "$report" | sed 's/^/      /' >&2
  done
  exit 1
fi
if [ -s "$report" ]; then
  cat "$report" >&2
  echo "clang-format could not check the files" >&2
  exit 1
fi
echo "clang-format style: all $count C++ files as .clang-format says"
