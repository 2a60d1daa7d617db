#!/usr/bin/env bash
# Prints how long the insight pages' computations take on a large world.
set -euo pipefail
cd "$(dirname "$0")/../web"
exec npx vitest bench --run --root "$PWD/.." --dir "$PWD/../bench" insights.bench.ts
