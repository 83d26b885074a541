#!/usr/bin/env bash
# The program as a user meets it, on the desktop that scripts/desktop-session.sh provides:
#   scripts/desktop-session.sh tests/desktop_install/run.sh <build folder>
# install.mjs: `cmake --install` into a scratch DESTDIR and the Debian package (as root, installed
# with apt-get and removed again, and installed by dpkg in a throwaway root: a private mount
# namespace, see throwaway_root.mjs), each started from another working folder.
# look.mjs: the windows with and without a compositing manager, in both themes; its screenshots
# stay in <build folder>/look-screenshots/.
# A failure keeps its output folder under <build folder>/install-output/ or look-output/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: tests/desktop_install/run.sh <build folder>}" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "tests/desktop_install/run.sh needs the test desktop: scripts/desktop-session.sh tests/desktop_install/run.sh <build folder>" >&2
  exit 2
fi

cmake --build "$build" -j "${JOBS:-$(nproc)}" --target marrowquill mq_e2e_store_key
status=0
node "$root/tests/desktop_install/install.mjs" "$build" || status=1
node "$root/tests/desktop_install/look.mjs" "$build" || status=1
exit $status
