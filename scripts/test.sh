#!/usr/bin/env bash
# Builds everything and runs every test: native (CTest, including the
# real-window tests, each on an Xvfb display of its own), the page's unit tests
# and its browser tests. The three run in turn, each into a log of its own
# that is shown when it ends, with how long it took.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" || exit 1
. "$root/scripts/node-env.sh"
cores=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

native_tests() {
  cd "$build" && ctest --output-on-failure -j"$cores"
}

# Vitest gives each test file's worker a fixed minute to start; on a machine
# loaded far past its cores a start can miss it, and the run then fails with
# the pool's own error rather than a test's. Only that failure is run again,
# once; a failing test fails the run as before.
unit_tests() {
  cd "$root/web" || return 1
  local log="$logs/unit-first"
  npx vitest run >"$log" 2>&1
  local status=$?
  cat "$log"
  if [ "$status" -ne 0 ] && grep -q -e '\[vitest-pool-runner\]: Timeout waiting for worker' -e '\[vitest-pool\]: Timeout starting' "$log"; then
    echo "== page unit tests again: a test worker did not start in time"
    npx vitest run
    status=$?
  fi
  return "$status"
}

# Each browser-test file starts its own page server (on a free port) and its
# own Chromium (with a fresh profile folder), so files run side by side.
browser_tests() {
  compgen -G "$root/web/tests/browser/*.test.mjs" >/dev/null || return 0
  cd "$root/web" && node --test --test-concurrency="$(((cores + 1) / 2 > 2 ? (cores + 1) / 2 : 2))" tests/browser/
}

run_phase() {
  case $1 in
    native) native_tests ;;
    unit) unit_tests ;;
    browser) browser_tests ;;
  esac
}

phases=(native unit browser)
declare -A titles=([native]="native tests" [unit]="page unit tests" [browser]="browser tests")
declare -A pids starts
# One after another: the real-window tests type real keys, and a machine
# loaded by the other two suites at once starves them past their waits.
for phase in "${phases[@]}"; do
  starts[$phase]=$SECONDS
  (run_phase "$phase" >"$logs/$phase" 2>&1; echo $? >"$logs/$phase.status"; echo $SECONDS >"$logs/$phase.end") &
  pids[$phase]=$!
  wait "${pids[$phase]}"
done

status=0
for phase in "${phases[@]}"; do
  wait "${pids[$phase]}"
  phase_status=$(cat "$logs/$phase.status" 2>/dev/null || echo 1)
  echo "== ${titles[$phase]}"
  cat "$logs/$phase"
  result=passed
  [ "$phase_status" -eq 0 ] || { result=FAILED; status=1; }
  echo "== ${titles[$phase]}: $result in $(($(cat "$logs/$phase.end") - ${starts[$phase]})) s"
done
exit $status
