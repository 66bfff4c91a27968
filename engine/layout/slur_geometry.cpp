/*
 * Turns a stored tie or slur into three points in layout units. GetSlurGeometry finds the link's
 * end through its key, asks GetLinkEndAnchor where both notes stand, and adds the stored offsets
 * and apex shape. GetLinkEndAnchor in turn uses GetObjetLastPiece when a note held across a bar
 * line must be met at its last piece. Nothing is written to the score's links; sums run in 64 bits
 * and are clamped to 32. The remaining helpers answer small questions about chords, figure levels
 * and line width.
 */
#include "engine/layout/slur_geometry.h"

#include "engine/layout/note_figures.h"
#include "engine/layout/slur_shapes.h"
#include "engine/layout/stems_and_offsets.h"
#include "engine/model/attached_items.h"
#include "engine/model/bar_positions.h"
#include "engine/model/object_positions.h"
#include "engine/model/staff_objects.h"
#include "engine/model/ties_and_slurs.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

namespace {

constexpr int16_t kDefaultChainLineWidth = 4;  // quarter points
constexpr uint8_t kHeadShiftedToo = 0x01;       // second flag byte

bool HeadOnOtherSide(const PorteeObjet& o) { return (o.flags & kHeadShifted) || (o.flags2 & kHeadShiftedToo); }

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

}  // namespace

// A width of 0 stands for the default of 4 quarter points. Scaling comes before the division by 4,
// and the result is at least 1, so a thin line at low resolution still counts.
int32_t GetChainLineAllowance(Partition score) {
  int16_t width = score ? (*score)->appearance.chainLineWidth : 0;
  if (width == 0) width = kDefaultChainLineWidth;
  const int32_t l = ScaleToDpi(score, width) / 4;
  return l < 1 ? 1 : l;
}

// The chord flag sits on a member that is followed by another, so the last member is recognised
// only by the flag of the object before it.
bool IsChordMember(const PorteeObjet* objects, int count, int i) {
  if (!objects || i < 0 || i >= count) return false;
  return (objects[i].flags & kChordNext) || (i > 0 && (objects[i - 1].flags & kChordNext));
}

// Halves from four whole notes until the value no longer exceeds the duration. 40320 takes four
// halvings and gives 0, 20160 gives 1, and a whole note gives -1. The floor of 315 ends the loop
// at level 7, also for a zero duration.
int16_t GetFigureLevel(int32_t duration, uint8_t ratio) {
  int64_t d = duration;
  const int n = ratio >> 4, a = ratio & 0x0F;
  // The high half of ratio divides and the low half multiplies: 0x23 turns 13440 into 20160, level
  // 1. A half of 0 or 1 leaves the duration alone.
  if (n > 1 && a > 1) d = d * a / n;
  int16_t level = -4;
  int32_t value = kFourWholes;
  while (value > d && value > 315) {
    value /= 2;
    ++level;
  }
  if (level < 0) ++level;  // half and quarter notes share level 0
  return level;
}

// Splits the note at the bar lines and adds up the pieces before the last. A note at 120960
// lasting 80640 over a bar line at 161280 gives pieces of 40320 each and a last start of 161280.
// An unsplit note returns false, with its whole duration as the first and zeros for the rest. Each
// output may be null.
bool GetObjetLastPiece(Portee staff, int i, int32_t* firstDuration, int32_t* lastStart, int32_t* lastDuration) {
  if (firstDuration) *firstDuration = 0;
  if (lastStart) *lastStart = 0;
  if (lastDuration) *lastDuration = 0;
  if (!IsStaffObjet(staff, i)) return false;
  const int32_t t = GetObjetTime(staff, i);
  const int32_t d = Objets(staff)[i].duration;
  Handle pieces = SplitObjetAtMesures(staff, i);
  const int count = pieces ? static_cast<int>(GetHandleSize(pieces) / static_cast<Size>(sizeof(PorteeObjet))) : 0;
  bool across = false;
  if (count >= 2) {
    const PorteeObjet* p = reinterpret_cast<const PorteeObjet*>(*pieces);
    int64_t before = 0;
    for (int k = 0; k + 1 < count; ++k) before += p[k].duration;
    if (firstDuration) *firstDuration = p[0].duration;
    if (lastStart) *lastStart = Clamp32(t + before);
    if (lastDuration) *lastDuration = p[count - 1].duration;
    across = true;
  } else if (firstDuration) {
    *firstDuration = d;
  }
  if (pieces) DisposeHandle(pieces);
  return across;
}

