#!/usr/bin/env bash
# Builds the scripted-platform test programs with sanitizers in a build folder of their own and
# runs them (every case, then each program shuffled and repeated). Any report fails the run.
#   scripts/sanitized-tests.sh address|thread <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
sanitizer=${1:?usage: scripts/sanitized-tests.sh address|thread <build folder>}
build=${2:?usage: scripts/sanitized-tests.sh address|thread <build folder>}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DMQ_WERROR=ON -DMQ_SANITIZE="$sanitizer" >/dev/null
cmake --build "$build" -j "$jobs" --target mq_native_tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$build" -L native --output-on-failure -j "$jobs"
