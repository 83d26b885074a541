#!/usr/bin/env bash
# Runs `make test` while stress-ng keeps every core busy: the suites must hold on a loaded machine.
#   scripts/test-under-load.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# Bounded, so that it ends even should this script be killed before its trap runs.
stress-ng --cpu "$(nproc)" --timeout 2h --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
echo "test-under-load: stress-ng (pid $stress) keeps $(nproc) cores busy"
make test BUILD="$build"
