#!/usr/bin/env bash
# The end-to-end tests: the real program on a headless X11 desktop, a loopback Responses mock,
# and a GTK text application of ours, driven by xdotool. Run it inside the test desktop:
#   scripts/desktop-session.sh tests/e2e/run.sh <build folder>
# A failed test keeps its output folder under <build folder>/e2e-output/ and prints its path.
# MQ_E2E_ONLY=<regular expression> runs only the tests (or groups) whose name matches.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: tests/e2e/run.sh <build folder>}" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "tests/e2e/run.sh needs the test desktop: scripts/desktop-session.sh tests/e2e/run.sh <build folder>" >&2
  exit 2
fi

targets=(marrowquill mq_e2e_text_app mq_e2e_store_key mq_e2e_xtool)
# A build folder configured before these targets existed learns of them by configuring again.
jobs=${JOBS:-$(nproc)}
if ! cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null 2>&1; then
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
fi

exec node "$root/tests/e2e/e2e.mjs" "$build"
