#!/usr/bin/env bash
# Prints how long the book builders take on a large world.
set -euo pipefail
cd "$(dirname "$0")/../web"
exec npx vitest bench --run --root "$PWD/.." --dir "$PWD/../bench" publish.bench.ts
