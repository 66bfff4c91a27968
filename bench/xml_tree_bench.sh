#!/usr/bin/env bash
# The element tree beside xmllint on the same bytes: every MusicXML file of
# a folder (the corpus by default), read REPEATS times by xml_tree_bench
# (tree and the import's query mix) and by "xmllint --noout". A file whose
# declaration names an encoding its bytes do not have is given to both with
# the declaration naming UTF-8.
#   bench/xml_tree_bench.sh [FOLDER...] (REPEATS=100, BUILD_DIR=build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
repeats=${REPEATS:-100}
[ $# -gt 0 ] || set -- "$top/../shared/corpus/import/musicxml" "$top/../shared/corpus/pdf"
command -v xmllint >/dev/null || { echo "xml_tree_bench.sh: xmllint is needed (libxml2-utils)" >&2; exit 2; }

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target xml_tree_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in "$@"; do
  for file in "$folder"/*.xml "$folder"/*.musicxml; do
    [ -f "$file" ] || continue
    sed '1s/encoding="UTF-16"/encoding="UTF-8"/' "$file" > "$work/$(basename "$file")"
  done
done
files=("$work"/*)
echo "${#files[@]} files, $(cat "${files[@]}" | wc -c) bytes, $repeats rounds"

now() { date +%s.%N; }
start=$(now)
"$build/bench/xml_tree_bench" -n "$repeats" "${files[@]}"
tree=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
start=$(now)
for ((round = 0; round < repeats; round++)); do xmllint --noout "${files[@]}"; done
lint=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
printf 'element tree and queries: %.2f s\nxmllint --noout:          %.2f s\nratio:                    %.2f\n' \
  "$tree" "$lint" "$(awk -v a="$tree" -v b="$lint" 'BEGIN { print a / b }')"
