# The team-name rule of utils/team_name.hpp for the scripts (tests/scripts/team_name_lib_test.cpp holds the two to
# the same answers, byte for byte), and the file name the scripts give a team's logs. Source it.

# why team name $1 is refused, on standard output, or nothing when it is accepted: 1 to 64 bytes of printable
# ASCII (0x21..0x7E) without parentheses or quotes
team_name_fault() {
  local LC_ALL=C name="$1" fault="" i c
  if ((${#name} == 0)); then
    fault="it is empty"
  elif ((${#name} > 64)); then
    fault="it has ${#name} bytes"
  else
    for ((i = 0; i < ${#name}; i++)); do
      c="${name:i:1}"
      if [[ "$c" != [\!-~] || "$c" == [\(\)\"\'] ]]; then
        fault="byte $i is 0x$(printf '%02X' "'$c")"
        break
      fi
    done
  fi
  if [[ -n "$fault" ]]; then
    echo "$fault; a team name is 1 to 64 printable ASCII characters without blanks, parentheses or quotes"
  fi
}

# team name $1 (an accepted one) as a part of a file name: letters, digits, '.', '_' and '-' as they are,
# every other byte as %HH, so that two names never share a file and none reaches another folder
team_file_name() {
  local LC_ALL=C name="$1" out="" i c
  for ((i = 0; i < ${#name}; i++)); do
    c="${name:i:1}"
    if [[ "$c" == [A-Za-z0-9._-] ]]; then out+="$c"; else out+="%$(printf '%02X' "'$c")"; fi
  done
  printf '%s\n' "$out"
}
