// The plainchant staff's handlers: heights from the clef's reference
// pitch, the pitch of a point, each note's box inside its neume, and the
// lyric slots, one per neume.
#include "engine/layout/plainchant_staff.h"

#include <algorithm>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/staff_kind_slots.h"
#include "engine/layout/staff_kinds.h"
#include "engine/layout/staff_positions.h"
#include "engine/model/bar_positions.h"
#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"

namespace {

constexpr uint8_t kRestDisplay = 2;
constexpr int16_t kPlainchantLineSpaces = 3;

int32_t StartKey(Portee staff, int i) { return GetObjetLiaisonStartKey(staff, i, nullptr, kSlurSlot); }
int32_t EndKey(Portee staff, int i) { return GetObjetLiaisonEndKey(staff, i, nullptr, kSlurSlot); }

int ReferenceStep(Portee staff, int32_t tick) {
  Partition score = (*staff)->score;
  return DiatonicStep(PorteeReferencePitch(staff, score ? GetMesureAtTime(score, tick) : 0));
}

// Slots 4 and 5: bottom is the bottom line's y, restOffset the rest's
// offset in the same units.
int32_t PlainchantY(Portee staff, float bottom, float spacing, int32_t restOffset, int32_t tick, int32_t index,
                    PorteeObjet* object, uint8_t* display) {
  uint8_t scratch = 0;
  if (!display) display = &scratch;
  if (!object) return 0;
  if (object->pitch < 0) {
    *display = kRestDisplay;
    return TruncToInt32(bottom - 2 * spacing - static_cast<float>(restOffset));
  }
  int n = 0;
  ComputeNoteAccidental(tick, index, staff, object, &n, display);
  return TruncToInt32(static_cast<float>(ReferenceStep(staff, tick) - n) * spacing * 0.5f + bottom);
}

// The first object of the neume that holds object i: the start of the
// slur running over it, or i itself when none does (a neume ended before it,
// or no slur began).
int32_t NeumeStart(Portee staff, int32_t i) {
  for (int32_t b = i; b >= 0; --b) {
    if (StartKey(staff, b) != 0) return b;
    if (b == 0 || EndKey(staff, b - 1) != 0) return i;
  }
  return i;
}

}  // namespace

void InstallPorteeKind9(Portee staff) {
  if (!staff) return;
  PorteeKindHandlers& h = (*staff)->handlers;
  h.layoutProc = LayoutPorteeMetrics;
  h.drawLinesProc = DrawNothing;
  h.drawMesureStartProc = DrawNothing;
  h.objetYProc = GetPlainchantObjetY;
  h.objetY2Proc = GetPlainchantObjetY2;
  h.stepToPitchProc = nullptr;
  h.pointToPitchProc = PlainchantPointToPitch;
  h.queryProc = DrawNothing;
  h.drawObjetsProc = DrawNothing;
  h.spare10Proc = IgnoreCallback;
  h.spare11Proc = nullptr;
  h.spare12Proc = ReturnFalse;
  h.objetBoxProc = GetPlainchantObjetBox;
  SetKindFields(staff, kPorteeVoice, 1, kPlainchantLineSpaces);
  (*staff)->verseCount = 1;
  // A neume's notes are not cut at bar lines.
  (*staff)->metrics.freeDuration = 1;
  EnsurePorteeVoiceParams(staff);
  LayoutLyricLines(staff, true);
  MeasureLyricLine(staff, kTexteLyric1);
  std::fill(std::begin((*staff)->displaySwitches), std::end((*staff)->displaySwitches), 1);
}

int32_t GetPlainchantObjetY(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display) {
  if (!staff) return 0;
  const PorteeMetrics& m = (*staff)->metrics;
  const int32_t offset = object ? ScaleByResolution(ObjetRestOffset(*object)) : 0;
  return PlainchantY(staff, static_cast<float>(m.top + m.bottomLine.device), m.lineSpacing, offset, tick, index, object,
                     display);
}

