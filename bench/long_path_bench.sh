#!/usr/bin/env bash
# How the capture and recognition of very large drawings compare with
# Poppler's rendering of the same page: one page holding a single filled
# path of 1,000,000 segments, and one holding 50,000 small overlapping
# paths for the merging of paths. Each is timed whole through
# "korvalin -c -format NONE" and through "pdftoppm -r 144"; the goals are
# under 10 s for the long path and under 10 times the rendering for both.
# The last line reads "long-path korvalin X s pdftoppm Y s ratio Z".
#   bench/long_path_bench.sh (BUILD_DIR=build, SEGMENTS=1000000, PATHS=50000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
command -v pdftoppm >/dev/null || { echo "long_path_bench.sh: pdftoppm is needed (poppler-utils)" >&2; exit 2; }
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target korvalin long_path_pdf >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/home"
"$build/bench/long_path_pdf" "$folder" "${SEGMENTS:-1000000}" "${PATHS:-50000}"
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
for page in many-paths long-path; do
  ours=$(HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/.config" \
         seconds "$build/korvalin" -c -format NONE "$folder/$page.pdf")
  poppler=$(seconds pdftoppm -r 144 -png "$folder/$page.pdf" "$folder/$page")
  echo "$page korvalin $ours s pdftoppm $poppler s ratio $(echo "scale=2; $ours / $poppler" | bc)"
done
