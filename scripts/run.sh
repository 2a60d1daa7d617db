#!/usr/bin/env bash
# Builds the program (not its tests: scripts/test.sh builds those) and starts
# Kestrelon. A run with nothing changed builds nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" kestrelon
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Kestrelon needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "Run it from a desktop session, or under a virtual display: xvfb-run -a build/kestrelon" >&2
  exit 1
fi
exec "${KESTRELON_BUILD_DIR:-$root/build}/kestrelon" "$@"
