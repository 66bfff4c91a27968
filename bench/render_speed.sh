#!/usr/bin/env bash
# How fast a score renders to an audio file, on one core, beside FluidSynth
# rendering the same score's MIDI file with the SoundFont the general-MIDI
# bank was made from. The scores: a generated, seeded 300-s score of 16
# general-MIDI parts (bench/render_speed_score.py) and the longest
# MusicXML files of the shared corpus when it is there. Each is rendered by
# "korvalin-engine save x.xml x.wav" and, after "korvalin-engine save x.xml
# x.mid", by "fluidsynth -F out.wav -r 44100 -ni bank.sf2 x.mid"; both
# timed whole (start-up and bank loading included) under "taskset -c 0".
# Speeds are seconds of audio per second of work over all the scores; the
# last line reads "realtime korvalin X fluidsynth Y ratio Z".
#   bench/render_speed.sh (BUILD_DIR=build, CORPUS=../shared/corpus beside
#   the main clone,
#   LONGEST=3, SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
# The shared folder sits beside the main clone, also seen from a worktree.
main=$(cd "$(git -C "$top" rev-parse --git-common-dir 2>/dev/null || echo "$top/.git")/.." && pwd)
corpus=${CORPUS:-$main/../shared/corpus}
longest=${LONGEST:-3}
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
for tool in taskset fluidsynth python3; do
  command -v "$tool" >/dev/null || { echo "render_speed.sh: $tool is needed" >&2; exit 2; }
done
[ -f "$soundfont" ] || { echo "render_speed.sh: the SoundFont $soundfont is missing (timgm6mb-soundfont)" >&2; exit 2; }

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DKORVALIN_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target korvalin_data korvalin-engine >/dev/null
engine=$build/korvalin-engine
[ -f "$build/ZAZevud/GMKGHBASE.RSR" ] || { echo "render_speed.sh: the general-MIDI bank was not made" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
python3 "$top/bench/render_speed_score.py" "$work/generated.xml"
scores=("$work/generated.xml")
if [ -d "$corpus/import/musicxml" ]; then
  while IFS= read -r file; do scores+=("$file"); done < <(ls -S "$corpus"/import/musicxml/*.xml | head -n "$longest")
fi

now() { date +%s.%N; }
# Seconds the command took on core 0, its output thrown away.
timed() {
  local start
  start=$(now)
  HOME=$work/home taskset -c 0 "$@" >/dev/null 2>&1 || { echo "render_speed.sh: failed: $*" >&2; exit 1; }
  awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.3f", a - b }'
}
# Seconds of audio in a WAV file.
seconds() {
  python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print("%.3f" % (w.getnframes() / w.getframerate()))' "$1"
}

audio=0 ours=0 theirs=0
for score in "${scores[@]}"; do
  name=$(basename "$score" .xml)
  ours_time=$(timed env -u XDG_CONFIG_HOME "$engine" save "$score" "$work/$name.wav")
  length=$(seconds "$work/$name.wav")
  HOME=$work/home "$engine" save "$score" "$work/$name.mid" >/dev/null 2>&1
  theirs_time=$(timed fluidsynth -F "$work/$name.fluid.wav" -r 44100 -ni "$soundfont" "$work/$name.mid")
  printf '%-24s %8.1f s of audio  korvalin %7.2f s  fluidsynth %7.2f s\n' "$name" "$length" "$ours_time" "$theirs_time"
  audio=$(awk -v a="$audio" -v b="$length" 'BEGIN { print a + b }')
  ours=$(awk -v a="$ours" -v b="$ours_time" 'BEGIN { print a + b }')
  theirs=$(awk -v a="$theirs" -v b="$theirs_time" 'BEGIN { print a + b }')
  rm -f "$work/$name.wav" "$work/$name.fluid.wav"
done
awk -v a="$audio" -v o="$ours" -v t="$theirs" \
  'BEGIN { printf "realtime korvalin %.1f fluidsynth %.1f ratio %.2f\n", a / o, a / t, t / o }'
