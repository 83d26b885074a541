#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time and prints one table: target,
# executions, crashes. Seeds come from fuzz/corpus/<target>/; what the fuzzer finds on the way
# stays in the build folder, crashing inputs under <build>/fuzz-artifacts/<target>/.
# Usage: fuzz/run.sh <build> [seconds per target] [targets at a time]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh <build> [seconds] [jobs]}
seconds=${2:-10}
jobs=${3:-3}

targets=()
for binary in "$build"/fuzz/mq_fuzz_*; do
  [ -x "$binary" ] && targets+=("$(basename "$binary")")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }

run_one() {
  local target=$1 name=${1#mq_fuzz_}
  local work="$build/fuzz-corpus/$name" artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts" "$build/fuzz-logs"
  UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$name" \
    >"$build/fuzz-logs/$name.log" 2>&1
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_one "$target" &
done
wait

crashed=0
printf '%-16s %14s %8s\n' target executions crashes
for target in "${targets[@]}"; do
  name=${target#mq_fuzz_}
  executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$name.log" | grep -o '[0-9]*$' | tail -1)
  crashes=$(find "$build/fuzz-artifacts/$name" -type f | wc -l)
  [ "$crashes" -gt 0 ] && crashed=1
  printf '%-16s %14s %8s\n' "$name" "${executions:-?}" "$crashes"
done
[ "$crashed" -eq 0 ] || echo "crashing inputs: $build/fuzz-artifacts/ (logs: $build/fuzz-logs/)"
exit "$crashed"
