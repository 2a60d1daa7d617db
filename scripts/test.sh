#!/usr/bin/env bash
# Builds everything and runs every test: native (CTest, including the
# real-window tests under Xvfb), the page's unit tests and its browser tests.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" || exit 1

status=0
echo "== native tests"
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=1

echo "== page unit tests"
(cd "$root/web" && npx vitest run) || status=1

if compgen -G "$root/web/tests/browser/*.test.mjs" >/dev/null; then
  echo "== browser tests"
  (cd "$root/web" && node --test --test-concurrency=1 tests/browser/) || status=1
fi

exit $status
