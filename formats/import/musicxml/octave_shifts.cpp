// The last step of the note pass: the notes under an octave line are
// written an octave (or two) away from the pitch they sound.
#include <algorithm>

#include "engine/layout/objet_display.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"

namespace {

constexpr int8_t kNeutralStem = 21;

// Octaves the written pitches move by for the line kinds 18 to 21.
constexpr int kLineOctaves[] = {1, -1, 2, -2};

bool IsOctaveLine(int32_t kind) { return kind >= 18 && kind <= 21; }

void ShiftObjets(Portee staff, int32_t start, int32_t end, int octaves) {
  const int from = GetObjetAtTime(staff, start);
  const int to = GetObjetAtTime(staff, end);
  for (int i = std::max(from, 0); i < to && i < (*staff)->objectCount; ++i) {
    PorteeObjet& o = Objets(staff)[i];
    if (o.pitch <= 0) continue;
    const int pitch = o.pitch - 12 * octaves;
    // Above 127 the pitch byte would read as a rest.
    if (pitch < 0 || pitch > 127) continue;
    o.pitch = static_cast<int8_t>(pitch);
    int8_t& stem = ObjetStemLength(o);
    if (stem == 0 || stem == kNeutralStem) continue;
    const int change = (o.flags & kStemDown) ? -21 * octaves : 21 * octaves;
    stem = static_cast<int8_t>(static_cast<uint8_t>(stem + change));
  }
}

}  // namespace

void ShiftStaffOctaves(Partition score, Portee staff, const DynamicRecord& record, int octaves) {
  if (!score || !staff) return;
  // The voices of one MusicXML staff are joined staves: the line moves them all.
  int first = (*staff)->index;
  while (first > 0 && (*(*score)->portees[first - 1])->joinWithNext) --first;
  for (int s = first; s < (*score)->porteeCount; ++s) {
    Portee voice = (*score)->portees[s];
    ShiftObjets(voice, record.start, record.end, octaves);
    if (!(*voice)->joinWithNext) break;
  }
}

void ApplyOctaveShifts(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if ((*staff)->groupRole != 0 && (*staff)->groupRole != 2) continue;
    for (int i = 0; i < DynamicCount(staff); ++i) {
      const DynamicRecord record = Dynamics(staff)[i];
      if (record.enabled && IsOctaveLine(record.kind))
        ShiftStaffOctaves(score, staff, record, kLineOctaves[record.kind - 18]);
    }
  }
}
