#!/usr/bin/env bash
# Builds everything and runs every test: native (CTest, including the
# real-window tests, each on an Xvfb display of its own), the page's unit tests
# and its browser tests. The build and the three suites run in turn; each
# shows its output as it goes and its result and time as soon as it ends, so
# that a run stopped by a time limit shows every step done until then.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
# The load average beside each time: what the machine was doing meanwhile.
load() { cut -d' ' -f1-3 /proc/loadavg; }
started=$SECONDS
echo "== build ($(nproc) cores, load $(load))"
"$root/scripts/build.sh" || { echo "== build: FAILED in $((SECONDS - started)) s, load $(load)"; exit 1; }
echo "== build: passed in $((SECONDS - started)) s, load $(load)"
phases_start=$SECONDS
build_load=$(load)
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
  npx vitest run 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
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
# One after another: the real-window tests type real keys, and a machine
# loaded by the other two suites at once starves them past their waits.
status=0
summary=("build: passed in $((phases_start - started)) s, load $build_load")
for phase in "${phases[@]}"; do
  echo "== ${titles[$phase]}"
  phase_start=$SECONDS
  (run_phase "$phase")
  phase_status=$?
  result=passed
  [ "$phase_status" -eq 0 ] || { result=FAILED; status=1; }
  summary+=("${titles[$phase]}: $result in $((SECONDS - phase_start)) s, load $(load)")
  echo "== ${summary[-1]}"
done
echo "== build and tests in $((SECONDS - started)) s:"
printf '   %s\n' "${summary[@]}"
exit $status
