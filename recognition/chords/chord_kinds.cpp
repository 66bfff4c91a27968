// The kind of a parsed chord: the row of the kind table whose degrees it
// has, or the nearest row with the changes that lead from it to the chord.
#include <cstdlib>

#include "recognition/chords/chords.h"

namespace {

constexpr int32_t X = kDegreeAbsent;
// The third's values that stand for a suspension, not an alteration.
constexpr int32_t kThirdAsSecond = -2;
constexpr int32_t kThirdAsFourth = 1;

struct KindRow {
  int32_t kind;
  ChordDegrees values;
  const char* names;  // the spellings the text is scored against, "|" between
};

constexpr KindRow kKinds[] = {
    {kChordOther, {X, X, X, X, X, X, X}, "alt|Alt"},
    {kChordMajor, {0, 0, X, X, X, X, X}, "maj|Maj|M"},
    {kChordMinor, {-1, 0, X, X, X, X, X}, "m|min|mi|Min"},
    {kChordSuspendedSecond, {-2, 0, X, X, X, X, X}, "sus2|Sus2"},
    {kChordSuspendedFourth, {1, 0, X, X, X, X, X}, "sus4|Sus4|sus"},
    {kChordDiminished, {-1, -1, X, X, X, X, X}, "dim|Dim"},
    {kChordAugmented, {0, 1, X, X, X, X, X}, "Aug|aug|+5|#5"},
    {kChordMajorSixth, {0, 0, 0, X, X, X, X}, "6"},
    {kChordDiminishedSeventh, {-1, -1, X, -2, X, X, X}, "dim7|Dim7|\xC2\xBA" "7|\xC2\xB0" "7"},
    {kChordHalfDiminished, {-1, -1, X, -1, X, X, X}, "m7-5|m7b5"},
    {kChordDominant, {0, 0, X, -1, X, X, X}, "7"},
    {kChordAugmentedSeventh, {0, 1, X, -1, X, X, X}, "Aug7|aug7"},
    {kChordMinorNinth, {-1, 0, X, -1, 0, X, X}, "m9"},
    {kChordDominantNinth, {0, 0, X, -1, 0, X, X}, "9"},
    {kChordDominantEleventh, {0, 0, X, -1, 0, 0, X}, "11"},
    {kChordDominantThirteenth, {0, 0, X, -1, 0, 0, 0}, "13"},
    {kChordMinorSeventh, {-1, 0, X, -1, X, X, X}, "m7|min7"},
    {kChordMajorSeventh, {0, 0, X, 0, X, X, X}, "M7|Maj7|maj7"},
    {kChordMajorMinor, {-1, 0, X, 0, X, X, X}, "mMaj7|mM7"},
    {kChordMinorSixth, {-1, 0, 0, X, X, X, X}, "m6|min6|Min6"},
    {kChordMajorNinth, {0, 0, X, 0, 0, X, X}, "Maj9|maj9|M9"},
    {kChordMajorEleventh, {0, 0, X, 0, 0, 0, X}, "Maj11|maj11|M11"},
    {kChordMinorEleventh, {-1, 0, X, -1, 0, 0, X}, "m11|min11|Min11"},
    {kChordMajorThirteenth, {0, 0, X, 0, 0, 0, 0}, "Maj13|maj13|M13"},
    {kChordMinorThirteenth, {-1, 0, X, -1, 0, 0, 0}, "m13|min13|Min13"},
    {kChordPower, {X, 0, X, X, X, X, X}, "5"},
};

// Ties between rows that agree on as many degrees go to the row agreeing
// on the lower degrees.
constexpr double kDegreeWeights[kChordDegreeCount] = {0.32, 0.16, 0.08, 0.04, 0.02, 0.01, 0.005};

double RowScore(const KindRow& row, const ChordDegrees& degrees, std::string_view kindText) {
  double score = NameScore(row.names, kindText);
  for (int d = 0; d < kChordDegreeCount; ++d)
    if (row.values[d] == degrees[d]) score += 1000 + kDegreeWeights[d];
  return score;
}

void WriteSlot(ChordSymbol* chord, int* slot, int16_t degree, int32_t type, int32_t alter) {
  if (*slot >= 8) return;
  DegreeChange& change = chord->degrees[(*slot)++];
  change.degreeValue = degree;
  change.degreeType = type;
  change.degreeAlter = static_cast<int16_t>(alter);
}

// The degree taken out, and the neighbour that sounds the chord's note:
// above a whole tone up the degree itself, otherwise the degree below.
void SubtractWithNeighbour(ChordSymbol* chord, int* slot, int16_t degree, int32_t d, bool keepSmall) {
  WriteSlot(chord, slot, degree, kDegreeSubtract, 0);
  if (d > 2)
    WriteSlot(chord, slot, degree, kDegreeAdd, d - 2);
  else if (keepSmall && d > -2 && d < 2)
    WriteSlot(chord, slot, static_cast<int16_t>(degree - 1), kDegreeAdd, d);
  else
    WriteSlot(chord, slot, static_cast<int16_t>(degree - 1), kDegreeAdd, d + 2);
}

}  // namespace

