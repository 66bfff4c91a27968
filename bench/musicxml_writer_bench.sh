#!/usr/bin/env bash
# The MusicXML writer beside xmllint reading what it wrote: a score of BARS
# bars x PARTS parts written by musicxml_writer_bench, then read by
# "xmllint --noout". The writer should not be slower than the reading.
#   bench/musicxml_writer_bench.sh (BARS=2000, PARTS=30, BUILD_DIR=build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bars=${BARS:-2000}
parts=${PARTS:-30}
command -v xmllint >/dev/null || { echo "musicxml_writer_bench.sh: xmllint is needed (libxml2-utils)" >&2; exit 2; }

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target musicxml_writer_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/score.xml"
write=$("$build/bench/musicxml_writer_bench" "$file" "$bars" "$parts")
now() { date +%s.%N; }
start=$(now)
xmllint --noout --nonet "$file"
lint=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
printf '%s bars x %s parts, %s bytes\nwriting:         %.2f s\nxmllint --noout: %.2f s\nratio:           %.2f\n' \
  "$bars" "$parts" "$(wc -c < "$file")" "$write" "$lint" "$(awk -v a="$write" -v b="$lint" 'BEGIN { print a / b }')"
