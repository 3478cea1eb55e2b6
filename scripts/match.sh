#!/usr/bin/env bash
# Teams of our player against the stand-in server: two teams of seven against each other (the first on the
# left), or one team of seven alone, for a set game time. Where the machine has a processor for each, every
# player and the server run on one of their own. The server's log (play modes, goals) shows as the game runs;
# its per-second lines (a line per robot: number, torso position, upright or fallen, what its commands did)
# go to the terminal with -v, else to RUN/status.txt. Each run writes into a folder of its own, RUN =
# RUNS_DIR/<date>_<time>, and RUNS_DIR/latest points at the newest: the record RUN/record.jsonl, the top view
# RUN/field.html (open it in a browser while the game runs) and at the end the replay page RUN/replay.html
# and the game's summary. Ctrl-C stops the game and still writes the replay of what was played.
# Builds nothing: `make match` and `make play` build first. Every process started here is stopped at the end
# and on Ctrl-C.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/match.sh [-b BUILD_DIR] [-s SECONDS] [-p PORT] [-w WORLD] [-l LOOP] [-t RULES] [-r] [-v]
                        [-o RUNS_DIR] [LEFT_TEAM [RIGHT_TEAM]]
  -b BUILD_DIR  build tree holding run_player, sim/sim_server and sim/sim_replay (default: build)
  -s SECONDS    seconds of game time to play (default: 300)
  -p PORT       server port on 127.0.0.1 (default: 0, any free port)
  -w WORLD      physics or kinematic (default: physics)
  -r            run as fast as the players answer instead of in real time
  -l LOOP       the server's loop: default (each reply acts one cycle after the message it answers, as on
                the real server) or sequential (at once) (default: default)
  -v            the server's per-second lines on the terminal (else in RUN/status.txt)
  -t RULES      the decision rules of the players (run_player --tactics): default or attack for every
                team, or LEFT,RIGHT (default: default)
  -o RUNS_DIR   the folder of the runs' folders (default: BUILD_DIR/match)
  two team names: two teams; one: that team alone, without an opponent; none: Tavrelings against Rivals
USAGE
}

build_dir=build
seconds=300
port=0
cycle_time=0.02
world=physics
loop=default
status_lines=""
runs_dir=""
rules=default
while getopts "b:s:p:w:l:t:o:rvh" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    p) port="$OPTARG" ;;
    w) world="$OPTARG" ;;
    l) loop="$OPTARG" ;;
    t) rules="$OPTARG" ;;
    o) runs_dir="$OPTARG" ;;
    r) cycle_time=0 ;;
    v) status_lines=1 ;;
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
if (($# == 1 || $# == 2)); then
  teams=("$@")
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
if ((${#teams[@]} == 2)) && [[ "${teams[0]}" == "${teams[1]}" ]]; then
  echo "match.sh: the two teams need different names" >&2
  exit 2
fi
players=$((7 * ${#teams[@]}))

source "$(dirname "$0")/lib/stand_in.sh"
require_programs "$build_dir"

# a folder of its own for this run; the runs before stay
runs_dir="${runs_dir:-$build_dir/match}"
view_dir="$runs_dir/$(date +%Y-%m-%d_%H-%M-%S)"
for suffix in "" _2 _3 _4 _5 _6 _7 _8 _9; do
  mkdir -p "$runs_dir" && mkdir "$view_dir$suffix" 2> /dev/null && { view_dir="$view_dir$suffix"; break; }
done
if [[ ! -d "$view_dir" ]]; then
  echo "match.sh: cannot make a folder for the run in '$runs_dir'" >&2
  exit 2
fi
ln -sfn "$(basename "$view_dir")" "$runs_dir/latest"

# a processor of its own for the server and each player, where there are enough; always started with '&', the
# background process becomes the program itself, so that $! is its pid
cpus="$(nproc)"
pin() {
  local cpu="$1"
  shift
  if ((cpus > players)); then exec taskset -c "$cpu" "$@"; else exec "$@"; fi
}
if ((cpus <= players)); then
  echo "match.sh: $cpus processors for $((players + 1)) processes: the players share them (the game may run slower than real time)" >&2
fi

status_file="$view_dir/status.txt"
if [[ -n "$status_lines" ]]; then status_file=/dev/stdout; fi
# the server's log goes to the terminal and to a file, where its first line names the port; the copy ignores
# Ctrl-C so that the server's summary still shows after it
pin 0 "$server" --world "$world" --port "$port" --duration "$seconds" --wait-players "$players" \
  --cycle-time "$cycle_time" --loop "$loop" --watch 0 \
  --status --picture "$view_dir/field.svg" --record "$view_dir/record.jsonl" \
  > "$status_file" 2> >(trap '' INT; exec tee "$work/server.log" >&2) &
server_pid=$!
pids+=("$server_pid")

# Ctrl-C ends the game: the server stops, and the replay of what was played is still written
interrupted=""
trap 'interrupted=1; kill -TERM "$server_pid" 2> /dev/null || true' INT TERM

port="$(server_port "$work/server.log" "$server_pid")"
echo "match.sh: watch it live in a browser at $(watch_address "$work/server.log")" >&2
if ((${#teams[@]} == 2)); then
  echo "match.sh: ${teams[0]} (left, ${tactics[0]} rules) against ${teams[1]} (right, ${tactics[1]} rules) for $seconds s;" \
    "top view in $view_dir/field.html" >&2
else
  echo "match.sh: ${teams[0]} alone (${tactics[0]} rules) for $seconds s; top view in $view_dir/field.html" >&2
fi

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
if ((${#teams[@]} == 2)); then
  for _ in $(seq 200); do
    grep -qF "registered ${teams[0]} 1 " "$work/server.log" && break
    kill -0 "$server_pid" 2> /dev/null || break
    sleep 0.05
  done
  start_team 1
fi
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
if [[ -n "$interrupted" ]]; then
  # a signal ends the wait, not the server: it writes the end of its record first
  while kill -0 "$server_pid" 2> /dev/null; do sleep 0.1; done
  echo "match.sh: interrupted; the replay of what was played follows" >&2
  stop_all
  replay_and_summary "$view_dir/record.jsonl" "$view_dir/replay.html" "${tactics[0]},${tactics[1]}" || true
  exit 130
fi
check_players "${watched[@]}" || status=1
replay_and_summary "$view_dir/record.jsonl" "$view_dir/replay.html" "${tactics[0]},${tactics[1]}" || status=1
exit "$status"
