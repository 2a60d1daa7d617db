#!/usr/bin/env bash
# Builds the page into dist/, embeds it and builds the native host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
(cd "$root/web" && npm run --silent build)
cmake -S "$root/native" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
