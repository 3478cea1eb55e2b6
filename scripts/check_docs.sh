#!/usr/bin/env bash
# Checks that every command README.md and docs/*.md name works as written on a fresh clone: in their code
# spans and code blocks, each `make TARGET` is a target of the Makefile (make -n: printed, nothing run or
# built), each scripts/*.sh exists, is executable and answers -h with status 0 (the scripts that take no
# options, listed below, only have their syntax checked: run, they would install or download), and each
# tools/...py exists, each path into the source tree (e.g. represetations/beam_poses.hpp) is a file, and each
# program of the build folder (build/sim/sim_server) is built in that folder of the source tree (by its
# CMakeLists.txt, or from FOLDER/PROGRAM.cpp). Also each
# relative link of those files leads to a file, and an anchor to a heading.
# Needs bash, make and python3; no network; writes nothing. Exit 0 when all is well, 1 naming each failure.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: scripts/check_docs.sh [-v] [-h]
Checks the make targets, scripts/*.sh, tools/...py, source paths and relative links named in README.md and
docs/*.md.
  -v  name each command and link as it is checked
Exit status: 0 when every one works as written, 1 naming each that does not, 2 for a usage error.
EOF
}
verbose=0
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -v) verbose=1 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac
if (($# > 1)); then usage >&2; exit 2; fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# the scripts that take no -h: make runs them with arguments of its own (packages, --fix, a build folder)
no_help=(scripts/install_deps.sh scripts/fetch_mujoco.sh scripts/fetch_onnxruntime.sh
         scripts/fetch_web_packages.sh scripts/format_check.sh scripts/fuzz.sh)
docs=(README.md docs/*.md)

# one line per item: KIND<TAB>NAME<TAB>WHERE (scripts/lib/docs_items.py)
items="$(PYTHONDONTWRITEBYTECODE=1 python3 "$root/scripts/lib/docs_items.py" "${docs[@]}")"

failures=0
fail() { echo "check_docs: $*" >&2; failures=$((failures + 1)); }
checked=0
declare -A seen=()
while IFS=$'\t' read -r kind name where; do
  [[ -n "$kind" ]] || continue
  [[ -z "${seen[$kind:$name]:-}" ]] || continue
  seen[$kind:$name]=1
  checked=$((checked + 1))
  if ((verbose)); then echo "$kind: $name ($where)"; fi
  case "$kind" in
    make)
      targets=()
      if [[ "$name" != "(default)" ]]; then read -r -a targets <<< "$name"; fi
      if ! out="$(make -n -s "${targets[@]}" 2>&1 < /dev/null)"; then
        fail "$where: 'make $name' is not a target of the Makefile: $(printf '%s\n' "$out" | tail -1)"
      fi ;;
    script)
      if [[ ! -f "$name" ]]; then fail "$where: $name does not exist"; continue; fi
      # scripts/lib/ holds what the scripts source: it only has to parse
      if [[ "$name" == scripts/lib/* ]]; then bash -n "$name" || fail "$where: $name does not parse"; continue; fi
      if [[ ! -x "$name" ]]; then fail "$where: $name is not executable"; continue; fi
      if [[ " ${no_help[*]} " == *" $name "* ]]; then
        bash -n "$name" || fail "$where: $name does not parse"
      elif ! out="$(timeout 20 "$name" -h 2>&1 < /dev/null)"; then
        fail "$where: '$name -h' exits with status $?"
      elif [[ "$out" != *usage* ]]; then
        fail "$where: '$name -h' prints no usage"
      fi ;;
    option)
      script="${name% *}" option="${name##* }"
      if [[ -x "$script" && " ${no_help[*]} " != *" $script "* ]]; then
        out="$(timeout 20 "$script" -h 2>&1 < /dev/null || true)"
        grep -q -- "\(^\|[^[:alnum:]-]\)$option\([^[:alnum:]-]\|$\)" <<< "$out" \
          || fail "$where: '$script -h' names no option $option"
      fi ;;
    makevar)
      grep -q "\b$name\b" Makefile || fail "$where: the Makefile takes no variable $name" ;;
    tool | source) [[ -f "$name" ]] || fail "$where: $name does not exist" ;;
    program)
      folder="${name% *}" program="${name##* }"
      if [[ ! -d "$folder" ]]; then
        fail "$where: build/$folder/$program: the source tree has no folder $folder"
      elif [[ ! -f "$folder/$program.cpp" ]] && ! grep -rqs --include=CMakeLists.txt "add_executable($program " "$folder"; then
        # a program is added by name, or it is one of a folder's globbed programs, one source file each
        fail "$where: build/$folder/$program: no CMakeLists.txt in $folder builds $program"
      fi ;;
    link) ;;
    bad) fail "$where: $name" ;;
  esac
done <<< "$items"

if ((failures)); then
  echo "check_docs: $failures of $checked commands and links named in ${docs[*]} do not work as written" >&2
  exit 1
fi
echo "check_docs: $checked commands and links named in ${docs[*]} work as written"
