#!/usr/bin/env bash
# Stress: two teams of seven players against one stand-in server for a stretch of game time while hostile
# clients (silent, slow, flooding, garbage, unreadable team names, huge lengths, taken numbers) connect to it
# again and again. Passes when every honest player got every cycle's message and answered it, none was dropped,
# and the server's resident memory (VmRSS) did not grow after the warm-up (the first tenth of the game).
# Loopback only, bounded in time: the game's duration, and the hostile clients stop with it.
# Builds nothing: `make stress` builds first. Every process started here is stopped at the end and on Ctrl-C.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/stress.sh [-b BUILD_DIR] [-s SECONDS] [-n HOSTILE] [-w WORLD] [-g GROWTH_KB]
  -b BUILD_DIR  build tree holding run_player and sim/sim_server (default: build)
  -s SECONDS    game time to play (default: 300), as fast as the players answer
  -n HOSTILE    hostile clients (default: 50)
  -w WORLD      the server's world: kinematic or physics (default: kinematic)
  -g GROWTH_KB  largest growth of the server's VmRSS after the warm-up that still passes (default: 4096)
USAGE
}

build_dir=build
seconds=300
hostile=50
world=kinematic
allowed_growth_kb=4096
while getopts "b:s:n:w:g:h" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    n) hostile="$OPTARG" ;;
    w) world="$OPTARG" ;;
    g) allowed_growth_kb="$OPTARG" ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if (($#)); then usage >&2; exit 2; fi

source "$(dirname "$0")/lib/stand_in.sh"
source "$(dirname "$0")/lib/memory_samples.sh"
require_programs "$build_dir"
root="$(cd "$(dirname "$0")/.." && pwd)"

# the status lines "t <seconds> ..." come once a game second; the reply time-out is generous for a loaded machine
"$server" --port 0 --world "$world" --cycle-time 0 --duration "$seconds" --wait-players 14 --reply-timeout 5 \
  --status > "$work/status.txt" 2> "$work/server.log" &
server_pid=$!
pids+=("$server_pid")
port="$(server_port "$work/server.log" "$server_pid")"

player_pids=()
for team in Tavrelings Others; do
  for number in 1 2 3 4 5 6 7; do
    "$player" -n "$number" -t "$team" --port "$port" 2> "$work/player-$team-$number.err" &
    player_pids+=($!)
    pids+=($!)
  done
done

# the hostile clients join once the game runs, and stop after the game's duration in wall time at the latest
for _ in $(seq 600); do
  grep -q "game starts" "$work/server.log" && break
  kill -0 "$server_pid" 2> /dev/null || break
  sleep 0.05
done
echo "stress: 14 players and $hostile hostile clients against sim_server ($world world) on port $port," \
     "$seconds s of game time"
/usr/bin/python3 "$root/tools/hostile_clients.py" "$port" "$hostile" "$seconds" > "$work/hostile.txt" 2>&1 &
hostile_pid=$!
pids+=("$hostile_pid")

# samples: game seconds so far, the server's VmRSS in kB
samples="$build_dir/stress-rss.tsv"
start=$(date +%s.%N)
sample_memory "$server_pid" "$samples" 0.5 "$work/status.txt" 1 VmRSS
end=$(date +%s.%N)
set +e
wait "$server_pid"
server_status=$?
kill "$hostile_pid" 2> /dev/null
wait "$hostile_pid"
set -e
cat "$work/hostile.txt"

failed=0
summary=$(grep "summary:" "$work/server.log" || true)
echo "stress: server $summary"
cycles=$(awk -v s="$seconds" 'BEGIN { printf "%d", s / 0.02 + 0.5 }')
if ((server_status != 0)); then echo "stress: FAILED: the server ended with status $server_status" >&2; failed=1; fi
expected="summary: $cycles cycles, .* players 14 registered, 14 playing at the end, 0 dropped, .*cycles with one reply from every player $cycles of $cycles"
if ! grep -q "$expected" <<< "$summary"; then
  echo "stress: FAILED: not every honest player had every cycle" >&2
  grep -E "dropped|WARNING.*Tavrelings|WARNING.*Others" "$work/server.log" | head -20 >&2 || true
  failed=1
fi
turned=$(grep -c "turned away" "$work/server.log" || true)
echo "stress: $turned connections turned away with a log line"
for pid in "${player_pids[@]}"; do wait "$pid" 2> /dev/null || true; done
for report in "$work"/player-*.err; do
  if ! ended_with_the_game "$report"; then
    echo "stress: FAILED: $(basename "$report" .err) ended with: $(cat "$report")" >&2
    failed=1
  fi
done
echo "stress: $seconds s of game time in $(elapsed "$start" "$end") s of wall time"
check_memory "$samples" "$seconds" t "$allowed_growth_kb" "server's VmRSS" || failed=1
if ((failed)); then exit 1; fi
echo "stress: passed"
