// The built-in harmonica models and the notes of a staff's harmonica: each
// hole's two notes, the bends between them, the over-notes, and the notes
// with the button or on the valves.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/layout/family_handlers.h"
#include "engine/layout/harmonica_family.h"

namespace {

constexpr int kMaxBends = 6;
constexpr int kFirstOverRow = 14;   // first-row notes + 1
constexpr int kSecondOverRow = 15;  // second-row notes + 1

using Row = std::array<uint8_t, kMaxHarmonicaHoles>;

struct BuiltInModel {
  int32_t id;
  const char* french;
  const char* english;
  int16_t key;
  int16_t holes;
  int16_t chromatic;
  uint8_t bends;
  uint8_t valved;
  int16_t split;
  Row first;
  Row second;
  Row firstButton;
  Row secondButton;
  std::array<Row, kHarmonicaValveRows> valves;
};

constexpr Row kRichterBlow = {60, 64, 67, 72, 76, 79, 84, 88, 91, 96};
constexpr Row kRichterDraw = {62, 67, 71, 74, 77, 81, 83, 86, 89, 93};
constexpr Row kMinorBlow = {60, 63, 67, 72, 75, 79, 84, 87, 91, 96};
constexpr Row kNone = {};

// Searched in this order.
constexpr BuiltInModel kModels[] = {
    {0, "Diatonique Majeur", "Diatonic Major", 60, 10, 0, 1, 0, 0, kRichterBlow, kRichterDraw, kNone, kNone, {}},
    {3, "Diatonique Mineur", "Natural Minor Diatonic", 60, 10, 0, 1, 0, 0, kMinorBlow,
     {62, 67, 70, 74, 77, 81, 82, 86, 89, 93}, kNone, kNone, {}},
    {4, "Harmonique Mineur", "Harmonic Minor", 60, 10, 0, 1, 0, 0, kMinorBlow,
     {62, 67, 71, 74, 77, 80, 83, 86, 89, 92}, kNone, kNone, {}},
    {2, "Melody Maker", "Melody Maker", 60, 10, 0, 1, 0, 0, {60, 64, 69, 72, 76, 79, 84, 88, 91, 96},
     {62, 67, 71, 74, 78, 81, 83, 86, 90, 93}, kNone, kNone, {}},
    {1, "Chromatique", "Chromatic", 60, 12, 1, 0, 0, 0, {60, 64, 67, 72, 72, 76, 79, 84, 84, 88, 91, 96},
     {62, 65, 69, 71, 74, 77, 81, 83, 86, 89, 93, 95}, {61, 65, 68, 73, 73, 77, 80, 85, 85, 89, 92, 97},
     {63, 66, 70, 72, 75, 78, 82, 84, 87, 90, 94, 98}, {}},
    {5, "Chromatique 16 trous", "Chromatic 16 holes", 48, 16, 1, 0, 0, 5,
     {48, 52, 55, 60, 60, 64, 67, 72, 72, 76, 79, 84, 84, 88, 91, 96},
     {50, 53, 57, 59, 62, 65, 69, 71, 74, 77, 81, 83, 86, 89, 93, 95},
     {49, 53, 56, 61, 61, 65, 68, 73, 73, 77, 80, 85, 85, 89, 92, 97},
     {51, 54, 58, 60, 63, 66, 70, 72, 75, 78, 82, 84, 87, 90, 94, 98}, {}},
    {6, "Diatonique Lydien", "Diatonic Country", 60, 10, 0, 0, 0, 0, kRichterBlow,
     {62, 67, 71, 74, 78, 81, 83, 86, 89, 93}, kNone, kNone, {}},
    {7, "Accordage Richter (valve)", "Richter tuned (valved)", 60, 10, 0, 0, 1, 0, kRichterBlow, kRichterDraw, kNone,
     kNone,
     {Row{61, 66, 70, 73, 0, 80, 82, 85, 0, 92}, Row{71, 63, 0, 0, 75, 78, 0, 87, 90, 94}, Row{0, 65, 69},
      Row{}, Row{0, 0, 68}}},
    {8, "Valve SUB30 Ultrabend", "Valved SUB30 Ultrabend", 60, 10, 0, 0, 1, 0, kRichterBlow, kRichterDraw, kNone,
     kNone,
     {Row{61, 65, 68, 73, 0, 80, 94, 85, 88, 92}, Row{71, 63, 66, 83, 75, 78, 0, 87, 90, 95}, Row{0, 66, 69},
      Row{0, 0, 0, 0, 0, 0, 0, 0, 0, 94}, Row{0, 0, 70}}},
};

HarmonicaModel ModelRecord(const BuiltInModel& m) {
  HarmonicaModel r{};
  r.id = m.id;
  r.key = r.key2 = m.key;
  std::strncpy(r.frenchName, m.french, sizeof r.frenchName - 1);
  std::strncpy(r.englishName, m.english, sizeof r.englishName - 1);
  r.holeCount = m.holes;
  r.chromatic = m.chromatic;
  r.bends = m.bends;
  r.primeSplit = m.split;
  r.valved = m.valved;
  std::copy(m.first.begin(), m.first.end(), r.firstRow);
  std::copy(m.second.begin(), m.second.end(), r.secondRow);
  std::copy(m.firstButton.begin(), m.firstButton.end(), r.firstButton);
  std::copy(m.secondButton.begin(), m.secondButton.end(), r.secondButton);
  for (int v = 0; v < kHarmonicaValveRows; ++v) std::copy(m.valves[v].begin(), m.valves[v].end(), r.valveRows[v]);
  return r;
}

// A note moved by delta; a note that leaves the MIDI range is none.
uint8_t Moved(uint8_t note, int32_t delta) {
  const int32_t p = note + delta;
  return p >= 1 && p <= 127 ? static_cast<uint8_t>(p) : 0;
}

void MoveIfPresent(uint8_t* row, int holes, int32_t delta) {
  for (int i = 0; i < holes; ++i)
    if (row[i] != 0) row[i] = Moved(row[i], delta);
}

int HoleCount(const HarmonicaModel& m) { return std::clamp<int>(m.holeCount, 0, kMaxHarmonicaHoles); }

uint8_t NoteAbove(int note) { return note >= 0 && note < 127 ? static_cast<uint8_t>(note + 1) : 0; }

}  // namespace

