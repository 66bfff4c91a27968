// A measure's `attributes`: key, clef, time signature and transposition
// changes of a part, applied at the bar where they take effect.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_passes.h"

namespace {

// On failure `value` is left as it was, so a default set by the caller stands. Text after the
// number is ignored: "4x" reads as 4.
bool TextInt(const MusicXMLNode* element, int64_t* value) {
  if (!element || !element->text) return false;
  char* end = nullptr;
  const long long v = std::strtoll(element->text, &end, 10);
  if (end == element->text) return false;
  *value = v;
  return true;
}

int64_t ChildInt(const MusicXMLNode* element, const char* name, int64_t otherwise) {
  int64_t v = 0;
  return TextInt(FindXMLChild(element, name, 0), &v) ? v : otherwise;
}

bool TextIs(const MusicXMLNode* element, const char* text) {
  return element && element->text && strcasecmp(element->text, text) == 0;
}

// Tonic step (C 0 .. B 6) and accidental (1 sharp, 2 natural, 3 flat) of a
// key by its fifths, major then minor.
struct Tonic {
  uint8_t step, accidental;
};
// Both tables are indexed by fifths + 7, from seven flats to seven sharps. D major, 2 fifths, is
// entry 9, {1, 2}: step D, natural. C minor, -3 fifths, is entry 4 of the minor table, {0, 2}.
constexpr Tonic kMajorTonics[15] = {{0, 3}, {4, 3}, {1, 3}, {5, 3}, {2, 3}, {6, 3}, {3, 2}, {0, 2},
                                    {4, 2}, {1, 2}, {5, 2}, {2, 2}, {6, 2}, {3, 1}, {0, 1}};
constexpr Tonic kMinorTonics[15] = {{5, 3}, {2, 3}, {6, 3}, {3, 2}, {0, 2}, {4, 2}, {1, 2}, {5, 2},
                                    {2, 2}, {6, 2}, {3, 1}, {0, 1}, {4, 1}, {1, 1}, {5, 1}};

void ReadKey(const MusicXMLNode* element, KeySignature* key) {
  *key = KeySignature{};
  const int64_t cancel = ChildInt(element, "cancel", 0);
  const int64_t fifths = ChildInt(element, "fifths", 0);
  const bool minor = TextIs(FindXMLChild(element, "mode", 0), "minor");
  key->mode = minor ? 0 : 1;
  key->cancelStyle = cancel != 0 ? 1 : 2;  // 2 as the preset keys carry
  Tonic tonic{0, 2};
  // Fifths outside -7 to 7 would index past the tables, so such a key keeps the tonic C natural.
  if (fifths >= -7 && fifths <= 7) tonic = (minor ? kMinorTonics : kMajorTonics)[fifths + 7];
  key->tonicStep = tonic.step;
  key->tonicAccidental = tonic.accidental;
  // Comes before the explicit steps are read, since those are written over the accidentals it
  // builds.
  BuildKeyAccidentals(key);
  // Explicit steps override the built ones.
  static constexpr int kLetterStep[7] = {5, 6, 0, 1, 2, 3, 4};  // A..G
  int step = -1;
  uint8_t code = 0;
  // Runs one turn past the last child, with a null child, to store the last step. A step is
  // written when the next one begins, because its `key-alter` follows it: for B, -1, E, -1 the
  // code 3 for B is stored on reaching E, and that for E on the extra turn.
  for (int32_t i = 0; i <= element->childCount; ++i) {
    const MusicXMLNode* child = i < element->childCount ? element->children[i] : nullptr;
    const bool newStep = child && std::strcmp(child->name, "key-step") == 0;
    if ((newStep || !child) && step >= 0) key->accidentals[step] = code;
    if (!child) break;
    if (newStep) {
      const int letter = child->text ? std::toupper(static_cast<unsigned char>(child->text[0])) : 0;
      // A text that does not begin with a letter from A to G gives -1, so neither it nor the
      // alteration after it is stored.
      step = letter >= 'A' && letter <= 'G' ? kLetterStep[letter - 'A'] : -1;
      code = 0;
    } else if (std::strcmp(child->name, "key-alter") == 0 && step >= 0) {
      int64_t alter = 0;
      if (!TextInt(child, &alter)) continue;
      static constexpr uint8_t kCodes[5] = {5, 3, 0, 1, 4};  // -2 .. 2
      // An alteration beyond a double flat or double sharp leaves the code at 0, as does a step
      // without `key-alter`.
      if (alter >= -2 && alter <= 2) code = kCodes[alter + 2];
    }
  }
}

bool ReadClef(const MusicXMLNode* element, bool insideBar, ClefSpec* clef, int32_t* staffIndex) {
  const MusicXMLNode* sign = FindXMLChild(element, "sign", 0);
  // Without a sign neither output is written, and ReadAttributes applies no clef.
  if (!sign || !sign->text) return false;
  const int32_t number = GetXMLAttrInt(element, "number");
  *staffIndex = number == kXMLMissingInt ? 0 : number - 1;
  *clef = ClefSpec{};
  clef->kind = kClefG;
  int standard = 0;
  if (TextIs(sign, "G")) standard = 2;
  else if (TextIs(sign, "F")) clef->kind = kClefF, standard = 4;
  else if (TextIs(sign, "C")) clef->kind = kClefC, standard = 3;
  int64_t v = 0;
  if (standard && TextInt(FindXMLChild(element, "line", 0), &v))
    clef->line = static_cast<int8_t>(std::clamp<int64_t>(v - standard, -8, 8));
  if (TextInt(FindXMLChild(element, "clef-octave-change", 0), &v))
    clef->octave = static_cast<int8_t>(std::clamp<int64_t>(v, -4, 4));
  clef->size = insideBar ? 75 : 100;
  // Computed last, from a clef whose kind, line and octave are already set.
  clef->referencePitch = static_cast<uint8_t>(std::clamp(GetClefReferencePitch(clef), 0, 127));
  return true;
}

}  // namespace

