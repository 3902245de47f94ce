#!/usr/bin/env bash
# Runs every fuzz target of a fuzz tree for the given number of seconds,
# starting from its seed corpus; what it finds is kept in the tree's
# fuzz-corpus/ folder for the next run. A crash, a leak or a hang fails the
# script, with the input that caused it in fuzz-findings/.
#   run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${2:-60}
findings="$build_dir/fuzz-findings"
mkdir -p "$findings"
failed=0
for fuzzer in "$build_dir"/fuzz-bin/*_fuzzer; do
  name=$(basename "$fuzzer")
  corpus="$build_dir/fuzz-corpus/$name"
  log="$build_dir/fuzz-findings/$name.log"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
           -artifact_prefix="$findings/$name-")
  [ -f "$build_dir/fuzz-seeds/$name.dict" ] && options+=(-dict="$build_dir/fuzz-seeds/$name.dict")
  start=$(date +%s)
  if "$fuzzer" "${options[@]}" "$corpus" "$build_dir/fuzz-seeds/$name" > "$log" 2>&1; then
    echo "$name: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo '?') runs in $(($(date +%s) - start)) s, no findings"
  else
    echo "$name: FAILED (log: $log)"
    tail -n 40 "$log"
    failed=1
  fi
done
exit $failed
