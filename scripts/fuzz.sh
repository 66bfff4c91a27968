#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a number of minutes, in a build
# tree made with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (configured and built here when it is missing).
#   scripts/fuzz.sh TARGET MINUTES [BUILD_DIR]
# TARGET is a file name of tests/fuzz/ without "_fuzz.cpp" (pdf_capture,
# type1_font, type1c_font, truetype_font, type3_font, glyph_base,
# filter_file, cfgtext, resource_file, preferences, xml_tree, stored_settings,
# styled_text). The corpus grows in
# BUILD_DIR/fuzz/TARGET/corpus, starting from the committed seeds; a
# finding lands in BUILD_DIR/fuzz/TARGET/ and should be copied into
# tests/fuzz/regressions/TARGET/ once fixed, so that CTest replays it.
# The last lines of the log give the executions and the coverage.
# FUZZ_TIMEOUT (seconds, 30 by default; 120 for the whole PDF job, whose
# sanitized page bitmaps are slow on a loaded machine) marks an input as
# hanging.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh TARGET MINUTES [BUILD_DIR]}
minutes=${2:?usage: scripts/fuzz.sh TARGET MINUTES [BUILD_DIR]}
build=${3:-$top/build-fuzz}
[ -f "$top/tests/fuzz/${target}_fuzz.cpp" ] || { echo "fuzz.sh: no target '$target'" >&2; exit 2; }
[[ "$minutes" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: MINUTES must be a whole number" >&2; exit 2; }
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed for libFuzzer" >&2; exit 2; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DKORVALIN_FUZZ=ON -DKORVALIN_SANITIZE=ON \
    -DKORVALIN_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" >/dev/null

work=$build/fuzz/$target
mkdir -p "$work/corpus"
seeds=()
for folder in "$top/tests/fuzz/corpus/$target" "$top/tests/fuzz/regressions/$target"; do
  [ -d "$folder" ] && seeds+=("$folder")
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
timeout=${FUZZ_TIMEOUT:-30}
[ "$target" = pdf_capture ] && timeout=${FUZZ_TIMEOUT:-120}
cd "$work"
exec "$build/tests/fuzz/fuzz_$target" -max_total_time=$((minutes * 60)) -timeout="$timeout" \
  -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}"
