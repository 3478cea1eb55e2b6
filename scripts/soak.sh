#!/usr/bin/env bash
# Soak: one player against the stand-in server for a number of cycles, as fast as the player answers, with the
# player's resident memory (VmRSS) sampled all along. Passes when the player ran every cycle, ended only because
# the server closed at the end, and its memory did not grow after the warm-up (the first tenth of the cycles).
# Builds nothing: `make soak` builds first. Every process started here is stopped at the end and on Ctrl-C.
set -euo pipefail

usage() {
  cat <<USAGE
usage: scripts/soak.sh [-b BUILD_DIR] [-c CYCLES] [-w WORLD] [-g GROWTH_KB]
  -b BUILD_DIR  build tree holding run_player and sim/sim_server (default: build)
  -c CYCLES     server cycles to run (default: 100000, 2000 s of game time)
  -w WORLD      the server's world: physics (the player lies on its back at kick-off and gets up) or
                kinematic (default: physics)
  -g GROWTH_KB  largest growth of VmRSS after the warm-up that still passes (default: 256)
USAGE
}

build_dir=build
cycles=100000
allowed_growth_kb=256
world=physics
while getopts "b:c:w:g:h" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    c) cycles="$OPTARG" ;;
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

# 0.02 s of game time per cycle; --status prints a line "t <seconds> ..." once a game second, which counts them
game_seconds=$(awk -v c="$cycles" 'BEGIN { printf "%.2f", c * 0.02 }')
world_options=(--world "$world")
if [[ "$world" == physics ]]; then world_options+=(--lying 2:back); fi
# a half as long as the run, so that GameOver does not end it first
"$server" --port 0 --cycle-time 0 --duration "$game_seconds" --half "$game_seconds" --reply-timeout 5 --status \
  "${world_options[@]}" \
  > "$work/status.txt" 2> "$work/server.log" &
server_pid=$!
pids+=("$server_pid")
port="$(server_port "$work/server.log" "$server_pid")"

"$player" -n 2 -t Tavrelings --port "$port" 2> "$work/player.err" &
player_pid=$!
pids+=("$player_pid")

# samples: cycles so far (from the game seconds printed), VmRSS in kB; kept in BUILD_DIR/soak-rss.tsv
echo "soak: $cycles cycles of player 2 against sim_server ($world world) on port $port"
start=$(date +%s.%N)
samples="$build_dir/soak-rss.tsv"
sample_memory "$player_pid" "$samples" 0.2 "$work/status.txt" 50 "VmRSS|RssAnon|RssFile"
set +e
wait "$player_pid"
player_status=$?
set -e
end=$(date +%s.%N)

# the server's summary: "summary: <N> cycles, ..."
wait "${pids[0]}" || true
ran=$(sed -n 's/.*summary: \([0-9]*\) cycles.*/\1/p' "$work/server.log")
ran=${ran:-0}
rate=$(awk -v ran="$ran" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", ran / (b - a) }')
echo "soak: $ran cycles in $(elapsed "$start" "$end") s ($rate cycles/s)"
check_memory "$samples" "$cycles" cycle "$allowed_growth_kb" "player's VmRSS" || exit 1

if ((player_status != 1)) || ! ended_with_the_game "$work/player.err"; then
  echo "soak: FAILED: the player ended with status $player_status and report: $(cat "$work/player.err")" >&2
  exit 1
fi
if ((ran < cycles)); then
  echo "soak: FAILED: only $ran of $cycles cycles ran" >&2
  tail -5 "$work/server.log" >&2
  exit 1
fi
echo "soak: passed"
