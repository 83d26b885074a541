#!/usr/bin/env bash
# The end-to-end tests: the real program on a headless X11 desktop, a loopback Responses mock,
# and a GTK text application of ours, driven by xdotool. Run it inside the test desktop:
#   scripts/desktop-session.sh tests/e2e/run.sh <build folder>
# no_tray.mjs runs in a session of its own, without a notification area.
# A failed test keeps its output folder under <build folder>/e2e-output/ (e2e-no-tray-output/)
# and prints its path.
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

status=0
node "$root/tests/e2e/e2e.mjs" "$build" || status=1
# A desktop without a notification area, in a session of its own.
env -u MQ_INSIDE_DESKTOP MQ_DESKTOP_NO_TRAY=1 "$root/scripts/desktop-session.sh" node "$root/tests/e2e/no_tray.mjs" "$build" || status=1
exit $status
