#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as the repository's .clang-format says,
# naming the files and the command that fixes them.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
fmt=$(command -v clang-format-14 || command -v clang-format) || { echo "check-format: clang-format not found"; exit 1; }
if git rev-parse --git-dir >/dev/null 2>&1; then
  list() { git ls-files -co --exclude-standard -- '*.cpp' '*.h'; }
else
  list() { find . -path ./build -prune -o -path ./build-mono -prune -o -path ./build-asan -prune -o \( -name '*.cpp' -o -name '*.h' \) -print; }
fi
count=$(list | wc -l)
mapfile -t bad < <(list | xargs -r -P "$(nproc)" -n 16 "$fmt" --dry-run -Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} file(s) not formatted:"
  printf '  %s\n' "${bad[@]}"
  echo "Fix with: $fmt -i ${bad[*]}"
  exit 1
fi
echo "check-format: $count files formatted"
