#!/usr/bin/env bash
# Builds and runs the kill-9 benchmark of the atomic save (bench/atomic_write_kill.cpp).
#     bench/atomic_write_kill.sh [TRIALS] [MEGABYTES] [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root/native" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target atomic_write_kill -j3 >/dev/null
exec "$build/atomic_write_kill" "$@"
