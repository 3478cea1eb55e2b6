#!/usr/bin/env bash
# Checks (or with --fix, applies) the layout of .clang-format on every C++ file of the tree (the build
# folders and third_party/ aside); clang-format 14 is pinned, as versions lay out differently.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
formatter=clang-format-14

if ! command -v "$formatter" > /dev/null; then
  echo "format check: $formatter is missing (make deps installs it)" >&2
  exit 1
fi

cd "$root"
mapfile -t files < <(find . \( -path './build*' -o -path ./third_party -o -path ./.git -o -name node_modules \) -prune \
                       -o -type f \( -name '*.cpp' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
bad=()
for file in "${files[@]}"; do
  if ! "$formatter" --dry-run --Werror "$file" > /dev/null 2>&1; then bad+=("$file"); fi
done
if ((${#bad[@]})); then
  echo "format check: laid out otherwise than .clang-format says (make format fixes them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format check: ${#files[@]} files as .clang-format says"
