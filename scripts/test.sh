#!/usr/bin/env bash
# Builds everything and runs every test: native (CTest, including the
# real-window tests under Xvfb), the page's unit tests and its browser tests.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" || exit 1
. "$root/scripts/node-env.sh"

status=0
echo "== native tests"
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=1

echo "== page unit tests"
# Vitest gives each test file's worker a fixed minute to start; on a machine
# loaded far past its cores a start can miss it, and the run then fails with
# the pool's own error rather than a test's. Only that failure is run again,
# once; a failing test fails the run as before.
unit_log=$(mktemp)
(cd "$root/web" && npx vitest run 2>&1 | tee "$unit_log"; exit "${PIPESTATUS[0]}")
unit_status=$?
if [ $unit_status -ne 0 ] && grep -q -e '\[vitest-pool-runner\]: Timeout waiting for worker' -e '\[vitest-pool\]: Timeout starting' "$unit_log"; then
  echo "== page unit tests again: a test worker did not start in time"
  (cd "$root/web" && npx vitest run)
  unit_status=$?
fi
rm -f "$unit_log"
[ $unit_status -eq 0 ] || status=1

if compgen -G "$root/web/tests/browser/*.test.mjs" >/dev/null; then
  echo "== browser tests"
  (cd "$root/web" && node --test --test-concurrency=1 tests/browser/) || status=1
fi

exit $status
