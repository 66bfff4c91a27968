// Where a direction, a notation or a chord symbol stands: its tick with the
// direction's offset, its height in the staff's units (8 per staff step,
// 0 on the middle line, growing downwards) and its horizontal shift; and
// the page position of credits and pictures.
#include <cstdlib>
#include <cstring>

#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/layout_tables.h"
#include "formats/import/musicxml/note_pass.h"
#include "formats/import/musicxml/page_setup.h"

namespace {

// The two standing heights for marks with no position of their own. Through the formula in
// ReadPosition, 2 gives y = -(2 + 4) * 8 = -48, above the staff, and -6 gives 16, below its
// middle.
constexpr float kAboveStep = 2.0f;
constexpr float kBelowStep = -6.0f;

// A missing float attribute reads as a huge number, so anything from 1e20 up counts as not given;
// so does NaN, which fails the comparison.
bool Given(float value) { return value < 1e20f; }

bool Named(const MusicXMLNode* e, const char* name) { return e && e->name && std::strcmp(e->name, name) == 0; }

// An `offset` child's divisions; 0 when it has none or no number.
float OffsetDivisions(const MusicXMLNode* holder) {
  const MusicXMLNode* offset = holder ? FindXMLChild(holder, "offset", 0) : nullptr;
  if (!offset || !offset->text) return 0;
  char* end = nullptr;
  const float value = std::strtof(offset->text, &end);
  // The end pointer tells a text without a number from a real 0, and the two limits keep out
  // infinities and absurd values.
  return end != offset->text && Given(value) && value > -1e20f ? value : 0;
}

}  // namespace

// Cuts the fraction towards zero, so -3.7 becomes -3, and limits the result to 2^30 either way,
// leaving callers room to add small amounts without overflow.
int32_t TruncatedPosition(float value) {
  constexpr float kLimit = 1073741824.0f;
  // Written as a negated test so that NaN lands here as well; it becomes 0.
  if (!(value > -kLimit)) return value != value ? 0 : -1073741824;
  if (value >= kLimit) return 1073741824;
  return static_cast<int32_t>(value);
}

// Any of the three result pointers may be null. An objet of -1 means no note to measure from.
void ReadPosition(const MusicXMLNode* element, Portee staff, int objet, int32_t tick, int32_t divisions,
                  float* outTick, float* y, int32_t placement, float* offset) {
  const bool lyrics = staff && (*staff)->lyricLines;
  // Without a stated placement, -1, the mark goes above a staff that has lyric lines and below any
  // other.
  const float standing = placement == 1 || (placement == -1 && lyrics) ? kAboveStep : kBelowStep;
  float step = standing;
  const float relativeY = GetXMLAttrFloat(element, "relative-y");
  const float defaultY = GetXMLAttrFloat(element, "default-y");
  // A relative height wins over a default one. It counts from the note's step if there is a note,
  // else from the standing height: 20 above the staff gives 2 + 2 = 4, so y is -64.
  if (Given(relativeY)) {
    const float base = objet >= 0 && staff && objet < (*staff)->objectCount
                           ? static_cast<float>(GetObjetStaffStep(staff, objet, nullptr))
                           : standing;
    step = base + relativeY * 0.1f;
  } else if (Given(defaultY)) {
    step = defaultY * 0.1f;
  }
  if (y) *y = -(step + 4) * 8;

  float t = static_cast<float>(tick);
  const MusicXMLNode* holder = nullptr;
  // The offset belongs to the direction, two levels above its mark, while a harmony holds its own.
  // Other elements get no shift in time.
  if (element && Named(element->parent, "direction-type")) holder = element->parent->parent;
  else if (Named(element, "harmony")) holder = element;
  const float shift = OffsetDivisions(holder);
  // A quarter note is 40320 ticks, so an offset of 1 at 2 divisions adds 20160. The test on
  // divisions keeps out a division by zero.
  if (shift != 0 && divisions > 0) t += shift * 40320.0f / static_cast<float>(divisions);
  if (outTick) *outTick = t;

  if (offset) {
    const float relativeX = GetXMLAttrFloat(element, "relative-x");
    *offset = Given(relativeX) && staff ? relativeX * 6 * 0.1f * StaffSizeFactorOf(staff) : 0;
  }
}

// MusicXML measures default-y upwards from the bottom of the page, so it is taken from the page
// height: on a page 297 mm high, a point 200 mm up becomes 97. Without default-y the point stands
// at the bottom edge.
void ReadPageXY(int32_t page, const MusicXMLNode* element, float* x, float* y) {
  const float k = ImportLayout().mmPerTenth;
  const float defaultX = GetXMLAttrFloat(element, "default-x");
  const float defaultY = GetXMLAttrFloat(element, "default-y");
  float height = 0;
  GetImportedPageFrame(page, &height, nullptr, nullptr);
  if (x) *x = Given(defaultX) ? defaultX * k : 0;
  if (y) *y = height - (Given(defaultY) ? defaultY * k : 0);
}
