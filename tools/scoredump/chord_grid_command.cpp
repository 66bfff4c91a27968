// scoredump --chord-grid FILE [CELLS]: a score file opened as the program
// opens it, given a chord grid of one line per bar with CELLS automatic
// cells each (the bar's numerator when not given), analysed as playback
// analyses it, and listed as JSON: per bar its cells with their ticks, the
// chord's name, its root's pitch class (-1 for none) and the semitones of
// its other tones above the root.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/playback/player/grid_chord_recognition.h"
#include "engine/layout/chord_grid.h"
#include "engine/layout/grid_analysis.h"
#include "engine/model/score_model.h"
#include "tools/scoredump/commands.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: scoredump --chord-grid FILE [CELLS]   (CELLS: 1 to 16)\n");
  return 2;
}

int NumeratorCells(Partition score, int bar) {
  const Handle table = (*score)->barTables[0];
  const int count = std::min<int>((*score)->barTableCount, table ? MesureTableCount(table) : 0);
  const int numerator = count > 0 ? MesureTable(table)[std::min(bar, count - 1)].timeSignature.numerator : 4;
  return std::clamp(numerator, 1, kGridLineChords);
}

void PrintCell(const ChordShape& cell, int64_t start, int64_t end) {
  char name[kChordTextSize];
  FormatChordName(&cell, name);
  int tones[kChordTones];
  IntervalsToChord(&cell, tones, false);
  std::string intervals;
  for (int i = 1; i < kChordTones; ++i)
    if (tones[0] >= 0 && tones[i] >= 0) intervals += (intervals.empty() ? "" : ", ") + std::to_string(tones[i] - tones[0]);
  std::printf("{\"start\": %lld, \"end\": %lld, \"name\": %s, \"root\": %d, \"intervals\": [%s]}",
              static_cast<long long>(start), static_cast<long long>(end), JsonQuoted(name).c_str(),
              tones[0] >= 0 ? tones[0] % 12 : -1, intervals.c_str());
}

}  // namespace

int ChordGridCommand(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  int cells = 0;
  if (argc == 2) {
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (*argv[1] == 0 || *end != 0 || n < 1 || n > kGridLineChords) return Usage();
    cells = static_cast<int>(n);
  }
  InstallGridChordRecognisers();
  MusicDocument document{};
  if (!OpenDumpedScore(&document, argv[0])) return 1;
  Partition score = document.currentScore;
  if (!SetChordGridLineCount(score, (*score)->barsInUse)) {
    std::fprintf(stderr, "scoredump: no memory for the chord grid of %s\n", argv[0]);
    FreeMusicDocument(&document);
    return 1;
  }
  for (int b = 0; b < (*score)->gridLineCount; ++b) {
    GridLine& line = ChordGridLines(score)[b];
    for (int j = 0; j < kGridLineChords; ++j) line.chords[j].isText = 0;
    line.chordCount = static_cast<uint8_t>(cells > 0 ? cells : NumeratorCells(score, b));
  }
  (*score)->gridAnalysed = 0;
  AnalyseChordGrid(score);
  std::printf("{\"grid\": [");
  int64_t barStart = 0;
  for (int b = 0; b < (*score)->gridLineCount; ++b) {
    const GridLine& line = ChordGridLines(score)[b];
    const int64_t length = ChordGridBarLength(score, b);
    std::printf("%s\n  {\"bar\": %d, \"cells\": [", b ? "," : "", b);
    int64_t start = barStart;
    for (int j = 0; j < line.chordCount; ++j) {
      std::printf("%s\n    ", j ? "," : "");
      PrintCell(line.chords[j], start, start + length / line.chordCount);
      start += length / line.chordCount;
    }
    std::printf("]}");
    barStart += length;
  }
  std::printf("%s]}\n", (*score)->gridLineCount ? "\n" : "");
  FreeMusicDocument(&document);
  return 0;
}
