# Shared by the scripts that run the stand-in server with players: program checks, stopping every
# process started, and finding the port the server chose. Source it; it sets `script`, `work` and `pids`.

script="$(basename "$0")"
work="$(mktemp -d)"
pids=()

# stop every process in pids, then forget them
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  pids=()
}

stop_all_and_clean() {
  trap - EXIT INT TERM
  stop_all
  rm -rf "$work"
}
trap stop_all_and_clean EXIT
trap 'echo "$script: interrupted, stopping every process" >&2; exit 130' INT TERM

# the server, player and replay programs of a build tree; exits 2 when one is missing
require_programs() {
  local build_dir="$1" program
  server="$build_dir/sim/sim_server"
  player="$build_dir/run_player"
  replay="$build_dir/sim/sim_replay"
  for program in "$server" "$player" "$replay"; do
    if [[ ! -x "$program" ]]; then
      echo "$script: $program is missing; build first (make build)" >&2
      exit 2
    fi
  done
}

# the port from the server's first log line "[INFO] listening on 127.0.0.1:<port>", waiting up to 10 s
# while the server with pid $2 runs; exits 1 with the log when it does not come
server_port() {
  local log="$1" server_pid="$2" found=""
  for _ in $(seq 200); do
    found="$(sed -n 's/^\[INFO\] listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$log" 2> /dev/null | head -1)"
    [[ -n "$found" ]] && break
    kill -0 "$server_pid" 2> /dev/null || break
    sleep 0.05
  done
  if [[ -z "$found" ]]; then
    echo "$script: the server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "$found"
}

# the live view's address from the server's log line "[INFO] watch the game in a browser: <address>", which
# follows the line of the port; empty when it does not come within 2 s
watch_address() {
  local log="$1" found=""
  for _ in $(seq 40); do
    found="$(sed -n 's/^\[INFO\] watch the game in a browser: \(http:[^ ]*\).*$/\1/p' "$log" 2> /dev/null | head -1)"
    [[ -n "$found" ]] && break
    sleep 0.05
  done
  echo "$found"
}

# true when the player's report in the file $1 is the one line of a player whose link the server closed in the
# game, between two messages (the end of the game)
ended_with_the_game() {
  [[ "$(cat "$1")" =~ ^\[ERROR\]\ ConnectionReset:\ server\ closed\ the\ connection\ while\ 0\ of\ 4\ length\ bytes\ had\ arrived\ \(message\ [0-9]+\)$ ]]
}

# after a game: the replay page beside the record and the summary on standard output; $3, when given, is
# the decision rules of the two teams, LEFT,RIGHT, for the summary and the page
replay_and_summary() {
  local record="$1" page="$2" rules="${3:-}"
  if [[ ! -s "$record" ]]; then
    echo "$script: no record was written ($record): no replay and no summary" >&2
    return 1
  fi
  echo
  "$replay" "$record" -o "$page" --summary ${rules:+--rules "$rules"}
  echo "replay: $page (open it in a browser); record: $record"
}

# until the server with pid $1 ends: a player that ends while the game runs has failed, so its log is shown,
# once. The rest: "label|log file" for each player (a label may hold "|", a log file not), in the order of
# the pids in player_pids.
watch_players() {
  local server_pid="$1" index label log
  shift
  local -a players=("$@") reported=()
  while kill -0 "$server_pid" 2> /dev/null; do
    for index in "${!player_pids[@]}"; do
      if [[ -z "${reported[$index]:-}" ]] && ! kill -0 "${player_pids[$index]}" 2> /dev/null; then
        reported[$index]=1
        label="${players[$index]%|*}"
        log="${players[$index]##*|}"
        if kill -0 "$server_pid" 2> /dev/null && ! grep -q 'game \(over\|interrupted\)' "$work/server.log"; then
          echo "$script: $label ended during the game:" >&2
          if [[ -s "$log" ]]; then
            sed 's/^/  /' "$log" >&2
          else
            echo "  (no output: ended by a signal?)" >&2
          fi
        fi
      fi
    done
    sleep 0.2
  done
}

# after the game: waits up to 5 s for the players in player_pids to end, then names each one that failed
# (that did not end with status 1 and the ConnectionReset line of the server closing its link) with its
# exit status and the last line of its log; returns 1 when one did. The rest: as for watch_players.
check_players() {
  local -a players=("$@")
  local index label log line pid status failed=0
  for _ in $(seq 50); do
    status=0
    for pid in "${player_pids[@]}"; do kill -0 "$pid" 2> /dev/null && status=1; done
    ((status)) || break
    sleep 0.1
  done
  for index in "${!player_pids[@]}"; do
    pid="${player_pids[$index]}"
    label="${players[$index]%|*}"
    log="${players[$index]##*|}"
    line="$(tail -n 1 "$log" 2> /dev/null || true)"
    if kill -0 "$pid" 2> /dev/null; then
      echo "$script: $label still runs after the game (stopped): ${line:-(no output)}" >&2
      failed=1
      continue
    fi
    status=0
    wait "$pid" || status=$?
    if ((status == 1)) && [[ "$line" == "[ERROR] ConnectionReset: "* ]]; then continue; fi
    echo "$script: $label failed (status $status): ${line:-(no output)}" >&2
    failed=1
  done
  return "$failed"
}
