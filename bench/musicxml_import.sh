#!/usr/bin/env bash
# The MusicXML import beside verovio's toolkit: each file given is loaded
# RUNS times in one process by musicxml_import_bench (ImportMusicXML) and by
# verovio_load.js (verovio under Node.js). Prints each file's two medians,
# then "ratio korvalin/verovio R", R the geometric mean of the files'
# ratios: below 1 the import is the faster.
#   bench/musicxml_import.sh FILE...   (RUNS=20, BUILD_DIR=build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
runs=${RUNS:-20}
[ $# -gt 0 ] || { echo "usage: bench/musicxml_import.sh FILE..." >&2; exit 2; }
command -v node >/dev/null || "$top/scripts/packages.sh"
"$top/scripts/bench_peers.sh"

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target musicxml_import_bench >/dev/null

export NODE_PATH=$top/bench/peers/node_modules
printf '%-28s %12s %12s %8s\n' file korvalin verovio ratio
logs=()
for file in "$@"; do
  ours=$("$build/bench/musicxml_import_bench" "$file" "$runs" 2>/dev/null)
  theirs=$(node "$top/bench/verovio_load.js" "$file" "$runs" 2>/dev/null | tail -1)
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
  printf '%-28s %12s %12s %8s\n' "$(basename "$file")" "$ours" "$theirs" "$ratio"
  logs+=("$ratio")
done
printf '%s\n' "${logs[@]}" | awk '{ s += log($1); n++ } END { printf "ratio korvalin/verovio %.3f\n", exp(s / n) }'
