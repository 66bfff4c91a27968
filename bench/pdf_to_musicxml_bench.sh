#!/usr/bin/env bash
# PDF to MusicXML beside rasterising: "korvalin -c -format XML" on every
# corpus PDF that has a reference, against "pdftoppm -r 144 -gray" on the
# same PDFs, in one run. Recognition should cost at most three times the
# rasterising.
#   bench/pdf_to_musicxml_bench.sh (CORPUS=../shared/corpus, BUILD_DIR=build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
corpus=${CORPUS:-$top/../shared/corpus}
command -v pdftoppm >/dev/null || { echo "pdf_to_musicxml_bench.sh: pdftoppm is needed (poppler-utils)" >&2; exit 2; }
[ -d "$corpus/pdf" ] || { echo "pdf_to_musicxml_bench.sh: no corpus at $corpus" >&2; exit 2; }

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j3 >/dev/null
# The loop runs in a scratch folder: a relative build folder would name
# nothing there, and every run would fail in no time.
build=$(cd "$build" && pwd)

# The PDFs with a ground truth or a reference MIDI, as the corpus script
# picks them.
mapfile -t pdfs < <(python3 - "$top/tools" "$corpus" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import corpus_musicxml
for pdf, _ in corpus_musicxml.corpus_cases(sys.argv[2]):
    print(pdf)
PY
)
[ ${#pdfs[@]} -gt 0 ] || { echo "pdf_to_musicxml_bench.sh: no PDF with a reference" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }
start=$(now)
for pdf in "${pdfs[@]}"; do
  cp "$pdf" "$work/"
  (cd "$work" && "$build/korvalin" -c -v 0 -format XML "$(basename "$pdf")" >/dev/null 2>&1) || true
done
recognise=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
start=$(now)
for pdf in "${pdfs[@]}"; do
  pdftoppm -r 144 -gray "$pdf" "$work/page"
done
raster=$(awk -v a="$(now)" -v b="$start" 'BEGIN { print a - b }')
printf '%s PDFs\nkorvalin -c -format XML: %.2f s\npdftoppm -r 144 -gray:   %.2f s\nratio:                   %.2f\n' \
  "${#pdfs[@]}" "$recognise" "$raster" "$(awk -v a="$recognise" -v b="$raster" 'BEGIN { print a / b }')"
