#!/usr/bin/env bash
# Start a team: players 1 to 7 (or the numbers given) of one team name against a server at HOST:PORT, the
# real simulation server or the stand-in. Each player's standard output and error go to a log file of its
# own, LOG_DIR/TEAM_N.log. The players end by themselves when the server closes their links at the end of
# the game; the script then says so in one line and exits 0. A player that cannot start (no server at
# HOST:PORT, a server that closes the link before its second message, a missing data file) stops the whole
# team at once (exit 1, "could not start"); a player that fails in the game is reported and the others play
# on; at the end each player that did not end with the game is named with its exit status and the last
# line of its log (exit 1). Ctrl-C (or SIGTERM) stops every player (exit 130).
# Builds nothing: `make team` builds first.
set -euo pipefail

script="$(basename "$0")"

usage() {
  cat <<USAGE
usage: scripts/team.sh [-b BUILD_DIR] [-t TEAM] [-H HOST] [-p PORT] [-n NUMBERS] [-l LOG_DIR]
  -b BUILD_DIR  build tree holding run_player (default: build)
  -t TEAM       team name: 1 to 64 printable ASCII characters without blanks, parentheses or quotes
                (default: Tavrelings)
  -H HOST       server host name or address (default: 127.0.0.1)
  -p PORT       server agent port, 1 to 65535 (default: 60000)
  -n NUMBERS    player numbers, 1 to 7: a list such as 1,3,5 or a range such as 2-7 (default: 1-7)
  -l LOG_DIR    folder of the players' logs, TEAM_N.log, where TEAM is the team name with every byte but
                letters, digits, '.', '_' and '-' written as %HH (default: BUILD_DIR/team)
  -h, --help    this help
Exit status: 0 when every player ended because the server closed its link in the game (the end of the
game), 1 when a player failed or could not start, 2 for a usage error, 130 when stopped by Ctrl-C.
USAGE
}

usage_error() {
  echo "$script: $1" >&2
  usage >&2
  exit 2
}

build_dir=build
team=Tavrelings
host=127.0.0.1
port=60000
numbers_text=1-7
log_dir=""
while getopts ":b:t:H:p:n:l:h-:" option; do
  case "$option" in
    b) build_dir="$OPTARG" ;;
    t) team="$OPTARG" ;;
    H) host="$OPTARG" ;;
    p) port="$OPTARG" ;;
    n) numbers_text="$OPTARG" ;;
    l) log_dir="$OPTARG" ;;
    h) usage; exit 0 ;;
    -) [[ "$OPTARG" == help ]] && { usage; exit 0; }
       usage_error "unknown option --$OPTARG" ;;
    :) usage_error "option -$OPTARG needs a value" ;;
    *) usage_error "unknown option -$OPTARG" ;;
  esac
