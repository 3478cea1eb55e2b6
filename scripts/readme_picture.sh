#!/usr/bin/env bash
# The README's picture: a short game of two teams of our player against each other (scripts/match.sh, as fast
# as the players answer), its replay page opened in Debian's headless Chromium and the first frame saved as
# docs/replay.png. Run it again after a change to the page, the field or the robots' line-up.
# Builds nothing: `make build` first.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/readme_picture.sh [-b BUILD_DIR] [-o PNG]
  -b BUILD_DIR  build tree holding run_player, sim/sim_server and sim/sim_replay (default: build)
  -o PNG        the picture to write (default: docs/replay.png)
USAGE
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir=build
out="$root/docs/replay.png"
while getopts "b:o:h" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    o) out="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($#)); then usage >&2; exit 2; fi
command -v chromium > /dev/null || { echo "readme_picture.sh: Debian's chromium is needed (apt-get install chromium)" >&2; exit 1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! "$root/scripts/match.sh" -b "$build_dir" -s 6 -r > "$log" 2>&1; then
  cat "$log" >&2
  echo "readme_picture.sh: the game failed" >&2
  exit 1
fi
page="$(cd "$build_dir/match" && pwd)/replay.html"
# the 3D view draws through SwiftShader, Chromium's software renderer, as the browser tests do
chromium --headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader --window-size=1280,800 \
  --virtual-time-budget=5000 --screenshot="$out" "file://$page" 2> /dev/null
echo "readme_picture.sh: wrote $out" >&2
