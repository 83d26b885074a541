#!/usr/bin/env bash
# Runs every test suite and ends with one summary line. Usage: scripts/test.sh <build folder>
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
results=()
failed=0

run_suite() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then
    results+=("$name: passed")
  else
    results+=("$name: FAILED")
    failed=$((failed + 1))
  fi
}

run_suite "page types" bash -c "cd web && npx tsc -p ."
run_suite "page tests" bash -c "cd web && npx vitest run --reporter=dot"
run_suite "native tests" ctest --test-dir "$build" -L native --output-on-failure -j "$(nproc)"
run_suite "desktop tests" scripts/desktop-session.sh ctest --test-dir "$build" -L desktop --output-on-failure
if [ -f web/browser/run.mjs ]; then
  run_suite "browser tests" bash -c "cd web && node browser/run.mjs '$PWD/$build/pages'"
fi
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
