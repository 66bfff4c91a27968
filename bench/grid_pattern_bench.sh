#!/usr/bin/env bash
# A rhythm pattern of COUNT one-tick objects (a million by default) on the
# accompaniment score of the chord-grid script test: the script built and
# saved by scoredump, the saved file saved again, and its play events
# written by korvalin-engine, each timed whole.
#   bench/grid_pattern_bench.sh (COUNT=1000000, BUILD_DIR=build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
count=${COUNT:-1000000}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target scoredump korvalin-engine >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work SOURCE_DATE_EPOCH=1700000000
/usr/bin/python3 - "$top/tests/audio_playback" "$count" > "$work/S.txt" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
import grid_accompaniment_script_test as t
hits = "pnote 0 0 0 36 40320\npnote 0 0 80640 38 40320\n"
many = "".join(f"pnote 0 0 {i} 36 1\n" for i in range(int(sys.argv[2])))
sys.stdout.write(t.SCRIPT.replace(hits, many))
EOF
echo "$count pattern objects, script of $(wc -c < "$work/S.txt") bytes"

timed() {
  local what=$1
  shift
  /usr/bin/time -o "$work/time" -f "%e %U %M" "$@" > /dev/null
  read -r real user kb < "$work/time"
  printf '%-28s %6.2f s (user %.2f s, %d MB)\n' "$what" "$real" "$user" $((kb / 1024))
}
start=$(date +%s.%N)
timed "scoredump --script --save" "$build/scoredump" --script "$work/S.txt" --save "$work/S.tlv"
timed "korvalin-engine save" "$build/korvalin-engine" save "$work/S.tlv" "$work/S2.tlv" --plain
timed "korvalin-engine events" "$build/korvalin-engine" events "$work/S.tlv"
printf '%-28s %6.2f s (file %d MB)\n' "all three" "$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }')" \
  $(($(wc -c < "$work/S.tlv") / 1048576))