int NameScore(std::string_view names, std::string_view kindText) {
  int best = 0;
  while (!names.empty()) {
    const size_t bar = names.find('|');
    const std::string_view name = names.substr(0, bar);
    names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
    if (name.empty()) continue;
    const int length = static_cast<int>(name.size());
    int score = 0;
    if (kindText.substr(0, name.size()) == name)
      score = 100 * length;
    else if (kindText.find(name) != std::string_view::npos)
      score = length;
    if (score > best) best = score;
  }
  return best;
}

void AddDegree(ChordSymbol* chord, int* slot, int16_t degree, int32_t chordValue, int32_t rowValue) {
  if (chordValue == rowValue) return;
  const int32_t d = chordValue - (degree == 7 ? -1 : 0);
  if (rowValue == kDegreeAbsent) {
    if (std::abs(d) < 2)
      WriteSlot(chord, slot, degree, kDegreeAdd, d);
    else
      SubtractWithNeighbour(chord, slot, degree, d, false);
  } else if (chordValue == kDegreeAbsent) {
    WriteSlot(chord, slot, degree, kDegreeSubtract, 0);
  } else {
    const int32_t e = chordValue - rowValue;
    if (std::abs(e) < 2)
      WriteSlot(chord, slot, degree, kDegreeAlter, e);
    else
      SubtractWithNeighbour(chord, slot, degree, d, true);
  }
}

void ClassifyChordKind(ChordSymbol* chord, const ChordDegrees& degrees) {
  for (DegreeChange& change : chord->degrees) change = {0, kDegreeEmpty, 0};
  if (chord->rootStep == kNoChordStep) {
    chord->chordKind = kChordNone;
    return;
  }
  for (const KindRow& row : kKinds)
    if (row.values == degrees) {
      chord->chordKind = row.kind;
      return;
    }
  const std::string_view kindText(chord->kindText);
  // A suspended chord has no third to alter: only the rows suspended the
  // same way can name it, else its fourth would be written as a raised third.
  const bool suspended = degrees[0] == kThirdAsSecond || degrees[0] == kThirdAsFourth;
  const KindRow* best = nullptr;
  double bestScore = 0;
  for (const KindRow& row : kKinds) {
    if (suspended && row.values[0] != degrees[0]) continue;
    const double score = RowScore(row, degrees, kindText);
    if (!best || score > bestScore) {
      best = &row;
      bestScore = score;
    }
  }
  chord->chordKind = best->kind;
  if (best->kind == kChordOther) return;
  int slot = 0;
  for (int d = 0; d < kChordDegreeCount; ++d)
    AddDegree(chord, &slot, kChordDegreeNumbers[d], degrees[d], best->values[d]);
}
