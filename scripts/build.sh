#!/usr/bin/env bash
# Builds the page into dist/, embeds it and builds the native host.
#
# Build settings shared by the page and the host can be given in the
# environment: KESTRELON_SITE_ORIGIN, KESTRELON_USAGE_ORIGIN (and, for the page
# only, VITE_KESTRELON_USAGE_TOKEN). Both sides then get the same values.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"

cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ -n "${KESTRELON_SITE_ORIGIN:-}" ]; then
  export VITE_KESTRELON_SITE_ORIGIN="$KESTRELON_SITE_ORIGIN"
  cmake_args+=("-DKESTRELON_SITE_ORIGIN=$KESTRELON_SITE_ORIGIN")
fi
if [ -n "${KESTRELON_USAGE_ORIGIN:-}" ]; then
  export VITE_KESTRELON_USAGE_ORIGIN="$KESTRELON_USAGE_ORIGIN"
  cmake_args+=("-DKESTRELON_USAGE_ORIGIN=$KESTRELON_USAGE_ORIGIN")
fi

(cd "$root/web" && npm run --silent build)
cmake -S "$root/native" -B "$build" "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
