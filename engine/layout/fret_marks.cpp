// How a fret is written on a fretted staff: numbers, French lute letters,
// dulcimer numbers counted in diatonic frets, shamisen signs, or the string
// names of a kountigui; and the width of a mark in its text style.
#include <cstdio>
#include <cstring>

#include "engine/layout/family_handlers.h"
#include "engine/layout/fretted_family.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/stems_and_offsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Diatonic step of each semitone above the tonic.
constexpr int32_t kSemitoneSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6};
// There is no j and no r among the lute's letters.
constexpr char kLuteLetters[] = "abcdefghiklmnopqstuvwxyz";
constexpr int32_t kLuteLetterCount = sizeof kLuteLetters - 1;
constexpr const char* kShamisenSigns[] = {"0", "1", "2",  "3",  "#",  "4",  "5",  "6", "7",
                                          "8", "9", "b", "10", "11", "12", "13", "1#"};
constexpr int32_t kShamisenSignCount = sizeof kShamisenSigns / sizeof kShamisenSigns[0];
constexpr const char* kKountiguiNames[] = {"0", "1", "2", "3", "4", "4+"};
constexpr int32_t kKountiguiNameCount = sizeof kKountiguiNames / sizeof kKountiguiNames[0];
constexpr int32_t kHighestFret = 100;

void Unknown(char text[kFretMarkSize]) { std::snprintf(text, kFretMarkSize, "?"); }

int32_t FloorDiv(int32_t a, int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int32_t FloorMod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

int32_t SemitoneStep(int32_t semitone) { return kSemitoneSteps[FloorMod(semitone, 12)]; }

int32_t DiatonicToChromatic(int32_t n) {
  const int32_t step = FloorMod(n, 7);
  for (int32_t i = 0; i < 12; ++i)
    if (kSemitoneSteps[i] == step) return i + 12 * FloorDiv(n, 7);
  return 12 * FloorDiv(n, 7);
}

void FormatBaroqueFret(int16_t fret, int16_t string, char text[kFretMarkSize]) {
  if (fret < 0 || fret >= kLuteLetterCount) return Unknown(text);
  const char letter = kLuteLetters[fret];
  if (string >= 10) {
    if (fret == 0)
      std::snprintf(text, kFretMarkSize, "%d", string - 6);
    else
      std::snprintf(text, kFretMarkSize, "%d%c", string - 6, letter);
  } else if (string >= 7) {
    static constexpr const char* kSlashes[] = {"/", "//", "///"};
    std::snprintf(text, kFretMarkSize, "%s%c", kSlashes[string - 7], letter);
  } else {
    std::snprintf(text, kFretMarkSize, "%c", letter);
  }
}

void FormatDulcimerFret(Portee staff, int16_t fret, char text[kFretMarkSize]) {
  const FamilyRecord* f = GetPorteeFamilyHandlers(staff);
  const int32_t capo = f ? f->capo : 0;
  const int32_t p = fret + DiatonicToChromatic(capo);
  const int32_t semitone = FloorMod(p, 12);
  const int32_t n = SemitoneStep(semitone) + 7 * FloorDiv(p, 12) - capo;
  const bool between = semitone > 0 && SemitoneStep(semitone) == SemitoneStep(semitone - 1);
  std::snprintf(text, kFretMarkSize, "%d%s", n, between ? "+" : "");
}

void FormatShamisenFret(int16_t fret, char text[kFretMarkSize]) {
  if (fret < 0) return Unknown(text);
  if (fret < kShamisenSignCount)
    std::snprintf(text, kFretMarkSize, "%s", kShamisenSigns[fret]);
  else
    std::snprintf(text, kFretMarkSize, "%d", fret - 3);
}

void FormatKountiguiString(int16_t string, char text[kFretMarkSize]) {
  if (string < 0 || string >= kKountiguiNameCount) return Unknown(text);
  std::snprintf(text, kFretMarkSize, "%s", kKountiguiNames[string]);
}

void FormatFretByMode(Portee staff, char text[kFretMarkSize], int16_t fret, int16_t string) {
  const FamilyRecord* f = GetPorteeFamilyHandlers(staff);
  switch (f ? f->displayMode : 0) {
    case kBaroqueMode:
      return FormatBaroqueFret(fret, string, text);
    case kDulcimerMode:
      return FormatDulcimerFret(staff, fret, text);
    case kShamisenMode:
      return FormatShamisenFret(fret, text);
    case kKountiguiMode:
      return FormatKountiguiString(string, text);
    default:
      std::snprintf(text, kFretMarkSize, "%d", fret);
  }
}

void FormatFretMark(Portee staff, const PorteeObjet* object, char text[kFretMarkSize]) {
  const int16_t fret = static_cast<int8_t>(object->display[objet_display::kFret]);
  const int16_t string = static_cast<int8_t>(object->display[objet_display::kString]);
  char mark[kFretMarkSize];
  if (fret < 0 || fret > kHighestFret)
    Unknown(mark);
  else
    FormatFretByMode(staff, mark, fret, string);
  if (IsHarmonicObjet(staff, object))
    std::snprintf(text, kFretMarkSize, "<%.16s>", mark);
  else
    std::snprintf(text, kFretMarkSize, "%s", mark);
}

int16_t GetFretMarkWidth(Portee staff, const PorteeObjet* object) {
  const FamilyRecord* f = GetPorteeFamilyHandlers(staff);
  if (!f) return 0;
  const FontSpec style = f->fonts[0];
  MeasuringPort measuring;
  SetPorteeForeColor(staff, style.color);
  TextFont(style.font);
  TextSize(style.size);
  TextFace(style.style);
  char text[kFretMarkSize];
  FormatFretMark(staff, object, text);
  return TextWidth(text, 0, static_cast<int32_t>(std::strlen(text)), false);
}
