// Neumes: the notes a slur joins on a plainchant staff, at most four, with
// a shape from their directions and lengths that sets how far apart they
// are drawn; a note right above the one before it is stacked on it.
#include <algorithm>
#include <cstdlib>

#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/plainchant_staff.h"
#include "engine/model/score_model.h"

namespace {

// The limit is inclusive: an object of 20159 ticks is short, one of 20160 is not.
constexpr int32_t kLongestShort = 20159;
constexpr uint8_t kNoNeumePlace = 0x02;  // second flag byte
// GetNeumeShape answers 0 to 22, and the step table needs one row for each of these in the same
// order. A new shape needs both a row and a higher count.
constexpr int kShapeCount = 23;

// Horizontal steps of each element in units of the element width less two
// points, by shape.
constexpr float kShapeSteps[kShapeCount][kMaxNeumeElements] = {
    {0, 0, 0, 0},     {0, 0, 0, 0},       {0, 0, 0, 0},     {0, 1.2f, 0, 0},      {0, 1, 1, 0},
    {0, 1, 2, 0},     {-1, 1, 1, 0},      {0, 1.5f, 2.5f, 0}, {0, 0, 1, 1},      {0, 0, 1.8f, 3},
    {0, 1, 2, 3},     {0, 0, 1.5f, 2.5f}, {0, 1, 2.5f, 2.5f}, {-2, 0, 1.4f, 2.5f}, {0, 1.5f, 2.5f, 4},
    {0, 1.5f, 2.5f, 3.5f}, {0, 0, 0, 0},  {0, 0, 0, 0},     {0, 1, 1, 0},         {0, 1.5f, 1.5f, 0},
    {0, 1, 1, 0},     {0, 1, 1, 0},       {0, 0.8f, 2, 0},
};

// The comparisons are strict, so boxes that merely touch do not intersect.
bool Intersect(const NeumeElement& a, const NeumeElement& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int32_t StartKey(Portee staff, int i) { return GetObjetLiaisonStartKey(staff, i, nullptr, kSlurSlot); }
int32_t EndKey(Portee staff, int i) { return GetObjetLiaisonEndKey(staff, i, nullptr, kSlurSlot); }

}  // namespace

// Elements past the fourth are ignored. The slot is cleared first, so fields not set here start at
// zero until LayoutNeumeGroup fills in the positions.
void AddNeumeElement(Portee, NeumeGroup* group, const PorteeObjet* object) {
  if (group->count < 0 || group->count >= kMaxNeumeElements) return;
  NeumeElement& e = group->elements[group->count++];
  e = NeumeElement{};
  e.pitch = object->pitch;
  e.isShort = object->duration <= kLongestShort ? 1 : 0;
  e.stemSetting = object->display[objet_display::kStemSetting];
  e.size = object->attributeB;
}

int32_t GetNeumeShape(const NeumeGroup* group) {
  const int n = group->count;
  if (n <= 0 || n > kMaxNeumeElements) return 0;
  const NeumeElement* e = group->elements;
  int32_t d = 0, shorts = 0;
  for (int k = 0; k < n; ++k) {
    shorts += e[k].isShort;
    // One bit per interval, the first interval highest: 1 for a fall, 0 for a rise or a repeated
    // pitch. Pitches 60, 62, 59 give binary 01, so d is 1 and three long notes get shape 5.
    if (k > 0) d = (d << 1) | (e[k].pitch < e[k - 1].pitch ? 1 : 0);
  }
  switch (n) {
    case 1:
      return e[0].stemSetting == 1 ? 1 : 0;
    case 2:
      if (d == 0) return shorts > 0 ? 17 : 2;
      return shorts > 0 ? 16 : 3;
    case 3:
      if (shorts == 0) return 4 + d;
      // A short middle note decides the shape alone; otherwise a short outer note selects 18 to 21
      // by direction.
      return e[1].isShort ? 22 : 18 + d;
    default:
      // Four notes use directions only, shapes 8 to 15, whatever their lengths.
      return 8 + d;
  }
}

// Answers the index at which the caller goes on: a slur from object 3 to object 5 gives 6. A start
// out of range still answers first + 1, with an empty group.
int32_t BuildNeumeGroup(Portee staff, const PorteeObjet* objects, int32_t first, int32_t count, int32_t x,
                        NeumeGroup* group) {
  *group = NeumeGroup{};
  group->first = group->last = -1;
  if (!staff || !objects || first < 0 || first >= count) return first + 1;
  group->key = StartKey(staff, first);
  int32_t endKey = 0;
  int32_t i = first;
  for (; i < count; ++i) {
    const PorteeObjet& o = objects[i];
    if (o.pitch > 0 && !(o.flags2 & kNoNeumePlace)) {
      if (group->first < 0) group->first = i;
      AddNeumeElement(staff, group, &o);
    }
    // Read even for a note that has no place in the neume, because such a note can still carry the
    // end of the slur.
    if (o.pitch > 0) endKey = EndKey(staff, i);
    // Key 0 means that no slur starts here, so the group ends after one object. Otherwise it ends
    // at the matching slur end or when four elements are in.
    if (group->key == 0 || endKey == group->key || group->count > kMaxNeumeElements - 1) break;
  }
  group->last = group->first < 0 ? -1 : group->first + group->count - 1;
  group->shape = GetNeumeShape(group);
  LayoutNeumeGroup(staff, objects, x, group);
  return std::min(i, count - 1) + 1;
}

void LayoutNeumeGroup(Portee staff, const PorteeObjet* objects, int32_t x0, NeumeGroup* group) {
  if (!staff || group->first < 0) return;
  const PorteeMetrics& m = (*staff)->metrics;
  const int32_t start = GetObjetTime(staff, group->first);
  const int32_t u = ScaleToDpi((*staff)->score, 2);
  // A shape outside the table falls back to row 0, which has no steps.
  const int shape = group->shape >= 0 && group->shape < kShapeCount ? group->shape : 0;
  for (int k = 0; k < group->count; ++k) {
    NeumeElement& e = group->elements[k];
    // The size is a percentage of 0.7 line spacings.
    const int32_t width = TruncToInt32(static_cast<float>(e.size) * (m.lineSpacingLayout * 0.7f) * 0.01f);
    const int32_t half = TruncToInt32(static_cast<float>(width) * 0.5f);
    // The position handler gets a copy, so nothing it writes there reaches the staff's own object.
    PorteeObjet object = objects[group->first + k];
    uint8_t display = 0;
    const ObjetYProc position = (*staff)->handlers.objetY2Proc;
    const int32_t at = position ? position(staff, start, group->first + k, &object, &display) : 0;
    const int32_t y = static_cast<int16_t>(at) - m.topLayout;
    e.y = y;
    e.display = display;
    // With width 12 and u 2, shape 14 puts its elements at x0, x0 + 15, x0 + 25 and x0 + 40.
    e.x = x0 + TruncToInt32(static_cast<float>(width - u) * kShapeSteps[shape][k]);
    if (e.isShort) {
      // A short note gets a box half as wide and high. With width 12 the long box ends up from x -
      // 6 to x + 6, the short one from x to x + 6, both centred on y once half is taken off.
      const int32_t v = width / 4;
      e.left = e.x + 2 * v;
      e.right = e.x + width;
      e.top = y + v;
      e.bottom = y + width - v;
    } else {
      e.left = e.x;
      e.right = e.x + width;
      e.top = y;
      e.bottom = y + width;
    }
    e.left -= half;
    e.right -= half;
    e.top -= half;
    e.bottom -= half;
    if (k == 0) continue;
    NeumeElement& before = group->elements[k - 1];
    // Right edges less than half a width apart and overlapping boxes mean a stack: the later note
    // moves up by u and the earlier one is set u below it. With u 2, boxes at 10 to 22 and 5 to 17
    // become 17 to 29 and 3 to 15. Only the boxes move; x and y stay.
    if (std::abs(e.right - before.right) < half && Intersect(e, before)) {
      e.top -= u;
      e.bottom -= u;
      const int32_t height = before.bottom - before.top;
      before.top = e.bottom + u;
      before.bottom = before.top + static_cast<int16_t>(height);
    }
  }
}
