#!/usr/bin/env bash
# Watch a team play: starts the stand-in server and the seven players of "Tavrelings" (numbers 1 to 7,
# on the left) from a build tree, for a set game time. Once a second of game time the server prints a
# line per robot: number, torso position, upright or fallen, and what its commands of that cycle did,
# and redraws a top view of the field in BUILD_DIR/play/field.svg (open BUILD_DIR/play/field.html in a
# browser to watch it); the game's record goes to BUILD_DIR/play/record.jsonl. At the end the replay page
# BUILD_DIR/play/replay.html is written beside the record and the game's summary printed.
# Builds nothing: `make play` builds first. Every process started here is stopped at the end and on Ctrl-C.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/play.sh [-b BUILD_DIR] [-s SECONDS] [-p PORT] [-w WORLD] [-l LOOP] [-r]
  -b BUILD_DIR  build tree holding run_player and sim/sim_server (default: build)
  -s SECONDS    seconds of game time to play (default: 30)
  -p PORT       server port on 127.0.0.1 (default: 0, any free port)
  -w WORLD      physics or kinematic (default: physics)
  -r            run as fast as the players answer instead of in real time
  -l LOOP       the server's loop: default (each reply acts one cycle after the message it answers, as on
                the real server) or sequential (at once) (default: default)
USAGE
}

build_dir=build
seconds=30
port=0
cycle_time=0.02
world=physics
loop=default
while getopts "b:s:p:w:l:rh" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    p) port="$OPTARG" ;;
    w) world="$OPTARG" ;;
    l) loop="$OPTARG" ;;
    r) cycle_time=0 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ "$loop" != default && "$loop" != sequential ]]; then
  echo "play.sh: -l $loop: the loop should be default or sequential" >&2
  exit 2
fi
if (($#)); then usage >&2; exit 2; fi

source "$(dirname "$0")/lib/stand_in.sh"
require_programs "$build_dir"

# the picture and the record stay after the game, in the build tree
view_dir="$build_dir/play"
mkdir -p "$view_dir"
rm -f "$view_dir/field.svg" "$view_dir/record.jsonl" "$view_dir/replay.html"

# the server's log goes to the terminal and to a file, where its first line names the port; the copy
# ignores Ctrl-C so that the server's summary still shows after it
"$server" --world "$world" --port "$port" --duration "$seconds" --wait-players 7 --cycle-time "$cycle_time" \
  --loop "$loop" --watch 0 \
  --status --picture "$view_dir/field.svg" --record "$view_dir/record.jsonl" \
  2> >(trap '' INT; exec tee "$work/server.log" >&2) &
server_pid=$!
pids+=("$server_pid")

port="$(server_port "$work/server.log" "$server_pid")"
echo "play.sh: watch it live in a browser at $(watch_address "$work/server.log")" >&2

echo "play.sh: top view of the field in $view_dir/field.html (open it in a browser), record in $view_dir/record.jsonl" >&2

for number in 1 2 3 4 5 6 7; do
  "$player" -n "$number" -t Tavrelings --port "$port" 2> "$work/player_$number.log" &
  pids+=($!)
done
player_pids=("${pids[@]:1}")

# a player that ends while the game runs has failed: show why, once
watched=()
for number in 1 2 3 4 5 6 7; do watched+=("player $number|$work/player_$number.log"); done
watch_players "$server_pid" "${watched[@]}"

status=0
wait "$server_pid" || status=$?
check_players "${watched[@]}" || status=1
# the players end when the server closes their links; stop_all (at exit) stops any that remain
replay_and_summary "$view_dir/record.jsonl" "$view_dir/replay.html" || status=1
exit "$status"
