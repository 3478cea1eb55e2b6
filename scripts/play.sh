#!/usr/bin/env bash
# Watch a team play: starts the stand-in server and the seven players of "Tavrelings" (numbers 1 to 7,
# on the left) from a build tree, for a set game time. Once a second of game time the server prints a
# line per robot: number, torso position, upright or fallen, and what its commands of that cycle did,
# and redraws a top view of the field in BUILD_DIR/play/field.svg (open BUILD_DIR/play/field.html in a
# browser to watch it); the game's record goes to BUILD_DIR/play/record.jsonl.
# Builds nothing: `make play` builds first. Every process started here is stopped at the end and on Ctrl-C.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/play.sh [-b BUILD_DIR] [-s SECONDS] [-p PORT] [-w WORLD] [-r]
  -b BUILD_DIR  build tree holding run_player and sim/sim_server (default: build)
  -s SECONDS    seconds of game time to play (default: 30)
  -p PORT       server port on 127.0.0.1 (default: 0, any free port)
  -w WORLD      physics or kinematic (default: physics)
  -r            run as fast as the players answer instead of in real time
USAGE
}

build_dir=build
seconds=30
port=0
cycle_time=0.02
world=physics
while getopts "b:s:p:w:rh" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    p) port="$OPTARG" ;;
    w) world="$OPTARG" ;;
    r) cycle_time=0 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($#)); then usage >&2; exit 2; fi

server="$build_dir/sim/sim_server"
player="$build_dir/run_player"
for program in "$server" "$player"; do
  if [[ ! -x "$program" ]]; then
    echo "play.sh: $program is missing; build first (make build)" >&2
    exit 2
  fi
done

# the picture and the record stay after the game, in the build tree
view_dir="$build_dir/play"
mkdir -p "$view_dir"
rm -f "$view_dir/field.svg" "$view_dir/record.jsonl"

work="$(mktemp -d)"
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  pids=()
}
cleanup() {
  trap - EXIT INT TERM
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "play.sh: interrupted, stopping every process" >&2; exit 130' INT TERM

# the server's log goes to the terminal and to a file, where its first line names the port; the copy
# ignores Ctrl-C so that the server's summary still shows after it
"$server" --world "$world" --port "$port" --duration "$seconds" --wait-players 7 --cycle-time "$cycle_time" \
  --status --picture "$view_dir/field.svg" --record "$view_dir/record.jsonl" \
  2> >(trap '' INT; exec tee "$work/server.log" >&2) &
server_pid=$!
pids+=("$server_pid")

port=""
for _ in $(seq 200); do
  port="$(sed -n 's/^\[INFO\] listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/server.log" 2> /dev/null)"
  [[ -n "$port" ]] && break
  kill -0 "$server_pid" 2> /dev/null || break
  sleep 0.05
done
if [[ -z "$port" ]]; then
  echo "play.sh: the server did not start" >&2
  exit 1
fi

echo "play.sh: top view of the field in $view_dir/field.html (open it in a browser), record in $view_dir/record.jsonl" >&2

for number in 1 2 3 4 5 6 7; do
  "$player" -n "$number" -t Tavrelings --port "$port" 2> "$work/player_$number.log" &
  pids+=($!)
done
player_pids=("${pids[@]:1}")

# a player that ends while the game runs has failed: show why, once
reported=()
while kill -0 "$server_pid" 2> /dev/null; do
  for index in "${!player_pids[@]}"; do
    if [[ -z "${reported[$index]:-}" ]] && ! kill -0 "${player_pids[$index]}" 2> /dev/null; then
      reported[$index]=1
      if kill -0 "$server_pid" 2> /dev/null && ! grep -q 'game \(over\|interrupted\)' "$work/server.log"; then
        echo "play.sh: player $((index + 1)) ended during the game:" >&2
        if [[ -s "$work/player_$((index + 1)).log" ]]; then
          sed 's/^/  /' "$work/player_$((index + 1)).log" >&2
        else
          echo "  (no output: ended by a signal?)" >&2
        fi
      fi
    fi
  done
  sleep 0.2
done

status=0
wait "$server_pid" || status=$?
# the players end when the server closes their links; stop_all (at exit) stops any that remain
exit "$status"
