#!/usr/bin/env bash
# Runs a test command (scripts/test.sh unless one is given) while CPU hogs,
# three per core unless KESTRELON_HOGS_PER_CORE says otherwise, keep every
# core oversubscribed, as on a shared CI machine. The hogs stop when the
# command ends, however it ends; should this script itself be killed outright,
# they stop on their own after two hours.
#
#   scripts/stress-test.sh
#   scripts/stress-test.sh bash -c 'cd web && node --test tests/browser/editor.test.mjs'
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
(($#)) || set -- "$root/scripts/test.sh"

hogs=$((${KESTRELON_HOGS_PER_CORE:-3} * $(nproc)))
# In a session of their own, so that one signal reaches every worker.
setsid stress-ng --cpu "$hogs" --timeout 2h --quiet >/dev/null 2>&1 &
hog_pid=$!
stop_hogs() {
  kill -TERM -- "-$hog_pid" 2>/dev/null
  wait "$hog_pid" 2>/dev/null
}
trap stop_hogs EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
sleep 1
kill -0 "$hog_pid" 2>/dev/null || { echo "stress-test: stress-ng did not start" >&2; exit 1; }

echo "stress-test: $hogs CPU hogs on $(nproc) cores while running: $*"
"$@"
