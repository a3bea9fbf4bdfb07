#!/usr/bin/env bash
# Runs accessibility_test.py as a screen reader meets the program: a desktop of its own
# (Xvfb with a window manager), a D-Bus session with the accessibility bus, and GTK's
# bridge to it loaded.
#   usage: accessibility_test.sh DESKTOP PROGRAM LIBDIR EXAMPLES
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
desktop="$1"
shift
# Debian's Python, which has the AT-SPI bindings (another python3 may come first on PATH).
exec "$desktop" dbus-run-session -- env GTK_MODULES=gail:atk-bridge NO_AT_BRIDGE=0 \
    /usr/bin/python3 "$here/accessibility_test.py" "$@"