int32_t GetPlainchantObjetY2(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display) {
  if (!staff) return 0;
  const PorteeMetrics& m = (*staff)->metrics;
  const int32_t offset = object ? ScaleToDpi((*staff)->score, ObjetRestOffset(*object)) : 0;
  return PlainchantY(staff, static_cast<float>(m.topLayout) + m.bottomLine.layout, m.lineSpacingLayout, offset, tick,
                     index, object, display);
}

int32_t PlainchantPointToPitch(Portee staff, int32_t x, int32_t y, uint8_t code, PorteeObjet* object, uint8_t) {
  if (!staff || !object) return 0;
  if (code == kRestCode) {
    object->pitch = kRestPitch;
    ObjetDisplayByte(*object) = kRestDisplay;
    return kRestPitch;
  }
  Partition score = (*staff)->score;
  return PitchAtStep(staff, y, score ? XToTime(score, x) : 0, code, object);
}

uint8_t GetPlainchantObjetBox(Portee staff, int32_t i, int32_t box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (!staff || i < 0 || i >= (*staff)->objectCount) return 0;
  const PorteeObjet* objects = Objets(staff);
  if (objects[i].pitch < 0) return 0;
  const int32_t b = NeumeStart(staff, i);
  NeumeGroup group;
  BuildNeumeGroup(staff, objects, b, (*staff)->objectCount, (*staff)->score ? GetObjetX(staff, b) : 0, &group);
  const int32_t k = i - b;
  if (k < 0 || k >= group.count) return 0;
  const NeumeElement& e = group.elements[k];
  box[0] = e.left;
  box[1] = e.right;
  box[2] = e.top;
  box[3] = e.bottom;
  return 1;
}

int CollectBarSlotsForLyrics(MesureSlot* slots, Portee staff, int bar, bool positions, bool times) {
  if (!slots || !staff || !(*staff)->score) return 0;
  Partition score = (*staff)->score;
  int32_t endBase = 0, endView = 0, notesBase = 0, notesView = 0;
  if (positions) {
    const int last = std::max((*score)->barsInUse - 1, 0);
    const int at = std::min(bar, last);
    if (bar >= 0) {
      endBase = To16(GetMesureXBase(score, at) + GetMesureWidthBase(score, at));
      endView = To16(GetMesureX(score, at) + GetMesureWidth(score, at));
    }
    notesBase = GetMesureNotesXBase(score, bar);
    notesView = GetMesureNotesX(score, bar);
  }
  const int32_t start = GetMesureStartTime(score, bar);
  const int32_t next = GetMesureStartTime(score, bar + 1);
  int n = 0;
  bool inNeume = false;
  for (int i = 0; i < (*staff)->objectCount && n < kMaxMesureSlots; ++i) {
    const int32_t t = GetObjetTime(staff, i);
    if (t >= next) break;
    if (Objets(staff)[i].pitch < 0) {
      inNeume = false;
      continue;
    }
    if (t >= start && !inNeume) {
      MesureSlot& s = slots[n++];
      s = MesureSlot{};
      s.kind = kSlotNote;
      if (positions) {
        const int32_t x = GetObjetX(staff, i);
        s.x = To16(x - notesBase);
        s.viewX = To16(LayoutXToViewX(score, x) - notesView);
      }
      if (times) s.time = t - start;
    }
    if (EndKey(staff, i) >= 1) inNeume = false;
    if (StartKey(staff, i) != 0) inNeume = true;
  }
  if (positions) {
    for (int k = 0; k < n; ++k) {
      const bool lastSlot = k + 1 == n;
      slots[k].dx = To16((lastSlot ? endBase - notesBase : slots[k + 1].x) - slots[k].x);
      slots[k].viewDx = To16((lastSlot ? endView - notesView : slots[k + 1].viewX) - slots[k].viewX);
    }
  }
  return n;
}
