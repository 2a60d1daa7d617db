#!/usr/bin/env bash
# Prints how long the search page's index and queries take on book-sized worlds.
set -euo pipefail
cd "$(dirname "$0")/../web"
exec npx vitest bench --run --root "$PWD/.." --dir "$PWD/../bench" search.bench.ts
