#!/usr/bin/env bash
# `make bench`: builds the benchmarks, measures every figure in this run and prints one table
# (medians and 95th percentiles over repeated runs, with the machine's core count).
#   scripts/bench.sh <build folder>
# The desktop figures run the real program on the headless desktop of scripts/desktop-session.sh.
# MQ_BENCH_RUNS (30) changes the number of openings and deltas timed, MQ_BENCH_ROUNDS (3) the
# rounds of the side-by-side footprint figures; MQ_BENCH_COMPARE=<executable> adds another build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: scripts/bench.sh <build folder>}" && pwd)
out="$build/bench-output"

targets=(marrowquill mq_bench_floor mq_bench_event_stream mq_bench_micro mq_bench_store_latency mq_bench_bridge
  mq_e2e_text_app mq_e2e_store_key mq_e2e_xtool)
# A build folder configured before these targets existed learns of them by configuring again.
if ! cmake --build "$build" --target "${targets[@]}" >/dev/null 2>&1; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" --target "${targets[@]}"
fi

rm -rf "$out"
mkdir -p "$out"
repeat=(--benchmark_repetitions=10 --benchmark_format=json)
echo "bench: native figures"
"$build/bench/mq_bench_event_stream" "${repeat[@]}" >"$out/event_stream.json"
"$build/bench/mq_bench_micro" "${repeat[@]}" >"$out/micro.json"
"$build/bench/mq_bench_store_latency" 30 >"$out/store_latency.json"
strip -o "$out/marrowquill.stripped" "$build/marrowquill"

echo "bench: desktop figures (a few minutes)"
desktop_status=0
"$root/scripts/desktop-session.sh" node "$root/bench/desktop_bench.mjs" \
  "$build" "$out/desktop.json" || desktop_status=$?
"$root/scripts/desktop-session.sh" "$build/bench/mq_bench_bridge" "$out/bridge.json" \
  "${MQ_BENCH_RUNS:-30}" >/dev/null 2>&1 || desktop_status=$?

node "$root/bench/table.mjs" "$out" "$out/marrowquill.stripped"
exit "$desktop_status"
