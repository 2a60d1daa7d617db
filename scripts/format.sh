#!/usr/bin/env bash
# Formats the house's code: the page's, the tests' and the benchmarks'
# TypeScript and JavaScript with Prettier, the native C and C++ with
# clang-format (.clang-format). `scripts/format.sh --check` changes nothing
# and fails, naming the files, when one is not formatted; CI runs that.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode="write"
[ "${1:-}" = --check ] && mode="check"

mapfile -t scripts < <(git ls-files -- '*.ts' '*.tsx' '*.mjs' '*.js')
mapfile -t native < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp')

if [ "$mode" = check ]; then
  web/node_modules/.bin/prettier --check --log-level warn "${scripts[@]}"
  clang-format --dry-run -Werror --style=file "${native[@]}"
else
  web/node_modules/.bin/prettier --write --log-level warn "${scripts[@]}"
  clang-format -i --style=file "${native[@]}"
fi
