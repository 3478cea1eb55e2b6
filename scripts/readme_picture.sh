#!/usr/bin/env bash
# The README's picture: a short game of two teams of our player against each other (scripts/match.sh, as fast
# as the players answer), its replay page opened in Debian's headless Chromium at game time AT_SECONDS (in
# play, after the kick-off), its 3D view following one robot, and saved as docs/replay.png. Run it again after a change to the page, the field or the robots' line-up.
# Builds nothing: `make build` first.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/readme_picture.sh [-b BUILD_DIR] [-o PNG] [-t AT_SECONDS]
  -b BUILD_DIR  build tree holding run_player, sim/sim_server and sim/sim_replay (default: build)
  -o PNG        the picture to write (default: docs/replay.png)
  -t AT_SECONDS the game time of the picture; the game lasts 5 s longer (default: 25)
  -f ROBOT      the 3D view follows robot ROBOT of the page's follow list, 0 for the first (default: 4,
                the left team's number 5), or -1 for the whole field
USAGE
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir=build
out="$root/docs/replay.png"
at=25
followed=4
while getopts "b:o:t:f:h" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    o) out="$OPTARG" ;;
    t) at="$OPTARG" ;;
    f) followed="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($#)); then usage >&2; exit 2; fi
command -v chromium > /dev/null || { echo "readme_picture.sh: Debian's chromium is needed (apt-get install chromium)" >&2; exit 1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if [[ ! "$at" =~ ^[0-9]{1,4}$ ]]; then echo "readme_picture.sh: -t $at: a whole number of seconds" >&2; exit 2; fi
if [[ ! "$followed" =~ ^(-1|[0-9]{1,2})$ ]]; then echo "readme_picture.sh: -f $followed: -1 or a robot 0 to 99" >&2; exit 2; fi
if ! "$root/scripts/match.sh" -b "$build_dir" -s $((at + 5)) -r > "$log" 2>&1; then
  cat "$log" >&2
  echo "readme_picture.sh: the game failed" >&2
  exit 1
fi
page="$(cd "$build_dir/match/latest" && pwd)/replay.html"
# the 3D view draws through SwiftShader, Chromium's software renderer, as the browser tests do
chromium --headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader --window-size=1600,1000 \
  --virtual-time-budget=5000 --screenshot="$out" "file://$page#t=$at&follow=$followed" 2> /dev/null
echo "readme_picture.sh: wrote $out" >&2