done
shift $((OPTIND - 1))
if (($#)); then usage_error "unexpected argument '$1'"; fi

source "$(dirname "$0")/lib/team_name.sh"
fault="$(team_name_fault "$team")"
if [[ -n "$fault" ]]; then usage_error "team name '$team': $fault"; fi
if [[ -z "$host" || "$host" =~ [[:space:]] ]]; then
  usage_error "host '$host' should be a host name or address without blanks"
fi
if [[ ! "$port" =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
  usage_error "port '$port' should be a whole number from 1 to 65535"
fi
port=$((10#$port))

# NUMBERS: items separated by commas, each a number or a range A-B, every number 1 to 7 and used once
numbers=()
IFS=, read -r -a items <<< "$numbers_text"
if [[ -z "$numbers_text" || "$numbers_text" == *, ]]; then items+=(""); fi
for item in "${items[@]}"; do
  if [[ "$item" =~ ^([1-7])$ ]]; then
    first="${BASH_REMATCH[1]}" last="$first"
  elif [[ "$item" =~ ^([1-7])-([1-7])$ ]] && ((BASH_REMATCH[1] <= BASH_REMATCH[2])); then
    first="${BASH_REMATCH[1]}" last="${BASH_REMATCH[2]}"
  else
    usage_error "player numbers '$numbers_text': '$item' is not a number 1 to 7 nor a range such as 2-5"
  fi
  for ((number = first; number <= last; number++)); do
    for known in "${numbers[@]}"; do
      if ((known == number)); then usage_error "player numbers '$numbers_text' name $number twice"; fi
    done
    numbers+=("$number")
  done
done

player="$build_dir/run_player"
if [[ ! -x "$player" ]]; then
  echo "$script: $player is missing; build first (make build)" >&2
  exit 2
fi
log_dir="${log_dir:-$build_dir/team}"
if ! mkdir -p "$log_dir" 2> /dev/null || [[ ! -w "$log_dir" ]]; then
  echo "$script: cannot write the logs in '$log_dir'" >&2
  exit 2
fi

# the running players: pid -> number; every player started: number -> log file, exit status, how it ended
declare -A number_of=() log_of=() status_of=() end_of=()
stopping=""

# stop every running player and wait for each
stop_players() {
  local pid
  for pid in "${!number_of[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${!number_of[@]}"; do
    wait "$pid" 2> /dev/null || true
    unset "number_of[$pid]"
  done
}
trap 'trap - EXIT; stop_players' EXIT
trap 'trap - INT TERM; echo "$script: interrupted, stopping the players (logs in $log_dir)" >&2; exit 130' INT TERM

last_line() {
  local line
  line="$(tail -n 1 "$1" 2> /dev/null || true)"
  echo "${line:-(nothing in its log)}"
}

# the server message a ConnectionReset report $1 names as the one being read, or nothing
message_number() {
  if [[ "$1" =~ ^\[ERROR\]\ ConnectionReset:\ .*[\ \(]message\ ([0-9]+)\)?(:|$) ]]; then
    echo "${BASH_REMATCH[1]}"
  fi
}

# how a player ended, from its exit status $1 and its log $2: link_closed (the server closed the link in the
# game), no_start (it could not start: no server, a server that closed the link before message 2 came, a
# bad argument, a missing data file, not runnable), stopped (by this script) or failed
end_kind() {
  local status="$1" line message
  line="$(last_line "$2")"
  message="$(message_number "$line")"
  if [[ -n "$stopping" ]] && ((status > 128)); then
    echo stopped
  elif ((status == 1)) && [[ -n "$message" ]] && ((message > 2)); then
    echo link_closed
  elif ((status == 2 || status == 126 || status == 127)) || [[ -n "$message" ]] ||
    [[ "$line" =~ ^\[ERROR\]\ (ConnectionError|StartupError|DataFileError):\  ]]; then
    echo no_start
  else
    echo failed
  fi
}

# why a player could not start, from its log $1: the server message that never came, when it names one
no_start_reason() {
  local line message
  line="$(last_line "$1")"
  message="$(message_number "$line")"
  if [[ -n "$message" ]]; then
    echo "server message $message never came, the server closed the link: $line"
  else
    echo "$line"
  fi
}

for number in "${numbers[@]}"; do
  log_of[$number]="$log_dir/$(team_file_name "$team")_$number.log"
  "$player" -n "$number" -t "$team" --host "$host" --port "$port" > "${log_of[$number]}" 2>&1 &
  number_of[$!]="$number"
done
echo "$script: players ${numbers[*]} of $team against $host:$port; logs in $log_dir/$(team_file_name "$team")_N.log (N the number)" >&2

# a player that has ended: its pid in `ended` (empty while every one runs), its exit status in `status`
next_ended() {
  local pid
  ended=""
  for pid in "${!number_of[@]}"; do
    if ! kill -0 "$pid" 2> /dev/null; then
      ended="$pid"
      status=0
      wait "$pid" || status=$?
      return
    fi
  done
}

while ((${#number_of[@]})); do
  next_ended
  if [[ -z "$ended" ]]; then
    sleep 0.2
    continue
  fi
  number="${number_of[$ended]}"
  unset "number_of[$ended]"
  status_of[$number]="$status"
  end_of[$number]="$(end_kind "$status" "${log_of[$number]}")"
  running=${#number_of[@]}
  case "${end_of[$number]}" in
    link_closed | stopped) ;;
    no_start)
      # the rest of the team would play one short, or fail alike: stop it (the lines below say how each ended)
      if [[ -z "$stopping" ]]; then
        echo "$script: player $number could not start: $(no_start_reason "${log_of[$number]}")" >&2
        if ((running)); then echo "$script: stopping the other $running players" >&2; fi
        stopping=1
        for pid in "${!number_of[@]}"; do kill "$pid" 2> /dev/null || true; done
      fi ;;
    failed)
      echo "$script: player $number failed (status $status): $(last_line "${log_of[$number]}")" >&2
      echo "$script: $running still running" >&2 ;;
  esac
done

# the end of the game is one line; a player that ended otherwise is one line each
unclosed=0
for number in "${numbers[@]}"; do
  [[ "${end_of[$number]}" == link_closed ]] && continue
  unclosed=$((unclosed + 1))
  status="${status_of[$number]}"
  if [[ "${end_of[$number]}" == stopped ]]; then
    how="stopped by $script"
  elif ((status > 128)); then
    how="ended by signal $(kill -l $((status - 128)) 2> /dev/null || echo $((status - 128)))"
  else
    how="status $status"
  fi
  echo "player $number: $how: $(last_line "${log_of[$number]}")"
done
if ((unclosed)); then
  echo "$script: $unclosed of ${#numbers[@]} players did not end by the server closing their links" \
    "at the end of the game (logs in $log_dir)" >&2
  exit 1
fi
echo "the end of the game: the server closed the link of every player (${numbers[*]}); logs in $log_dir"
