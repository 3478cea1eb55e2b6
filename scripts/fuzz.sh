#!/usr/bin/env bash
# Runs every fuzz program of a fuzz build for a set time each, JOBS of them at a time, on a working corpus grown
# from the seed messages.
# usage: scripts/fuzz.sh BUILD_DIR SECONDS_PER_TARGET [JOBS]
# A finding stops with status 1; its input lies in BUILD_DIR/fuzz-artifacts/<target>/ and its log beside it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
seconds="${2:-60}"
jobs="${3:-1}"
seeds="$root/tests/data/fuzz_seeds"

# one target for its time; its figures (or its finding) on standard output at the end, status 1 on a finding
run_target() {
  local fuzzer="$1" name corpus artifacts log
  local -a own_seeds=()
  name="$(basename "$fuzzer")"
  corpus="$build/fuzz-corpus/$name"
  if [ -d "$seeds/$name" ]; then own_seeds=("$seeds/$name"); fi
  artifacts="$build/fuzz-artifacts/$name"
  log="$artifacts/$name.log"
  mkdir -p "$corpus" "$artifacts"
  # -max_len bounds one input to what the socket pair of the perception path takes at once
  if "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -dict="$root/fuzz/messages.dict" -artifact_prefix="$artifacts/" "$corpus" "$seeds" "${own_seeds[@]}" > "$log" 2>&1; then
    echo "== $name: ${seconds} s"
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
  else
    echo "== $name: ${seconds} s"
    echo "finding: see $log"
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|deadly signal|uncaught|Test unit written' "$log" | head -60 || true
    return 1
  fi
}

status=0
running=()
for fuzzer in "$build"/fuzz/*_fuzzer; do
  run_target "$fuzzer" > "$build/fuzz-$(basename "$fuzzer").out" &
  running+=("$!:$build/fuzz-$(basename "$fuzzer").out")
  if ((${#running[@]} >= jobs)); then
    pid="${running[0]%%:*}" out="${running[0]#*:}"
    wait "$pid" || status=1
    cat "$out"
    rm -f "$out"
    running=("${running[@]:1}")
  fi
done
for entry in "${running[@]}"; do
  wait "${entry%%:*}" || status=1
  cat "${entry#*:}"
  rm -f "${entry#*:}"
done
exit $status
