#!/usr/bin/env bash
# Runs every fuzz program of a fuzz build for a set time each, on a working corpus grown from the seed messages.
# usage: scripts/fuzz.sh BUILD_DIR SECONDS_PER_TARGET
# A finding stops with status 1; its input lies in BUILD_DIR/fuzz-artifacts/<target>/ and its log beside it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
seconds="${2:-60}"
seeds="$root/tests/data/fuzz_seeds"

status=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
  name="$(basename "$fuzzer")"
  corpus="$build/fuzz-corpus/$name"
  own_seeds=()
  if [ -d "$seeds/$name" ]; then own_seeds=("$seeds/$name"); fi
  artifacts="$build/fuzz-artifacts/$name"
  log="$artifacts/$name.log"
  mkdir -p "$corpus" "$artifacts"
  echo "== $name: ${seconds} s"
  # -max_len bounds one input to what the socket pair of the perception path takes at once
  if "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
       -dict="$root/fuzz/messages.dict" -artifact_prefix="$artifacts/" "$corpus" "$seeds" "${own_seeds[@]}" > "$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
  else
    status=1
    echo "finding: see $log"
    grep -E -A30 '^==[0-9]+==ERROR|runtime error|deadly signal|uncaught|Test unit written' "$log" | head -60 || true
  fi
done
exit $status
