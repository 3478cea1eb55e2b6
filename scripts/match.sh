#!/usr/bin/env bash
# Two teams of our player against each other: starts the stand-in server and seven players of each team
# (numbers 1 to 7), the first team on the left, for a set game time. Where the machine has a processor for
# each, every player and the server run on one of their own. The server's log (play modes, goals) shows as
# the game runs; its per-second lines go to BUILD_DIR/match/status.txt, its record to
# BUILD_DIR/match/record.jsonl and its top view to BUILD_DIR/match/field.html. At the end the replay page
# BUILD_DIR/match/replay.html is written beside the record and the game's summary printed.
# Builds nothing: `make match` builds first. Every process started here is stopped at the end and on Ctrl-C.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/match.sh [-b BUILD_DIR] [-s SECONDS] [-p PORT] [-w WORLD] [-l LOOP] [-t RULES] [-r] [LEFT_TEAM RIGHT_TEAM]
  -b BUILD_DIR  build tree holding run_player, sim/sim_server and sim/sim_replay (default: build)
  -s SECONDS    seconds of game time to play (default: 300)
  -p PORT       server port on 127.0.0.1 (default: 0, any free port)
  -w WORLD      physics or kinematic (default: physics)
  -r            run as fast as the players answer instead of in real time
  -l LOOP       the server's loop: default (each reply acts one cycle after the message it answers, as on
                the real server) or sequential (at once) (default: default)
  team names default to Tavrelings and Rivals
USAGE
}

build_dir=build
seconds=300
port=0
cycle_time=0.02
world=physics
loop=default
rules=default
while getopts "b:s:p:w:l:t:rh" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    p) port="$OPTARG" ;;
    w) world="$OPTARG" ;;
    l) loop="$OPTARG" ;;
    t) rules="$OPTARG" ;;
    r) cycle_time=0 ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ "$loop" != default && "$loop" != sequential ]]; then
  echo "match.sh: -l $loop: the loop should be default or sequential" >&2
  exit 2
fi
IFS=, read -r -a tactics <<< "$rules"
((${#tactics[@]} == 1)) && tactics+=("${tactics[0]}")
if ((${#tactics[@]} != 2)) || [[ ! "${tactics[0]}" =~ ^(default|attack)$ || ! "${tactics[1]}" =~ ^(default|attack)$ ]]; then
  echo "match.sh: -t $rules: the rules should be default or attack, or two of them as LEFT,RIGHT" >&2
  exit 2
fi
teams=(Tavrelings Rivals)
if (($# == 2)); then
  teams=("$1" "$2")
elif (($#)); then
  usage >&2
  exit 2
fi
source "$(dirname "$0")/lib/team_name.sh"
for team in "${teams[@]}"; do
  fault="$(team_name_fault "$team")"
  if [[ -n "$fault" ]]; then
    echo "match.sh: team name '$team': $fault" >&2
    exit 2
  fi
done
if [[ "${teams[0]}" == "${teams[1]}" ]]; then
  echo "match.sh: the two teams need different names" >&2
  exit 2
fi

source "$(dirname "$0")/lib/stand_in.sh"
require_programs "$build_dir"

view_dir="$build_dir/match"
mkdir -p "$view_dir"
rm -f "$view_dir/field.svg" "$view_dir/record.jsonl" "$view_dir/replay.html" "$view_dir/status.txt"

# a processor of its own for the server and each of the 14 players, where there are enough
cpus="$(nproc)"
pin() {
  local cpu="$1"
  shift
  if ((cpus >= 15)); then taskset -c "$cpu" "$@"; else "$@"; fi
}
if ((cpus < 15)); then
  echo "match.sh: $cpus processors for 15 processes: the players share them (the game may run slower than real time)" >&2
fi

pin 0 "$server" --world "$world" --port "$port" --duration "$seconds" --wait-players 14 --cycle-time "$cycle_time" \
  --loop "$loop" --watch 0 \
  --status --picture "$view_dir/field.svg" --record "$view_dir/record.jsonl" \
  > "$view_dir/status.txt" 2> >(trap '' INT; exec tee "$work/server.log" >&2) &
server_pid=$!
pids+=("$server_pid")

port="$(server_port "$work/server.log" "$server_pid")"
echo "match.sh: watch it live in a browser at $(watch_address "$work/server.log")" >&2
echo "match.sh: ${teams[0]} (left, ${tactics[0]} rules) against ${teams[1]} (right, ${tactics[1]} rules) for $seconds s;" \
  "top view in $view_dir/field.html" >&2

# the first team registers first, so that it plays on the left
start_team() {
  local index="$1" number
  for number in 1 2 3 4 5 6 7; do
    pin $((index * 7 + number)) "$player" -n "$number" -t "${teams[$index]}" --port "$port" --tactics "${tactics[$index]}" \
      2> "$work/$(team_file_name "${teams[$index]}")_$number.log" &
    pids+=($!)
  done
}
start_team 0
for _ in $(seq 200); do
  grep -qF "registered ${teams[0]} 1 " "$work/server.log" && break
  kill -0 "$server_pid" 2> /dev/null || break
  sleep 0.05
done
start_team 1
player_pids=("${pids[@]:1}")

# a player that ends while the game runs has failed: show why, once
watched=()
for index in "${!player_pids[@]}"; do
  team="${teams[$((index / 7))]}"
  number=$((index % 7 + 1))
  watched+=("$team $number|$work/$(team_file_name "$team")_$number.log")
done
watch_players "$server_pid" "${watched[@]}"

status=0
wait "$server_pid" || status=$?
check_players "${watched[@]}" || status=1
replay_and_summary "$view_dir/record.jsonl" "$view_dir/replay.html" "${tactics[0]},${tactics[1]}" || status=1
exit "$status"
