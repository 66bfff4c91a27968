// Part groups of a page: each brace, bracket or line left of a system is
// placed on the staves its ends reach; then the bar lines drawn through
// staves are read and every system's groups are put in order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "recognition/partgroups/part_group_lists.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/records/symbol_code_values.h"

namespace {

// A path of fewer drawing items than this may be a plain thick line.
constexpr int32_t kPathManyLines = 2;

// The size and overlap tests further on need left <= right and top <= bottom; a box drawn from its
// far corner would otherwise have a negative width or height.
FloatRect Normalised(FloatRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// A thick upright stroke: more than four times as high as wide, and wider
// than a staff line.
bool IsThickUpright(const FloatRect& box, float spacing) {
  // The box must already be normalised. With a spacing of 10, a stroke 4 wide passes when it is
  // more than 16 high, while one 3 wide fails at any height.
  const float width = box.right - box.left;
  return box.bottom - box.top > 4 * width && width > 0.3f * spacing;
}

const RecStaff* PageStaff(RecPage* page, long index) {
  // An index outside the page's staves, including the -1 of a failed search, gives null, so
  // callers test the pointer instead of the index.
  return index >= 0 && index < CountStaves(page->staves) ? StaffAt(page->staves, index) : nullptr;
}

// Guards the reads of bar 0 in FinishPartGroups, which need a staff with at least one bar.
bool HasBars(const RecStaff* staff) { return staff && CountBarRecords(staff->bars) > 0; }

int32_t PathKind(PDFDocument* document, const PDFObject* object, float spacing, FloatRect* box) {
  // The box is filled whatever kind is returned, even when the path has no recognition record.
  const PDFPathData& p = object->path;
  *box = Normalised(p.box);
  const RecPath* record = p.pathIndex >= 0 && p.pathIndex < CountHandleRecords(document->paths, sizeof(RecPath))
                              ? PathRecordAt(document->paths, p.pathIndex)
                              : nullptr;
  // Shape is judged before the symbol code: a path without a record, or with a single drawing
  // item, counts as a line if it is thick and upright. A path of two or more items can become a
  // group through its code alone.
  if ((!record || record->complexity < kPathManyLines) && IsThickUpright(*box, spacing)) return PART_GROUP_LINE;
  return record ? PartGroupKindOfCode(record->identification.symbolCode) : kNoPartGroup;
}

int32_t ImageKind(PDFDocument* document, const PDFObject* object) {
  const int32_t index = object->image.imageIndex;
  if (index < 0 || index >= CountHandleRecords(document->images, sizeof(RecImage))) return kNoPartGroup;
  return PartGroupKindOfCode(ImageRecordAt(document->images, index)->identification.symbolCode);
}

void SortGroups(Handle groups) {
  const long count = CountPartGroups(groups);
  if (count < 2) return;
  RecPartGroup* begin = PartGroupAt(groups, 0);
  // Braces come first, then groups covering fewer staves. A bracket on staves 0-3, a line on 2-3
  // and a brace on 0-1 end up as brace, line, bracket. The stable sort leaves equal groups in the
  // order they were added.
  std::stable_sort(begin, begin + count, [](const RecPartGroup& a, const RecPartGroup& b) {
    const bool aBrace = a.kind == PART_GROUP_BRACE, bBrace = b.kind == PART_GROUP_BRACE;
    if (aBrace != bBrace) return aBrace;
    return a.lastStaff - a.firstStaff < b.lastStaff - b.firstStaff;
  });
}

bool SameKeys(const KeyRecord& a, const KeyRecord& b) {
  return a.keySharps == b.keySharps && a.keyFlats == b.keyFlats && a.keyNaturals == b.keyNaturals;
}

// Staves that each carry a name of their own, not the same one, are two
// instruments under one brace, not the two hands of one.
bool NamedApart(const RecStaff& upper, const RecStaff& lower) {
  const Handle a = upper.staffName.nameText;
  const Handle b = lower.staffName.nameText;
  // A missing or empty name on either staff does not separate them, so a pair with a name on its
  // upper staff alone can still be a grand staff.
  if (!a || !b || GetHandleSize(a) == 0 || GetHandleSize(b) == 0) return false;
  // Sizes are compared first, so memcmp runs on texts of equal length and stays inside both. The
  // comparison is by bytes: a difference in case alone already makes two names.
  return GetHandleSize(a) != GetHandleSize(b) || std::memcmp(*a, *b, size_t(GetHandleSize(a))) != 0;
}

}  // namespace

// Paths, images and glyphs all get their kind from this one table. Two codes stand for the upper
// bracket half; a code not listed makes no group.
int32_t PartGroupKindOfCode(int32_t code) {
  switch (code) {
    case Accolade: return PART_GROUP_BRACE;
    case Crochet_complet: return PART_GROUP_BRACKET;
    case BARRE_VERTICALE_GENERIQUE: return PART_GROUP_LINE;
    case Demi_accolade_haute: return PART_GROUP_BRACE_OPEN;
    case Demi_accolade_basse: return PART_GROUP_BRACE_CLOSE;
    case HAUT_CROCHET:
    case HAMPE_DESC_CROCHE: return PART_GROUP_BRACKET_OPEN;
    case BAS_CROCHET: return PART_GROUP_BRACKET_CLOSE;
    default: return kNoPartGroup;
  }
}

int32_t PartGroupKindOfGlyph(PDFDocument* document, const PDFObject* charObject) {
  const PDFCharData& ch = charObject->character;
  const RecFont* font = GetFontRecord(document, ch.fontIndex);
  // The null test must stand before the read of the disabled flag.
  if (ch.isSystemFont || !font || font->disabled) return kNoPartGroup;
  GlyphInfo info{};
  MapCodeToGlyphNumber(document, ch.fontIndex, static_cast<uint16_t>(ch.charCode), ch.unicode, &info);
  return PartGroupKindOfCode(info.symbolCode);
}

int32_t PartGroupKindOfFrame(const PDFFrameData& frame, float spacing) {
  // A frame that sets a clipping region paints no ink, so it cannot be a visible stroke.
  if (frame.drawMode == CLIP || frame.drawMode == EOCLIP) return kNoPartGroup;
  constexpr uint16_t kWhite = 65529;
  // All three components must exceed the limit for the frame to count as white: 65530 in each is
  // skipped, but a single one at 65529 keeps the frame.
  if (frame.red > kWhite && frame.green > kWhite && frame.blue > kWhite) return kNoPartGroup;
  return IsThickUpright(Normalised({frame.x1, frame.y1, frame.x2, frame.y2}), spacing) ? PART_GROUP_LINE
                                                                                       : kNoPartGroup;
}

// Systems, staves and the mean interline must be known beforehand, since every sign is placed
// against them. Page objects are offered first, then the vertical lines, and FinishPartGroups
// comes last because it works on the complete lists.
void DetectPartGroups(PDFDocument* document, RecPage* page) {
  const float spacing = page->meanInterline;
  const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
  for (long i = 0; i < count; ++i) {
    PDFObject* object = ObjectAt(page->objects, i);
    FloatRect box{};
    int32_t kind = kNoPartGroup;
    switch (object->kind) {
      case PDF_PATH:
        kind = PathKind(document, object, spacing, &box);
        break;
      case PDF_CHAR: {
        const PDFCharData& ch = object->character;
        kind = PartGroupKindOfGlyph(document, object);
        // Bounds are asked for only once the glyph is known to be a sign; a sign whose bounds
        // cannot be found is dropped, as it could not be placed on staves.
        if (kind != kNoPartGroup &&
            !GetCharBounds(document, static_cast<uint16_t>(ch.charCode), ch.unicode, ch.charX, ch.charY, ch.fontSize,
                           ch.fontIndex, nullptr, ch.textMatrix, &box))
          kind = kNoPartGroup;
        box = Normalised(box);
        break;
      }
      case PDF_IMAGE:
        kind = ImageKind(document, object);
        box = Normalised(object->image.box);
        break;
      case PDF_FRAME:
        kind = PartGroupKindOfFrame(object->frame, spacing);
        box = Normalised({object->frame.x1, object->frame.y1, object->frame.x2, object->frame.y2});
        break;
      default:
        break;
    }
    if (kind == kNoPartGroup) continue;
    // A sign refused here, for instance one reaching a single staff, leaves its path enabled as an
    // ordinary symbol.
    const bool made = AddPartGroupFromObject(page, box, kind, object->pdfIndex);
    // The path is the sign and no longer a symbol.
    if (made && object->kind == PDF_PATH) ObjectAt(page->objects, i)->enabled = 0;
  }
  AddLinePartGroups(page);
  FinishPartGroups(page);
}

// The box must overlap the system in height and begin no further right than four spacings inside
// it: with left 100 and spacing 5, box.left must be below 120. There is no limit on the left side,
// and a box touching two systems goes to the earlier one in the list.
long FindSystemLeftOf(Handle systems, const FloatRect& box) {
  const long count = CountSystemRecords(systems);
  for (long i = 0; i < count; ++i) {
    const RecSystem& s = *SystemAt(systems, i);
    if (s.bottom >= box.top && box.bottom >= s.top && s.left + 4 * s.meanInterline > box.left) return i;
  }
  return -1;
}

long FindStaffNearY(RecPage* page, const RecSystem& system, float x, float y, bool useTop) {
  for (long k = system.firstStaff; k <= system.lastStaff; ++k) {
    const RecStaff* staff = PageStaff(page, k);
    if (!staff) continue;
    const float d = staff->interline;
    const float edge = useTop ? staff->top : staff->bottom;
    // With an interline of 5 and a staff starting at 100, x must lie between 0 and 105 and the
    // chosen edge within 15 of y. The first staff that fits wins, even if a later one is nearer.
    if (staff->left - 20 * d < x && x < staff->left + d && std::fabs(edge - y) < 3 * d) return k;
  }
  return -1;
}

bool StaffRangeOfBox(RecPage* page, const RecSystem& system, const FloatRect& box, int32_t kind, int32_t* first,
                     int32_t* last) {
  // A lower half starts the group at the system's top, an upper half runs
  // to its bottom, until its partner joins it.
  const bool fromSystemTop = kind == PART_GROUP_BRACE_CLOSE || kind == PART_GROUP_BRACKET_CLOSE;
  // In a system of staves 4-7, an upper half beginning at staff 5 gives 5-7 and a lower half
  // ending at staff 6 gives 4-6; joining them leaves 5-6.
  const bool toSystemBottom = kind == PART_GROUP_BRACE_OPEN || kind == PART_GROUP_BRACKET_OPEN;
  const long top = fromSystemTop ? system.firstStaff : FindStaffNearY(page, system, box.left, box.top, true);
  const long bottom = toSystemBottom ? system.lastStaff : FindStaffNearY(page, system, box.left, box.bottom, false);
  // first and last are written only when both ends were found.
  if (top < 0 || bottom < 0) return false;
  *first = static_cast<int32_t>(top);
  *last = static_cast<int32_t>(bottom);
  return true;
}

bool AddPartGroupFromObject(RecPage* page, const FloatRect& box, int32_t kind, int32_t pdfIndex) {
  if (kind == kNoPartGroup) return false;
  // A bracket's hooks are drawn just beyond its end staves, outside the
  // system: a half sign finds its system within one spacing.
  FloatRect searchBox = box;
  // This range test relies on the four half kinds being consecutive in the enumeration. Only the
  // search box is widened; the staves are still found from the drawn box.
  if (kind >= PART_GROUP_BRACE_OPEN && kind <= PART_GROUP_BRACKET_CLOSE) {
    searchBox.top -= page->meanInterline;
    searchBox.bottom += page->meanInterline;
  }
  const long index = FindSystemLeftOf(page->systems, searchBox);
  if (index < 0) return false;
  const RecSystem system = *SystemAt(page->systems, index);
  int32_t first = 0, last = 0;
  if (!StaffRangeOfBox(page, system, box, kind, &first, &last)) return false;
  // A group needs two staves or more; this also refuses ends found in reverse order.
  if (last - first < 1) return false;
  // The line of the whole system is the system's own, not a group.
  if (kind == PART_GROUP_LINE && first == system.firstStaff && last == system.lastStaff) return false;
  RecPartGroup group{};
  group.uniqueId = pdfIndex;
  group.kind = kind;
  group.box = box;
  group.offsetX = box.left - system.left;
  group.firstStaff = first;
  group.lastStaff = last;
  // AddPartGroup receives the address of this local handle and may change it, so it is stored back
  // into the system afterwards.
  Handle groups = system.partGroups;
  AddPartGroup(page, &groups, &group);
  SystemAt(page->systems, index)->partGroups = groups;
  // Also reached when AddPartGroup found the same sign already listed, so the duplicate drawing is
  // used up as well.
  return true;
}

void AddLinePartGroups(RecPage* page) {
  const long count = CountLineRecords(page->verticalLines);
  for (long i = 0; i < count; ++i) {
    const LineRecord line = *LineAt(page->verticalLines, i);
    if (!line.active) continue;
    if (AddPartGroupFromObject(page, {line.left, line.top, line.right, line.bottom}, PART_GROUP_LINE, line.pdfIndex))
      LineAt(page->verticalLines, i)->active = 0;
  }
}

// Inactive lines are compared too, so a line already taken by AddLinePartGroups still shows that
// bar lines run through. With a spacing of 5, each of the three distances must be under 15.
bool HasVerticalLineAt(RecPage* page, float x, float top, float bottom, float spacing) {
  const float tolerance = 3 * spacing;
  const long count = CountLineRecords(page->verticalLines);
  for (long i = 0; i < count; ++i) {
    const LineRecord& line = *LineAt(page->verticalLines, i);
    if (std::fabs(line.left - x) < tolerance && std::fabs(line.top - top) < tolerance &&
        std::fabs(line.bottom - bottom) < tolerance)
      return true;
  }
  return false;
}

// Modes are set on the existing groups before connections are added, because AddPartGroup drops a
// connection whose staves already belong to a group of mode 1.
void FinishPartGroups(RecPage* page) {
  const long systemCount = CountSystemRecords(page->systems);
  for (long s = 0; s < systemCount; ++s) {
    const RecSystem system = *SystemAt(page->systems, s);
    Handle groups = system.partGroups;
    const long count = CountPartGroups(groups);
    for (long g = 0; g < count; ++g) {
      RecPartGroup* group = PartGroupAt(groups, g);
      const RecStaff* first = PageStaff(page, group->firstStaff);
      const RecStaff* last = PageStaff(page, group->lastStaff);
      if (!HasBars(first) || !last) continue;
      if (system.barlinesThrough) {
        // Mode 2 comes from the system's own flag. Mode 1 needs a vertical line at the right end
        // of the first bar, from the top of the group's first staff to the bottom of its last.
        group->barlineMode = 2;
      } else if (HasVerticalLineAt(page, BarAt(first->bars, 0)->xRight, first->top, last->bottom, first->interline)) {
        group->barlineMode = 1;
      }
    }
    // Neighbouring staves are tested in pairs, so the loop stops one short of the last staff: a
    // system of staves 3-6 tests 3-4, 4-5 and 5-6.
    for (long i = system.firstStaff; i < system.lastStaff; ++i) {
      const RecStaff* upper = PageStaff(page, i);
      const RecStaff* lower = PageStaff(page, i + 1);
      if (!HasBars(upper) || !lower) continue;
      if (!HasVerticalLineAt(page, BarAt(upper->bars, 0)->xRight, upper->top, lower->bottom, upper->interline))
        continue;
      RecPartGroup connection{};
      connection.kind = kPartGroupBarline;
      connection.barlineMode = 1;
      connection.box = {upper->left, upper->top, lower->left, lower->bottom};
      connection.offsetX = upper->left - system.left;
      connection.firstStaff = static_cast<int32_t>(i);
      connection.lastStaff = static_cast<int32_t>(i + 1);
      AddPartGroup(page, &groups, &connection);
    }
    // Sorting waits until the connections are in, so they are ordered along with the drawn signs.
    SortGroups(groups);
    SystemAt(page->systems, s)->partGroups = groups;
  }
}

// Beyond the sign itself, the two staves must be neighbours, not be named apart, and agree in bar
// count and in the key at the start of every bar. One bar with differing keys is enough to refuse
// the pair.
bool IsGrandStaffPair(RecPage* page, const RecPartGroup& group) {
  const bool bracketAllowed = page->document && page->document->options.bracketGroup;
  const bool pairKind = group.kind == PART_GROUP_BRACE ||
                        (bracketAllowed && (group.kind == PART_GROUP_BRACKET || group.kind == PART_GROUP_SUB_BRACKET));
  if (!pairKind || group.lastStaff != group.firstStaff + 1) return false;
  const RecStaff* upper = PageStaff(page, group.firstStaff);
  const RecStaff* lower = PageStaff(page, group.lastStaff);
  if (!upper || !lower || NamedApart(*upper, *lower)) return false;
  const long bars = CountBarRecords(upper->bars);
  // Equal counts are needed before the loop, which uses one bar index for both staves.
  if (bars != CountBarRecords(lower->bars)) return false;
  for (long b = 0; b < bars; ++b)
    if (!SameKeys(BarAt(upper->bars, b)->keyAtStart, BarAt(lower->bars, b)->keyAtStart)) return false;
  return true;
}

// The result points into the system's own list, so it must not be kept across changes to that
// list. After FinishPartGroups has sorted it, a brace is found before a bracket holding the same
// staff.
RecPartGroup* FindGrandStaffGroup(RecPage* page, const RecSystem& system, int32_t staff) {
  const long count = CountPartGroups(system.partGroups);
  for (long g = 0; g < count; ++g) {
    RecPartGroup* group = PartGroupAt(system.partGroups, g);
    if (IsGrandStaffPair(page, *group) && staff >= group->firstStaff && staff <= group->lastStaff) return group;
  }
  return nullptr;
}
