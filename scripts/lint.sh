#!/usr/bin/env bash
# The quick checks CI runs before any build: the scripts checked with
# ShellCheck, the code's formatting (scripts/format.sh), the page's lint
# (ESLint with typescript-eslint and the rules of React hooks) and its type
# check. Ends non-zero on the first finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# shellcheck source=scripts/node-env.sh
. "$root/scripts/node-env.sh"

echo "== shellcheck"
mapfile -t shell_scripts < <(cd "$root" && git ls-files -- '*.sh' .ci/run)
(cd "$root" && shellcheck "${shell_scripts[@]}")

echo "== formatting"
"$root/scripts/format.sh" --check

echo "== page lint"
(cd "$root/web" && npx eslint --max-warnings 0 .)

echo "== page types"
(cd "$root/web" && npx tsc --noEmit -p .)
