#!/usr/bin/env bash
# Runs every test suite and ends with one summary line. Usage: scripts/test.sh <build folder>
# JOBS (default: the cores this process may use) bounds how many tests run at once.
# MQ_TEST_TIME_SCALE, when not given, is measured again before each suite (scripts/time-scale.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc)}
given_scale=${MQ_TEST_TIME_SCALE:-}
# Page tests run in a shuffled order; the seed is printed so that an order that fails can be rerun.
seed=${MQ_TEST_SEED:-$RANDOM}
results=()
failed=0

run_suite() {
  local name=$1; shift
  MQ_TEST_TIME_SCALE=$given_scale
  source scripts/time-scale.sh
  echo "=== $name (time scale $MQ_TEST_TIME_SCALE)"
  if "$@"; then
    results+=("$name: passed")
  else
    results+=("$name: FAILED")
    failed=$((failed + 1))
  fi
}

run_suite "page types" bash -c "cd web && npx tsc -p ."
echo "page tests: shuffled with seed $seed (MQ_TEST_SEED=$seed repeats the order)"
run_suite "page tests" bash -c "cd web && npx vitest run --reporter=dot --sequence.shuffle --sequence.seed=$seed --maxWorkers=$jobs"
run_suite "native tests" ctest --test-dir "$build" -L native --output-on-failure -j "$jobs"
run_suite "desktop tests" scripts/desktop-session.sh ctest --test-dir "$build" -L desktop --output-on-failure
if [ -f web/browser/run.mjs ]; then
  run_suite "browser tests" bash -c "cd web && node browser/run.mjs '$PWD/$build/pages'"
fi
run_suite "installed program and its look" scripts/desktop-session.sh tests/desktop_install/run.sh "$build"
for suite in tests/e2e*/run.sh; do
  [ -x "$suite" ] || continue
  run_suite "end-to-end: $(basename "$(dirname "$suite")")" scripts/desktop-session.sh "$suite" "$build"
done

echo
printf '%s\n' "${results[@]}"
if [ "$failed" -eq 0 ]; then
  echo "SUMMARY: all ${#results[@]} suites passed"
else
  echo "SUMMARY: $failed of ${#results[@]} suites failed"
  exit 1
fi