const HarmonicaModel* FindHarmonicaModel(int32_t id) {
  static const auto kRecords = [] {
    std::array<HarmonicaModel, std::size(kModels)> records{};
    for (size_t i = 0; i < std::size(kModels); ++i) records[i] = ModelRecord(kModels[i]);
    return records;
  }();
  for (const HarmonicaModel& m : kRecords)
    if (m.id == id) return &m;
  return nullptr;
}

const char* HarmonicaSettingsFault(const HarmonicaSettings& s) {
  if (s.model == -1) {
    if (s.own.holeCount < 0 || s.own.holeCount > kMaxHarmonicaHoles) return "its own description has more than 20 holes";
    return nullptr;
  }
  return FindHarmonicaModel(s.model) ? nullptr : "no built-in harmonica model has its id";
}

int GetFamilyInfo(int32_t model, Portee staff, HarmonicaModel* out) {
  const FamilyRecord* f = GetPorteeFamilyHandlers(staff);
  int result = 1;
  if (model == -1 && f) {
    *out = f->harmonica.own;
  } else if (const HarmonicaModel* m = FindHarmonicaModel(model)) {
    *out = *m;
    const int32_t delta = f ? f->harmonica.key - m->key : 0;
    if (delta != 0) {
      const int holes = HoleCount(*out);
      for (int i = 0; i < holes; ++i) {
        out->firstRow[i] = Moved(out->firstRow[i], delta);
        out->secondRow[i] = Moved(out->secondRow[i], delta);
      }
      MoveIfPresent(out->firstButton, holes, delta);
      MoveIfPresent(out->secondButton, holes, delta);
      for (uint8_t* row : out->valveRows) MoveIfPresent(row, holes, delta);
    }
  } else {
    *out = HarmonicaModel{};
    result = 0;
  }
  if (!out->valved && !out->chromatic) {
    out->bends = f ? f->harmonica.bends : 0;
    out->overNotes = f ? f->harmonica.overNotes : 0;
  }
  return result;
}

int GetHarmonicaNotes(int32_t model, Portee staff, HarmonicaNotes* out) {
  *out = HarmonicaNotes{};
  if (!GetFamilyInfo(model, staff, &out->model)) return 0;
  const HarmonicaModel& m = out->model;
  auto& rows = out->rows;
  for (int i = 0; i < HoleCount(m); ++i) {
    const int a = m.firstRow[i], b = m.secondRow[i];
    rows[0][i] = static_cast<uint8_t>(b);
    rows[1][i] = static_cast<uint8_t>(a);
    if (m.chromatic) {
      rows[2][i] = m.secondButton[i];
      rows[3][i] = m.firstButton[i];
    } else if (m.valved) {
      for (int v = 0; v < kHarmonicaValveRows; ++v) rows[2 + v][i] = m.valveRows[v][i];
    } else if (m.bends) {
      // Bends run down a semitone at a time from the higher note of the hole.
      const int high = std::max(a, b), low = std::min(a, b);
      const int firstRow = b < a ? 3 : 2;
      for (int k = 0; k < kMaxBends && high - 1 - k > low; ++k)
        rows[firstRow + 2 * k][i] = static_cast<uint8_t>(high - 1 - k);
    }
    if (m.overNotes) {
      if (b < a) rows[kFirstOverRow][i] = NoteAbove(a);
      if (a < b) rows[kSecondOverRow][i] = NoteAbove(b);
    }
  }
  return 1;
}

int FindHoleForNote(const HarmonicaNotes* notes, int row, int pitch, int preferred) {
  if (!notes || row < 0 || row >= kHarmonicaRows || pitch <= 0) return -1;
  int best = -1, bestDistance = 0;
  for (int i = 0; i < HoleCount(notes->model); ++i) {
    if (notes->rows[row][i] != pitch) continue;
    const int distance = std::abs(i - preferred);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
    if (distance == 0) break;
  }
  return best;
}

void HarmonicaPitchToHole(Portee staff, int16_t pitch, int8_t* row, int8_t* hole) {
  *row = -1;
  *hole = -1;
  const FamilyRecord* f = GetPorteeFamilyHandlers(staff);
  if (!f) return;
  HarmonicaNotes notes;
  if (!GetHarmonicaNotes(f->harmonica.model, staff, &notes)) return;
  for (int r = 0; r < kHarmonicaRows; ++r) {
    const int h = FindHoleForNote(&notes, r, pitch, 0);
    if (h < 0) continue;
    *row = static_cast<int8_t>(r);
    *hole = static_cast<int8_t>(h);
    return;
  }
}
