// Tempo from MusicXML: a `metronome` (or a `sound` with a tempo) becomes a
// tempo mark of its staff, with its beat unit and the words around it; a
// `sound` at the score's start sets the score's own tempo.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/model/dynamics_records.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"

namespace {

constexpr int32_t kSingleMarkLength = 20160;
constexpr int16_t kTempoMarkValue = 100;

struct NoteType {
  const char* name;
  int32_t ticks;
};
// Ticks halve from each name to the next, with 40320 for a quarter. The names are matched without
// regard to case, and a dot is not part of any entry.
constexpr NoteType kNoteTypes[] = {
    {"long", 645120}, {"breve", 322560}, {"whole", 161280}, {"half", 80640},  {"quarter", 40320}, {"eighth", 20160},
    {"16th", 10080},  {"32nd", 5040},    {"64th", 2520},    {"128th", 1260}, {"256th", 630},
};

// The number a child's text starts with; false when it has none.
bool ChildNumber(const MusicXMLNode* element, const char* name, float* value) {
  const MusicXMLNode* child = FindXMLChild(element, name, 0);
  if (!child || !child->text) return false;
  char* end = nullptr;
  const float v = std::strtof(child->text, &end);
  // The range test is written negated so that NaN, which fails both comparisons, is refused along
  // with infinity. The output is not written on failure, so a caller keeps the value it had.
  if (end == child->text || !(v < 1e20f && v > -1e20f)) return false;
  *value = v;
  return true;
}

}  // namespace

int32_t NoteTypeCode(const char* type) {
  if (type)
    for (const NoteType& t : kNoteTypes)
      if (strcasecmp(type, t.name) == 0) return t.ticks;
  // A null or unknown name is treated as a 128th, the same 1260 ticks as in the table.
  return 1260;
}

void ReadMetronome(Portee staff, int32_t tick, int32_t divisions, int32_t placement, const MusicXMLNode* element,
                   const char* before, const char* after, float tempo) {
  if (!staff || !element) return;
  float at = 0, y = 0, shift = 0;
  ReadPosition(element, staff, -1, tick, divisions, &at, &y, placement, &shift);
  const bool words = before || after;
  const MusicXMLNode* unit = FindXMLChild(element, "beat-unit", 0);
  // Words without a beat-unit make a mark of words alone: per-minute is then not read and the
  // tempo passed in stands. Without words the figure is shown even if the beat-unit is absent.
  const bool figure = unit || !words;
  float perMinute = 0;
  if (figure && ChildNumber(element, "per-minute", &perMinute)) tempo = perMinute;
  // The added half hundredth makes the later cut to hundredths round instead. 89.99 is held as a
  // float slightly below that value and would otherwise be stored as 89 and 98; with the addition
  // it gives 89 and 99. The clamp keeps the whole part within int16_t.
  const float t = std::clamp(tempo + 0.005f, 1.0f, 5000.0f);
  const float whole = std::floor(t);

  std::string label;
  if (before) label = std::string(before) + " ";
  // The figure's place in the text, between the words: "Poco" before and "ca." after give "Poco $T
  // ca.".
  if (figure) label += "$T";
  if (after) label += " " + std::string(after);

  const int i = NewDynamic(staff);
  // No record could be made, so the staff simply goes without this mark.
  if (i < 0) return;
  DynamicRecord& r = Dynamics(staff)[i];
  r.kind = kDynamicTempoMark;
  CopyUtf8Bounded(r.text, label.c_str(), sizeof r.text);
  r.start = TruncatedPosition(at);
  r.end = r.start + kSingleMarkLength;
  r.top = TruncatedPosition(y);
  r.bottom = r.top + 16;
  // Clamped while still a wide integer, because narrowing first would wrap a large shift to the
  // other side.
  r.startXOffset = r.endXOffset = static_cast<int16_t>(std::clamp(TruncatedPosition(shift), -32768, 32767));
  r.level = static_cast<int16_t>(whole);
  r.endLevel = static_cast<int16_t>((t - whole) * 100);
  r.passMask = kAllPasses;
  // Without a beat-unit the tempo counts quarters.
  r.beatUnit = unit ? NoteTypeCode(unit->text) : 40320;
  r.marker = 1;
  r.unnamedValue = kTempoMarkValue;
}

void ReadSoundTempo(MusicDocument* document, const MeasureEvent& event) {
  Partition score = document ? document->currentScore : nullptr;
  const float tempo = GetXMLAttrFloat(event.element, "tempo");
  // Written negated so that NaN is refused too. A tempo under 10 leaves the score's value as it
  // was; an accepted one loses its fraction below, 96.7 becoming 96.
  if (!score || !(tempo >= 10 && tempo < 1e20f)) return;
  (*score)->tempo = static_cast<int16_t>(std::min(tempo, 32767.0f));
}
