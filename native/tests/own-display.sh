#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb server that picks a free
# display number itself (-displayfd), so that window tests started side by side
# never share a display, a window manager or the focus. (`xvfb-run -a` looks
# for a free number before it starts the server, and two runs started at once
# can pick the same.)
#
#   own-display.sh COMMAND [ARG...]
set -euo pipefail
dir=$(mktemp -d)
xvfb=
stop() {
  if [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; then
    # A server told to stop while it still sets itself up may miss it: it
    # gets five seconds, then is killed.
    for _ in $(seq 50); do
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# The server writes its number once it accepts clients.
read -r number <"$dir/display" || true
if [ -z "${number:-}" ]; then
  echo "own-display: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
