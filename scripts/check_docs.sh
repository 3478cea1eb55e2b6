#!/usr/bin/env bash
# Checks that every command README.md and docs/*.md name works as written on a fresh clone: in their code
# spans and code blocks, each `make TARGET` is a target of the Makefile (make -n: printed, nothing run or
# built), each scripts/*.sh exists, is executable and answers -h with status 0 (the scripts that take no
# options, listed below, only have their syntax checked: run, they would install or download), and each
# tools/...py exists. Also each relative link of those files leads to a file, and an anchor to a heading.
# Needs bash, make and python3; no network; writes nothing. Exit 0 when all is well, 1 naming each failure.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: scripts/check_docs.sh [-v] [-h]
Checks the make targets, scripts/*.sh, tools/...py and relative links named in README.md and docs/*.md.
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

# one line per item: KIND<TAB>NAME<TAB>WHERE, KIND one of make, script, tool, link, bad
items="$(PYTHONDONTWRITEBYTECODE=1 python3 - "${docs[@]}" <<'PY'
import os, re, shlex, sys

def slug(heading):
    text = re.sub(r'[`*]', '', heading.strip().lower())
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')

def anchors(path):
    found, fenced = set(), False
    for line in open(path, encoding='utf-8'):
        if line.startswith('```'):
            fenced = not fenced
        elif not fenced and line.startswith('#'):
            found.add(slug(line.lstrip('#')))
    return found

def make_targets(code):
    """The targets of each make command in a piece of code: `make a b VAR=x` gives a and b; none: the default."""
    out = []
    for line in code.split('\n'):
        for match in re.finditer(r'(?:^|[\s;&|(])make(?=\s|$)(.*)', line):
            rest = match.group(1)
            for word in line[:match.start()].split():  # VAR=VALUE make TARGET
                if re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*=\S*', word):
                    print(f'makevar\t{word.split("=", 1)[0]}\t{path}')
            try:
                words = shlex.split(rest, comments=True)
            except ValueError:
                words = rest.split()
            targets = []
            for word in words:
                if re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*=.*', word):
                    print(f'makevar\t{word.split("=", 1)[0]}\t{path}')
                    continue
                if re.fullmatch(r'[a-z][a-z0-9-]*', word):
                    targets.append(word)
                    continue
                break
            out.append(' '.join(targets))
    return out

for path in sys.argv[1:]:
    text = open(path, encoding='utf-8').read()
    pieces, prose = [], []
    for i, block in enumerate(re.split(r'^```[^\n]*\n', text, flags=re.M)):
        (pieces if i % 2 else prose).append(block)
    rest = '\n'.join(prose)
    pieces += [span.replace('\n', ' ') for span in re.findall(r'`([^`]+)`', rest)]
    for piece in pieces:
        for targets in make_targets(piece):
            print(f'make\t{targets or "(default)"}\t{path}')
        for match in re.finditer(r'(?<![\w/.])(scripts/[\w./-]+\.sh)\b([^;|&#\n]*)', piece):
            script = match.group(1)
            print(f'script\t{script}\t{path}')
            # the options written after it, each to be in its usage
            for word in match.group(2).split():
                option = re.fullmatch(r'(--?[A-Za-z][\w-]*)(=.*)?', word)
                if option and option.group(1) not in ('-h', '--help'):
                    print(f'option\t{script} {option.group(1)}\t{path}')
        for tool in re.findall(r'(?<![\w/.])tools/[\w./-]+\.py\b', piece):
            print(f'tool\t{tool}\t{path}')
    # relative links, outside code
    for target in re.findall(r'\]\(([^)\s]+)\)', re.sub(r'`[^`]*`', '', rest)):
        if re.match(r'[a-z]+:', target):
            continue
        file, _, anchor = target.partition('#')
        dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
        if not os.path.exists(dest):
            print(f'bad\tlink {target}: no file {dest}\t{path}')
        elif anchor and dest.endswith('.md') and anchor not in anchors(dest):
            print(f'bad\tlink {target}: no heading #{anchor} in {dest}\t{path}')
        else:
            print(f'link\t{target}\t{path}')
PY
)"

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
    tool) [[ -f "$name" ]] || fail "$where: $name does not exist" ;;
    link) ;;
    bad) fail "$where: $name" ;;
  esac
done <<< "$items"

if ((failures)); then
  echo "check_docs: $failures of $checked commands and links named in ${docs[*]} do not work as written" >&2
  exit 1
fi
echo "check_docs: $checked commands and links named in ${docs[*]} work as written"
