#!/usr/bin/env bash
# The configuration page and the update flow in the real program (e2e_config.mjs), on the desktop
# that scripts/desktop-session.sh provides:
#   scripts/desktop-session.sh tests/e2e_config/run.sh <build folder>
# A failure keeps its output folder under <build folder>/e2e-config-output/ and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: tests/e2e_config/run.sh <build folder>}" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "tests/e2e_config/run.sh needs the test desktop: scripts/desktop-session.sh tests/e2e_config/run.sh <build folder>" >&2
  exit 2
fi

targets=(mq_e2e_config_app mq_e2e_config_update_mock mq_e2e_config_read_key mq_e2e_xtool)
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"

exec node "$root/tests/e2e_config/e2e_config.mjs" "$build"
