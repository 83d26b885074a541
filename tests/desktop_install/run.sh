#!/usr/bin/env bash
# The installed program: `cmake --install` into a scratch DESTDIR and the Debian package (as root;
# installed with apt-get and removed again), each started from another working folder on the
# desktop that scripts/desktop-session.sh provides:
#   scripts/desktop-session.sh tests/desktop_install/run.sh <build folder>
# A failure keeps its output folder under <build folder>/install-output/ and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: tests/desktop_install/run.sh <build folder>}" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "tests/desktop_install/run.sh needs the test desktop: scripts/desktop-session.sh tests/desktop_install/run.sh <build folder>" >&2
  exit 2
fi

cmake --build "$build" -j "${JOBS:-$(nproc)}" --target marrowquill
exec node "$root/tests/desktop_install/install.mjs" "$build"
