// Clef arithmetic shared by the passes that turn staff positions into
// pitches.
#include "recognition/records/clef_pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pdfcapture/identification/symbol_codes.h"

namespace {

constexpr int32_t kSemitoneOfStep[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int32_t kStepOfSemitone[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

constexpr int32_t kCodeClefG = 38;
constexpr int32_t kCodeClefF = 63;
constexpr int32_t kCodeClefC = 66;
constexpr int32_t kCodeClefG8va = 1024;
constexpr int32_t kCodeClefG8vb = 1025;
constexpr int32_t kCodeClefF8va = 1026;
constexpr int32_t kCodeClefF8vb = 1027;
constexpr int32_t kCodeClefFNoDot = 1028;

int32_t FloorDivide(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void GetClefBottomLine(const ClefRecord* clef, int32_t* octave, int32_t* step) {
  const int32_t kind = clef ? clef->clefKind : kClefG;
  if (kind == kClefF) {
    *octave = 3;
    *step = 4;
  } else if (kind == kClefC) {
    *octave = 4;
    *step = 3;
  } else {
    *octave = 5;
    *step = 2;
  }
  if (!clef) return;
  *octave += clef->offsetOctave;
  *step -= 2 * clef->offsetLigne + clef->offsetStep;
}

int32_t GetClefBottomLinePitch(const ClefRecord* clef) {
  int32_t octave = 0, step = 0;
  GetClefBottomLine(clef, &octave, &step);
  const int32_t carry = FloorDivide(step, 7);
  return kSemitoneOfStep[step - 7 * carry] + 12 * (octave + carry);
}

int32_t StepOfSemitone(int32_t semitone) { return kStepOfSemitone[((semitone % 12) + 12) % 12]; }

RecSymbol* FindLeadingClef(Handle symbols) {
  const long count = CountSymbols(symbols);
  for (long i = 0; i < count; ++i) {
    RecSymbol* symbol = SymbolAt(symbols, i);
    if (symbol->kind == kSymbolNote || symbol->kind == kSymbolRest) return nullptr;
    if (symbol->kind == kSymbolClef) return symbol;
  }
  return nullptr;
}

void GetPitchStepOctave(const ClefRecord* clef, int32_t position, int32_t* step, int32_t* octave, int32_t baseOctave) {
  const int32_t c = GetClefBottomLinePitch(clef);
  const int32_t d = std::max(0, FloorDivide(c, 12) * 7 + StepOfSemitone(c) - position);
  *step = d % 7;
  *octave = baseOctave + d / 7;
}

int32_t PitchFromPosition(int32_t position, int32_t alteration) {
  const int32_t s = 2 - position;
  const int32_t carry = FloorDivide(s, 7);
  return 12 * (5 + carry) + kSemitoneOfStep[s - 7 * carry] + alteration;
}

namespace {

// The alterations of the usual order of the key's counts, per step.
void UsualKeySteps(const KeyRecord& key, int16_t state[7]) {
  std::fill(state, state + 7, int16_t{0});
  for (int n = 0, step = 3; n < std::min<int>(key.keySharps, 7); ++n, step = (step + 4) % 7) state[step] = 1;
  // A signature of flats and sharps together (as in the Phrygian-dominant
  // keys) keeps both: its flats are read in their usual order too, on the
  // steps its sharps left.
  for (int n = 0, step = 6; n < std::min<int>(key.keyFlats, 7); ++n, step = (step + 3) % 7)
    if (state[step] == 0) state[step] = -1;
}

}  // namespace

void InitKeyState(const KeyRecord& key, int16_t state[kKeyStateSize]) {
  constexpr int kFilledOctaves = 12;
  std::fill(state, state + 7 * kFilledOctaves, int16_t{0});
  if (!key.keyPresent) return;
  const int printed = std::clamp<int>(key.keyStepCount, 0, 7);
  if (printed > 0) {
    for (int n = 0; n < printed; ++n)
      if (key.keySteps[n] >= 0 && key.keySteps[n] < 7) state[key.keySteps[n]] = key.keyStepAlters[n];
  } else {
    UsualKeySteps(key, state);
  }
  for (int octave = 1; octave < kFilledOctaves; ++octave) std::copy(state, state + 7, state + 7 * octave);
}

void SetKeySteps(KeyRecord* key, const int8_t* steps, const int8_t* alters, int count) {
  key->keyStepCount = 0;
  if (count <= 0 || count > 7) return;
  int16_t usual[7], printed[7] = {};
  UsualKeySteps(*key, usual);
  for (int n = 0; n < count; ++n) {
    if (steps[n] < 0 || steps[n] >= 7 || printed[steps[n]] != 0 || (alters[n] != 1 && alters[n] != -1)) return;
    printed[steps[n]] = alters[n];
  }
  // Every glyph read the same number of steps off is the usual key placed
  // a little high or low, not another key.
  for (int shift = 0; shift < 7; ++shift) {
    bool same = true;
    for (int step = 0; step < 7 && same; ++step) same = printed[(step + shift) % 7] == usual[step];
    if (same) return;
  }
  std::copy(steps, steps + count, key->keySteps);
  std::copy(alters, alters + count, key->keyStepAlters);
  key->keyStepCount = static_cast<int8_t>(count);
}

float StaffPosition(const RecStaff& staff, float y) {
  const int lines = std::clamp<int>(staff.lineCount, 1, kMaxStaffLines);
  const float gap = staff.interline > 0 ? staff.interline : 1;
  // Line centres when detection measured them, else even steps from the top.
  const bool measured = staff.lineY[lines - 1] != 0;
  auto lineY = [&](int n) { return measured ? staff.lineY[n] : staff.top + n * gap; };
  const float first = lineY(0), last = lineY(lines - 1);
  if (std::isnan(y)) return y;
  // Above the staff the top line counts 2(1 - n): -8 on five lines, 0 on one.
  if (y < first) return 2 * (y - first) / gap + 2.0f * (1 - lines);
  if (y > last) return 2 * (y - last) / gap;
  int nearest = 0;
  for (int n = 1; n < lines; ++n)
    if (std::fabs(y - lineY(n)) < std::fabs(y - lineY(nearest))) nearest = n;
  float position = 2.0f * (nearest - lines + 1);
  const float off = y - lineY(nearest);
  if (lines > 1) {
    const float below = nearest + 1 < lines ? lineY(nearest + 1) - lineY(nearest) : lineY(nearest) - lineY(nearest - 1);
    const float above = nearest > 0 ? lineY(nearest) - lineY(nearest - 1) : lineY(1) - lineY(0);
    if (off > 0 && off >= below / 4) position += 1;
    if (off < 0 && -off >= above / 4) position -= 1;
  }
  return position;
}

bool SetClefFromGlyph(int32_t* glyphCode, const RecStaff& staff, float y, ClefRecord* clef, float anchor) {
  struct ClefGlyph {
    int32_t code;
    int32_t kind;
    int8_t octave;
  };
  static constexpr ClefGlyph kClefGlyphs[] = {
      {kCodeClefG, kClefG, 0},         {kCodeClefF, kClefF, 0},        {kCodeClefFNoDot, kClefF, 0},
      {kCodeClefC, kClefC, 0},         {kCodeClefG8va, kClefG, 1},     {kCodeClefG8vb, kClefG, -1},
      {kCodeClefF8va, kClefF, 1},      {kCodeClefF8vb, kClefF, -1},    {kUnknownSymbolCode, kClefUnknown, 0},
  };
  const ClefGlyph* found = nullptr;
  for (const ClefGlyph& g : kClefGlyphs)
    if (g.code == *glyphCode) found = &g;
  if (!found) return false;
  const float homeLine = found->kind == kClefG ? 1 : found->kind == kClefF ? 3 : found->kind == kClefC ? 2 : 0;
  const float f = StaffPosition(staff, y);
  if (!std::isfinite(f) || !std::isfinite(anchor)) return false;
  const float raw = std::floor(-(0.5f * f - 0.01f * homeLine * anchor + homeLine) + 0.5f);
  const int32_t line = found->octave != 0 ? 0 : static_cast<int32_t>(std::clamp(raw, -1000.0f, 1000.0f));
  if (found->kind == kClefUnknown && std::abs(line) > 3) return false;
  if (*glyphCode == kCodeClefFNoDot) *glyphCode = kCodeClefF;
  clef->clefKind = found->kind;
  clef->offsetOctave = found->octave;
  clef->offsetLigne = static_cast<int8_t>(std::clamp(line, -128, 127));
  clef->clefAnchor = static_cast<uint8_t>(std::clamp(anchor, 0.0f, 255.0f));
  // A staff of four lines set about its middle puts every clef's home in a
  // space, a step under the line counted: its bottom line is a step higher
  // than the clef's own line tells (F4 under a G clef, not E4).
  clef->offsetStep = 0;
  if (found->octave == 0 && found->kind != kClefUnknown && staff.lineCount == 4) {
    const float steps = std::round(-(f - 0.02f * homeLine * anchor + 2 * homeLine));
    if (std::fabs(steps - 2.0f * raw) == 1) clef->offsetStep = -1;
  }
  return true;
}

void ClefAnchorFromBox(int32_t glyphCode, const FloatRect& box, float* y, float* anchor) {
  // Where the clef's own line crosses its box, from the top: a C clef is
  // symmetric about it, a G clef's curl and an F clef's head sit there.
  // The shares hold for a clef drawn smaller before a bar line too.
  struct ClefLineShare {
    int32_t code;
    float share;
  };
  static constexpr ClefLineShare kShares[] = {
      {kCodeClefG, 0.63f}, {kCodeClefF, 0.34f}, {kCodeClefFNoDot, 0.34f}, {kCodeClefC, 0.5f}};
  for (const ClefLineShare& s : kShares) {
    if (s.code != glyphCode) continue;
    *y = box.top + s.share * (box.bottom - box.top);
    *anchor = 0;
  }
}

RecSymbol* FindClefAtX(Handle symbols, float x) {
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (s->kind == kSymbolClef && s->boxLeft <= x && x <= s->boxRight) return s;
  }
  return nullptr;
}

RecSymbol* FindTimeSignature(Handle symbols) {
  for (long i = 0; i < CountSymbols(symbols); ++i)
    if (SymbolAt(symbols, i)->kind == kSymbolTimeSignature) return SymbolAt(symbols, i);
  return nullptr;
}

RecSymbol* FindLeadingTimeSignature(Handle symbols) {
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (s->kind == kSymbolNote || s->kind == kSymbolRest) return nullptr;
    if (s->kind == kSymbolTimeSignature) return s;
  }
  return nullptr;
}
