#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 30) from seeds
# our writers make. Any crash, leak, sanitizer report or input taking over 20 s fails the run;
# the input is kept in build-fuzz/crashes/ for the bad-file table.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${FUZZ_SECONDS:-30}"
# The metafile and camera raw glue mostly drive other libraries: they get a third of the time,
# taken from the own readers so the whole run stays five targets' worth.
SHORT=$((SECONDS_EACH / 3))
LONG=$(((5 * SECONDS_EACH - 2 * SHORT) / 5))
OUT=build-fuzz
CXX=clang++ cmake -S fuzz -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$OUT" -j "${JOBS:-2}"
rm -rf "$OUT/seeds"
"$OUT/make_seeds" "$OUT/seeds"
mkdir -p "$OUT/crashes"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
for target in bmp tga pcx psd decode metafile raw; do
  mkdir -p "$OUT/corpus/$target"
  case "$target" in metafile | raw) seconds=$SHORT ;; *) seconds=$LONG ;; esac
  echo "fuzz: $target for ${seconds}s"
  "$OUT/fuzz_$target" -max_total_time="$seconds" -timeout=20 -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=1100 \
    -artifact_prefix="$OUT/crashes/$target-" -print_final_stats=0 "$OUT/corpus/$target" "$OUT/seeds/$target" 2>&1 |
    tail -n 3
done
