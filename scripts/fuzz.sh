#!/usr/bin/env bash
# Fuzzes the exporters: builds their libFuzzer targets with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in a tree of their own, then
# runs each target for SECONDS (default 60) on its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Targets: arguments build_pdf export_epub build_zip zip_reader (all by
# default). The seeds in native/fuzz/corpus/TARGET are only read; what a run
# finds goes to the tree's corpus/TARGET and is used again by the next run,
# and a crashing input is kept in the tree's artifacts/TARGET/. Settings:
# KESTRELON_FUZZ_DIR (the tree, default build-fuzz), KESTRELON_FUZZ_JOBS
# (build jobs, default 4).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(arguments build_pdf export_epub build_zip zip_reader)
dir="${KESTRELON_FUZZ_DIR:-$root/build-fuzz}"

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
CC=clang-14 CXX=clang++-14 cmake -S "$root/native" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRELON_FUZZ=ON -DKESTRELON_TESTS=OFF >/dev/null
cmake --build "$dir" --target fuzzers -j"${KESTRELON_FUZZ_JOBS:-4}" >/dev/null

status=0
for t in "${targets[@]}"; do
  seeds="$root/native/fuzz/corpus/$t"
  dict="$root/native/fuzz/json.dict"
  [ "$t" = zip_reader ] && dict="$root/native/fuzz/zip.dict"
  mkdir -p "$dir/corpus/$t" "$dir/artifacts/$t"
  log="$dir/artifacts/$t/last-run.log"
  if "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -dict="$dict" \
       -artifact_prefix="$dir/artifacts/$t/" -print_final_stats=1 "$dir/corpus/$t" "$seeds" >"$log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $t: no failure in ${seconds}s ($runs inputs)"
  else
    echo "fuzz $t: FAILED, input kept in $dir/artifacts/$t/ (log: $log)"
    grep -E -m5 'ERROR|runtime error|fuzz check failed|SUMMARY' "$log" || tail -20 "$log"
    status=1
  fi
done
exit $status
