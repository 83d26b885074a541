#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build and prints one table: target, executions, crashes. Each
# target runs for a time, or to a number of executions when FUZZ_RUNS is set. Seeds come from
# fuzz/corpus/<target>/; what the fuzzer finds on the way stays in the build folder, crashing
# inputs under <build>/fuzz-artifacts/<target>/. The page-event shapes are fuzzed by
# fuzz/page_events.mjs under node, in the same table.
# Usage: [FUZZ_RUNS=n] [FUZZ_TARGETS="name ..."] fuzz/run.sh <build> [seconds per target] [targets at a time]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh <build> [seconds] [jobs]}
seconds=${2:-10}
jobs=${3:-2}
runs=${FUZZ_RUNS:-}

targets=()
for binary in "$build"/fuzz/mq_fuzz_*; do
  [ -x "$binary" ] && targets+=("$(basename "$binary")")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
targets+=(page_events)
if [ -n "${FUZZ_TARGETS:-}" ]; then
  chosen=()
  for target in "${targets[@]}"; do
    [[ " $FUZZ_TARGETS " == *" ${target#mq_fuzz_} "* ]] && chosen+=("$target")
  done
  targets=("${chosen[@]}")
  [ ${#targets[@]} -gt 0 ] || { echo "none of \"$FUZZ_TARGETS\" is a fuzz target" >&2; exit 1; }
fi

# The targets that write files (stores set aside, packages unpacked) write them to memory.
scratch=$(mktemp -d /dev/shm/mq-fuzz-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_page_events() {
  local artifacts=$1 log=$2 bundle="$build/fuzz/page_events_shapes.mjs"
  web/node_modules/.bin/rolldown web/src/ipc/events.ts --format esm --file "$bundle" >"$log" 2>&1 || return
  local bound=(--seconds "$seconds")
  [ -n "$runs" ] && bound=(--runs "$runs")
  node fuzz/page_events.mjs --shapes "$bundle" "${bound[@]}" --artifacts "$artifacts" >>"$log" 2>&1
}

run_one() {
  local target=$1 name=${1#mq_fuzz_}
  local work="$build/fuzz-corpus/$name" artifacts="$build/fuzz-artifacts/$name/" log="$build/fuzz-logs/$name.log"
  mkdir -p "$work" "$artifacts" "$build/fuzz-logs" "$scratch/$name"
  if [ "$target" = page_events ]; then
    run_page_events "$artifacts" "$log"
    return
  fi
  local bound=(-max_total_time="$seconds")
  [ -n "$runs" ] && bound=(-runs="$runs")
  TMPDIR="$scratch/$name" UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/$target" "${bound[@]}" -timeout=30 \
    -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$name" \
    >"$log" 2>&1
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
  # Every input kept is a failure (crash, leak, timeout, out of memory) except a merely slow one.
  crashes=$(find "$build/fuzz-artifacts/$name" -type f ! -name 'slow-unit-*' | wc -l)
  [ -z "$executions" ] && crashed=1
  [ "$crashes" -gt 0 ] && crashed=1
  printf '%-16s %14s %8s\n' "$name" "${executions:-?}" "$crashes"
done
[ "$crashed" -eq 0 ] || echo "crashing inputs: $build/fuzz-artifacts/ (logs: $build/fuzz-logs/)"
exit "$crashed"
