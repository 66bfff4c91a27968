// scoredump --chord TEXT: the chord symbol the engine reads from a text, the
// name it writes back, and the five pitches of its tones.
#include <cstdio>
#include <string>

#include "engine/model/score_model.h"
#include "tools/scoredump/commands.h"

int ChordCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "scoredump --chord takes one TEXT\n");
    return 2;
  }
  ChordShape chord;
  bool parsed = ParseChordName(argv[0], &chord);
  char name[kChordTextSize];
  FormatChordName(&chord, name);
  int tones[kChordTones];
  IntervalsToChord(&chord, tones, false);
  std::printf("{\n  \"parsed\": %s,\n  \"chord\": {\"text\": %s, \"neckId\": %d, \"root\": %d, \"accidental\": %d, "
              "\"third\": %d, \"seventh\": %d, \"fifth\": %d, \"ninth\": %d, \"isText\": %d, \"octave\": %d, "
              "\"bass\": %d},\n  \"name\": %s,\n  \"tones\": [%d, %d, %d, %d, %d]\n}\n",
              parsed ? "true" : "false", JsonQuoted(chord.text).c_str(), chord.neckId, chord.root, chord.accidental,
              chord.third, chord.seventh, chord.fifth, chord.ninth, chord.isText, chord.octave, chord.bass,
              JsonQuoted(name).c_str(), tones[0], tones[1], tones[2], tones[3], tones[4]);
  return 0;
}