// WalkMeasure calls this for the measure's length and ReadAttributes for the signature shown, so a
// change here affects both the ticks and the notation.
void ReadTimeSignature(const MusicXMLNode* time, TimeSignature* sig) {
  std::memset(sig, 0, sizeof *sig);
  const char* symbol = GetXMLAttr(time, "symbol");
  int64_t first = 0, second = 0, beatType = 0;
  bool singleNumber = false;
  if (symbol && (strcasecmp(symbol, "common") == 0 || strcasecmp(symbol, "cut") == 0)) {
    // The second letter tells "common" from "cut": 4/4 for the first, 2/2 for the second. The
    // `beats` and `beat-type` children are not read in this case.
    first = symbol[1] == 'o' || symbol[1] == 'O' ? 4 : 2;
    beatType = first;
    sig->symbolForm = 1;
  } else {
    singleNumber = symbol && std::strcmp(symbol, "single-number") == 0;
    bool haveBeats = false, haveType = false;
    for (int32_t i = 0; i < time->childCount; ++i) {
      const MusicXMLNode* child = time->children[i];
      if (!child->text) continue;
      if (std::strcmp(child->name, "beats") == 0) {
        if (!haveBeats) {
          long a = 0, b = 0;
          if (std::strchr(child->text, '+')) {
            // "3+2" gives 3 and 2, so the bar counts 5 beats while both numbers are kept for
            // display. A third term is not read.
            std::sscanf(child->text, "%ld+%ld", &a, &b);
            first = a;
            second = b;
          } else {
            first = std::strtol(child->text, nullptr, 10);
          }
          haveBeats = true;
        } else {
          // A second `beats` element fills the second number too, and a further one replaces it;
          // for `beat-type` the first one counts.
          second = std::strtol(child->text, nullptr, 10);
        }
      } else if (std::strcmp(child->name, "beat-type") == 0 && !haveType) {
        beatType = std::strtol(child->text, nullptr, 10);
        haveType = true;
      }
    }
    // A `time` without beats or type comes out as 4/4 with a shown denominator of -1.
    if (!haveBeats) first = 4;
  }
  // At most 1000 each, so that their sum fits the 16-bit numerator.
  first = std::clamp<int64_t>(first, 0, 1000);
  second = std::clamp<int64_t>(second, 0, 1000);
  beatType = std::clamp<int64_t>(beatType, 0, 1024);
  sig->numerator = static_cast<int16_t>(first + second);
  sig->denominator = static_cast<int16_t>(beatType != 0 ? beatType : 4);
  sig->shownNumerator = static_cast<int16_t>(first);
  sig->shownNumerator2 = static_cast<int16_t>(second);
  sig->shownDenominator = static_cast<int16_t>(singleNumber || beatType == 0 ? -1 : beatType);
  InitBeatGroupMask(sig->numerator, sig->beatGroupMask);
}

void ReadAttributes(MusicDocument* document, std::vector<MeasureFrame>* frames, const MeasureEvent& event) {
  Partition score = document->currentScore;
  const int64_t tick = static_cast<int64_t>((*frames)[event.frame].start) + event.position;
  if (tick < 0 || tick > INT32_MAX) return;
  const MusicXMLNode* attributes = event.element;
  // Only a key or a time change splits the bar it falls in. A clef change
  // inside a bar leaves the bar whole (it plays as one bar, under one time
  // signature) and takes effect at the next bar line.
  bool splits = false;
  for (int32_t i = 0; i < attributes->childCount; ++i)
    splits = splits || std::strcmp(attributes->children[i]->name, "key") == 0 ||
             std::strcmp(attributes->children[i]->name, "time") == 0;
  int bar;
  if (splits) {
    bar = SplitBarAtTick(document, frames, static_cast<int32_t>(tick));
  } else {
    bar = GetMesureAtTime(score, static_cast<int32_t>(tick));
    // The bar found contains the tick; unless it starts there, the change goes to the next bar. A
    // clef halfway through bar 2 takes effect at bar 3.
    if (bar >= 0 && GetMesureStartTime(score, bar) != tick) ++bar;
  }
  if (bar < 0) return;
  // A clef inside the last bar gives an index one past the bars in use, and is then not applied.
  const bool inScore = bar < (*score)->barsInUse;
  for (int32_t i = 0; i < attributes->childCount; ++i) {
    const MusicXMLNode* child = attributes->children[i];
    if (std::strcmp(child->name, "key") == 0) {
      KeySignature key;
      ReadKey(child, &key);
      ApplyPartKey(score, bar, event.part, key);
    } else if (std::strcmp(child->name, "clef") == 0) {
      ClefSpec clef;
      int32_t staffIndex = 0;
      if (inScore && ReadClef(child, event.position != 0, &clef, &staffIndex))
        ApplyRouteClef(score, bar, event.part, staffIndex, clef);
    } else if (std::strcmp(child->name, "time") == 0) {
      TimeSignature sig;
      ReadTimeSignature(child, &sig);
      SetImportedTimeSignature(score, bar, sig);
    } else if (std::strcmp(child->name, "transpose") == 0) {
      // Octaves count as 12 semitones: chromatic -2 with octave-change -1 gives -14. The result is
      // set for the part as a whole, without a bar.
      const int64_t semitones = ChildInt(child, "chromatic", 0) + 12 * ChildInt(child, "octave-change", 0);
      SetPartTransposition(score, event.part, static_cast<int16_t>(std::clamp<int64_t>(semitones, -127, 127)));
    }
  }
}