bool GetLinkEndAnchor(Portee staff, int i, bool atNote, bool lastPiece, int32_t* x, int32_t* y) {
  if (!IsStaffObjet(staff, i)) return false;
  Partition score = (*staff)->score;
  const PorteeObjet o = Objets(staff)[i];
  const int32_t w = (*staff)->metrics.headWidthBase;
  int32_t lastStart = 0;
  int64_t ax;
  // When lastPiece is asked for but the note stays within its bar, the note's own position is used
  // below.
  if (lastPiece && score && GetObjetLastPiece(staff, i, nullptr, &lastStart, nullptr)) {
    ax = static_cast<int64_t>(static_cast<int16_t>(GetObjetXOffset(score, staff, i))) + TimeToX(score, lastStart);
    if (HeadOnOtherSide(o)) ax -= w;
  } else {
    ax = GetObjetX(staff, i);
    if (HeadOnOtherSide(o)) ax += (o.flags & kStemDown) ? -w : w;
  }
  // Away from the note means the right edge of the head, less the line allowance: width 20 and
  // allowance 2 add 18.
  if (!atNote) ax += w - GetChainLineAllowance(score);
  if (x) *x = Clamp32(ax);
  if (y) *y = static_cast<int16_t>(GetObjetYByIndex2(staff, i));
  return true;
}

bool GetSlurGeometry(Portee staff, int i, SlurPoint* p1, SlurPoint* pm, SlurPoint* p2, int32_t* style,
                     Portee* endStaff, int* endObjet) {
  if (!IsStaffObjet(staff, i)) return false;
  Portee other = nullptr;
  const int32_t key = GetLiaisonKey(staff, Objets(staff)[i].paramIndex, &other, kSlurSlot);
  if (key == 0) return false;
  // The full index: a staff may hold more than 32767 objects.
  const int j = other ? FindLinkedObjetEnd(other, key, staff, kSlurSlot) : -1;
  // These two are set before the end is known to exist, so a caller can receive -1 as the end
  // object along with false.
  if (endStaff) *endStaff = other;
  if (endObjet) *endObjet = j;
  if (j < 0) return false;
  const LiaisonRecord link = GetObjetParamEffet(staff, i)->slur;
  const bool tie = IsTieLink(staff, i, other, j);
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // A tie leaves from the last piece of its first note and meets the first piece of the second. A
  // slur does the opposite: it starts at the first piece and ends at the last piece of its final
  // note.
  GetLinkEndAnchor(staff, i, true, tie, &x1, &y1);
  GetLinkEndAnchor(other, j, true, !tie, &x2, &y2);
  Partition score = (*staff)->score;
  const SlurPoint a{Clamp32(int64_t{x1} + ScaleToDpi(score, link.startPoint[0])),
                    Clamp32(int64_t{y1} + ScaleToDpi(score, link.startPoint[1]))};
  const SlurPoint b{Clamp32(int64_t{x2} + ScaleToDpi(score, link.endPoint[0])),
                    Clamp32(int64_t{y2} + ScaleToDpi(score, link.endPoint[1]))};
  const int64_t spacing = static_cast<int64_t>((*staff)->metrics.lineSpacingLayout);
  // Apex x is in thousandths of the span, its height in thousandths of the first staff's line
  // spacing from the midpoint of the ends. Ends (100,200) and (300,210), width 500, height -1000
  // and spacing 20 give (200,185).
  const SlurPoint apex{Clamp32(a.x + (int64_t{b.x} - a.x) * link.shapeWidth / 1000),
                       Clamp32((int64_t{a.y} + b.y) / 2 + spacing * link.shapeHeight / 1000)};
  if (p1) *p1 = a;
  if (pm) *pm = apex;
  if (p2) *p2 = b;
  if (style) *style = link.styleExtra;
  return true;
}
