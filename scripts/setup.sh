#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian 12 machine. Safe to run
# again: it installs only what is missing.
#
#   scripts/setup.sh [--bench]
#
# --bench also installs the benchmarks' peers (scripts/bench-packages.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

lists=("$root/scripts/debian-packages.txt")
for arg in "$@"; do
  case "$arg" in
    --bench) lists+=("$root/scripts/bench-packages.txt") ;;
    *) echo "usage: scripts/setup.sh [--bench]" >&2; exit 64 ;;
  esac
done
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# One query for all of them: the names of those installed, one a line.
installed=$'\n'$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${wanted[@]}" 2>/dev/null | awk '$1 == "ii" { print $2 }' || true)$'\n'
for pkg in "${wanted[@]}"; do
  [[ "$installed" == *$'\n'"$pkg"$'\n'* ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node.js with npm (the machine's own when present; Debian's otherwise).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: installing nodejs and npm"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
fi

# The page's packages, exactly as locked.
stamp="$root/web/node_modules/.kestrelon-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$root/web/package-lock.json" "$stamp"; then
  # The accessibility checker's packages would download a browser and
  # Electron at install; the tests run it on Debian's chromium.
  (cd "$root/web" && ELECTRON_SKIP_BINARY_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
  cp "$root/web/package-lock.json" "$stamp"
fi
