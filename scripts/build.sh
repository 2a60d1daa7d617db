#!/usr/bin/env bash
# Builds the page into dist/, embeds it and builds the native host: every
# target, or only the CMake targets named (scripts/run.sh names the program).
#
# Build settings shared by the page and the host can be given in the
# environment: KESTRELON_SITE_ORIGIN, KESTRELON_USAGE_ORIGIN (and, for the page
# only, VITE_KESTRELON_USAGE_TOKEN). Both sides then get the same values.
#
# Work already done is skipped: the page is built again only when its sources,
# packages or settings changed since the last build (see the stamp below),
# CMake is configured again only when the settings changed, and the native
# build does only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTRELON_BUILD_DIR:-$root/build}"
KESTRELON_SETUP_QUIET=1 "$root/scripts/setup.sh"
. "$root/scripts/node-env.sh"

cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# CI sets KESTRELON_WERROR=1: a compiler warning fails the build.
if [ "${KESTRELON_WERROR:-}" = 1 ]; then
  cmake_args+=(-DKESTRELON_WERROR=ON)
else
  cmake_args+=(-DKESTRELON_WERROR=OFF)
fi
# CI (CI=true) builds without debug information: the same code, made in far
# less time on a small machine. KESTRELON_DEBUG_INFO=0 or 1 says so elsewhere.
if [ "${KESTRELON_DEBUG_INFO:-$([ "${CI:-}" = true ] && echo 0 || echo 1)}" = 0 ]; then
  cmake_args+=(-DKESTRELON_DEBUG_INFO=OFF)
else
  cmake_args+=(-DKESTRELON_DEBUG_INFO=ON)
fi
if [ -n "${KESTRELON_SITE_ORIGIN:-}" ]; then
  export VITE_KESTRELON_SITE_ORIGIN="$KESTRELON_SITE_ORIGIN"
  cmake_args+=("-DKESTRELON_SITE_ORIGIN=$KESTRELON_SITE_ORIGIN")
fi
if [ -n "${KESTRELON_USAGE_ORIGIN:-}" ]; then
  export VITE_KESTRELON_USAGE_ORIGIN="$KESTRELON_USAGE_ORIGIN"
  cmake_args+=("-DKESTRELON_USAGE_ORIGIN=$KESTRELON_USAGE_ORIGIN")
fi

# What the built page is made from.
page_inputs() {
  cd "$root/web"
  find src public index.html package.json package-lock.json tsconfig.json vite.config.ts -type f -print0 |
    LC_ALL=C sort -z | xargs -0 sha256sum
  env | grep '^VITE_' | LC_ALL=C sort || true
}
# The stamp holds that hash and the hash of the page it gave, so that a page
# built by hand since then is built again too.
page_stamp="$root/web/node_modules/.kestrelon-page"
built_page() { sha256sum <"$root/dist/index.html" | cut -d' ' -f1; }
# Nothing read when nothing changed: no input (nor folder, which changes when
# a file in it comes or goes) is newer than the stamp, the settings are the
# same and the built page is the one the stamp names. Otherwise the inputs'
# hash decides, so that a file only touched builds nothing.
# (Without VITE_ settings, the hash of nothing, known without running anything.)
if [ -z "$(compgen -e -X '!VITE_*')" ]; then
  page_settings=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
else
  page_settings=$(env | grep '^VITE_' | LC_ALL=C sort | sha256sum | cut -d' ' -f1)
fi
unchanged_page() {
  [ -f "$root/dist/index.html" ] && [ -f "$page_stamp" ] && [ "$root/dist/index.html" -ot "$page_stamp" ] &&
    { read -r _ && read -r stamped_settings; } <"$page_stamp" && [ "$stamped_settings" = "$page_settings" ] &&
    [ -z "$(cd "$root/web" && find src public index.html package.json package-lock.json tsconfig.json vite.config.ts \
      -newer "$page_stamp" -print -quit)" ]
}
if ! unchanged_page; then
  page_hash=$(page_inputs | sha256sum | cut -d' ' -f1)
  if [ ! -f "$root/dist/index.html" ] || [ "$(sed -n 1p "$page_stamp" 2>/dev/null)" != "$page_hash $(built_page)" ]; then
    rm -f "$page_stamp"
    (cd "$root/web" && npm run --silent build)
  fi
  printf '%s\n%s\n' "$page_hash $(built_page)" "$page_settings" >"$page_stamp"
fi

cmake_stamp="$build/.kestrelon-cmake-args"
# Ninja for the build tree: its check of a build with nothing to do is quick.
# A tree made with another generator is configured again with Ninja (CMake
# keeps a tree's generator, so its cache goes first); what it built is built
# again once, from the compiler cache where there is one.
generator=(-G Ninja)
if [ -f "$build/CMakeCache.txt" ] && [ ! -f "$build/build.ninja" ]; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$cmake_stamp" ] || [ "$(<"$cmake_stamp")" != "${cmake_args[*]}" ]; then
  cmake -S "$root/native" -B "$build" "${generator[@]}" "${cmake_args[@]}" >/dev/null
  echo "${cmake_args[*]}" >"$cmake_stamp"
fi
# Ninja itself rather than through `cmake --build`, one program less; quiet
# when there is nothing to build.
ninja -C "$build" -j"$(nproc)" "$@" |
  { grep -v -x -e "ninja: Entering directory \`$build'" -e 'ninja: no work to do.' \
    -e '\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.' || true; }
