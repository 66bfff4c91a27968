// What a part's first staff details and its ambitus give every staff made
// for the part: the lines it draws and its height, the tuning of a
// tablature's strings, and the range of its notes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/layout/family_handlers.h"
#include "engine/layout/staff_heights.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_header.h"
#include "formats/import/musicxml/import_passes.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int32_t kAbsent = 2147483647;
constexpr int16_t kStringFrets = 21;  // every imported string has 21 frets
constexpr int32_t kMaxStaffLines = 16;

// Semitones above C of a step letter; `other` for any other text.
int32_t StepSemitones(const char* text, int32_t other) {
  constexpr char kLetters[] = "CDEFGAB";
  constexpr int32_t kSemitones[] = {0, 2, 4, 5, 7, 9, 11};
  const char* at = text && text[0] ? std::strchr(kLetters, text[0]) : nullptr;
  return at ? kSemitones[at - kLetters] : other;
}

const char* ChildText(const MusicXMLNode* element, const char* name) {
  const MusicXMLNode* child = element ? FindXMLChild(element, name, 0) : nullptr;
  return child ? child->text : nullptr;
}

// An element's integer, or the default when it is missing or unreadable.
int64_t ChildInt(const MusicXMLNode* element, const char* name, int64_t absent) {
  const MusicXMLNode* child = FindXMLChild(element, name, 0);
  const int32_t v = child ? GetXMLTextInt(child) : kAbsent;
  return v == kAbsent ? absent : v;
}

int16_t To16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

const MusicXMLNode* FirstChildNamed(const MusicXMLNode* element, const char* name) {
  for (int32_t i = 0; element && i < element->childCount; ++i)
    if (std::strcmp(element->children[i]->name, name) == 0) return element->children[i];
  return nullptr;
}

// The first `staff-details` of the part's first measure.
const MusicXMLNode* FirstStaffDetails(const MusicXMLNode* part) {
  const MusicXMLNode* measure = FirstChildNamed(part, "measure");
  for (int32_t i = 0; measure && i < measure->childCount; ++i) {
    const MusicXMLNode* attributes = measure->children[i];
    if (std::strcmp(attributes->name, "attributes") != 0) continue;
    if (const MusicXMLNode* details = FirstChildNamed(attributes, "staff-details")) return details;
  }
  return nullptr;
}

void ReadTuning(const MusicXMLNode* details, PartStaffDetails* out) {
  for (int32_t i = 0; i < details->childCount; ++i) {
    const MusicXMLNode* tuning = details->children[i];
    if (std::strcmp(tuning->name, "staff-tuning") != 0) continue;
    out->hasTuning = true;
    const int32_t line = GetXMLAttrInt(tuning, "line");
    if (line == kAbsent || line < 1 || line > kMaxTuningLines) continue;
    const int64_t octave = ChildInt(tuning, "tuning-octave", 3);
    const int64_t pitch =
        StepSemitones(ChildText(tuning, "tuning-step"), 0) + octave * 12 + 12 + ChildInt(tuning, "tuning-alter", 0);
    out->tuning[line - 1] = To16(pitch);
    out->highestLine = std::max(out->highestLine, line - 1);
  }
  // A capo raises every open string; the notes' frets count from it.
  out->capo = To16(std::clamp<int64_t>(ChildInt(details, "capo", 0), 0, 127));
}

// A MIDI pitch of `lowpitch` or `highpitch`; -1 without the element.
int16_t AmbitusPitch(const MusicXMLNode* ambitus, const char* name) {
  const MusicXMLNode* pitch = FindXMLChild(ambitus, name, 0);
  if (!pitch) return -1;
  const int32_t step = StepSemitones(ChildText(pitch, "step"), 9);
  const int64_t octave = ChildInt(pitch, "octave", kAbsent);
  return To16(octave == kAbsent ? step + 48 : step + (octave + 1) * 12);
}

void GiveTuning(Portee staff, const PartStaffDetails& details) {
  FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family) family = EnsureFamilyHandlers(staff);
  if (!family) return;
  const int32_t count = std::min(details.highestLine + 1, kMaxTuningLines);
  // The first string is drawn on the top line; MusicXML's line 1 is the bottom one.
  FamilyString strings[kMaxTuningLines];
  for (int32_t k = 0; k < count; ++k) strings[k] = {details.tuning[count - 1 - k], kStringFrets, 0};
  if (!SetFamilyStrings(family, strings, count)) return;
  family->code = kFamilyImportedTuning;
  family->capo = details.capo;
  family->byte1 = 0;
  family->tablatureFlags = 0;
  if (!family->handlers) SetPorteeFamily(staff, kFamilyImportedTuning);
  UpdatePorteeHeight(staff);
}

}  // namespace

PartStaffDetails ReadPartStaffDetails(const MusicXMLNode* scorePart, const MusicXMLNode* part, int32_t kind,
                                      MusicDocument* document) {
  PartStaffDetails details;
  std::fill(std::begin(details.tuning), std::end(details.tuning), static_cast<int16_t>(-1));
  if (const MusicXMLNode* ambitus = FindXMLChild(scorePart, "ambitus", 0)) {
    details.ambitusLow = AmbitusPitch(ambitus, "lowpitch");
    details.ambitusHigh = AmbitusPitch(ambitus, "highpitch");
  }
  const MusicXMLNode* staffDetails = FirstStaffDetails(part);
  if (!staffDetails) return details;
  const char* printObject = GetXMLAttr(staffDetails, "print-object");
  if (printObject && std::strcmp(printObject, "no") == 0) document->hiddenStaffDetails = 1;
  if (const MusicXMLNode* count = FindXMLChild(staffDetails, "staff-lines", 0)) {
    const int32_t v = GetXMLTextInt(count);
    // More lines than a staff can show would only make its height absurd.
    details.lines = !count->text ? -1 : v == kAbsent ? 5 : std::clamp<int32_t>(v, -1, kMaxStaffLines);
  }
  if (const MusicXMLNode* percent = FindXMLChild(staffDetails, "staff-size", 0)) {
    const double v = percent->text ? std::strtod(percent->text, nullptr) : 1e30;
    if (v > 0 && v < 1000) details.size = v;
  }
  if (kind == kPorteeTablature) ReadTuning(staffDetails, &details);
  return details;
}

float PartStaffHeight(const PartStaffDetails& details) {
  // A five-line staff at full size is 40 tenths.
  const double height = details.lines > 1 ? (details.lines - 1) * details.size * 10 * 0.01 : details.size * 40 * 0.01;
  return static_cast<float>(height);
}

void ApplyStaffDetails(Portee staff, const PartStaffDetails& details) {
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return;
  // Flag i stands for line i - 5.
  std::memset(header->linesShown, 0, sizeof header->linesShown);
  if (details.lines == 1) {
    header->linesShown[2 + 5] = 1;
    header->firstLine = header->lastLine = 2;
  } else {
    for (int32_t line = 0; line < details.lines && line <= 10; ++line) header->linesShown[line + 5] = 1;
    header->firstLine = 0;
    header->lastLine = static_cast<int16_t>(details.lines - 1);
  }
  if (details.hasTuning) GiveTuning(staff, details);
}

void SetStaffAmbitus(Partition score, Portee staff, const PartStaffDetails& details) {
  PorteeHeader* header = GetPorteeHeader(staff);
  if (!header) return;
  header->ambitusShown = details.HasAmbitus() ? 1 : 0;
  if (!details.HasAmbitus()) return;
  (*score)->hasAmbitus = 1;
  header->ambitusLow = details.ambitusLow;
  header->ambitusHigh = details.ambitusHigh;
}
