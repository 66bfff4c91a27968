// The part groups of a MusicXML part list: a `part-group` start opens a
// bracket or brace at the first staff of the next part, its stop closes it
// at the last staff of the part before, and the braces inside a closed
// group move right of its symbol.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/model/part_groups.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/directions.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/layout_tables.h"

namespace {

constexpr float kPointsPerMillimetre = 2.83464567f;

struct SymbolKind {
  const char* text;
  int32_t kind;
};
constexpr SymbolKind kSymbols[] = {
    {"brace", kPartGroupBrace}, {"bracket", kPartGroupBracket}, {"line", kPartGroupLine}};

// Case does not matter. An unknown or empty symbol still makes a group, one drawn without a
// symbol.
int32_t GroupSymbol(const MusicXMLNode* symbol) {
  if (symbol->text)
    for (const SymbolKind& s : kSymbols)
      if (strcasecmp(symbol->text, s.text) == 0) return s.kind;
  return kPartGroupNoSymbol;
}

int32_t GroupBarLine(const MusicXMLNode* barline) {
  if (!barline || !barline->text) return kGroupBarLinesApart;
  if (std::strcmp(barline->text, "yes") == 0) return kGroupBarLinesThrough;
  if (std::strcmp(barline->text, "Mensurstrich") == 0 || std::strcmp(barline->text, "mensurstrich") == 0)
    return kGroupBarLinesBetween;
  return kGroupBarLinesApart;
}

// Gives an empty string instead of null, so the result can be copied directly. The text still
// belongs to the tree.
const char* ChildText(const MusicXMLNode* element, const char* name) {
  const MusicXMLNode* child = FindXMLChild(element, name, 0);
  return child && child->text ? child->text : "";
}

// `parts` is the index of the part that follows the group element, and its route for staff 0,
// voice 0 must already exist; otherwise no group is made. A group without a `group-symbol` is left
// out too.
void OpenGroup(Partition score, int32_t parts, int32_t number, const MusicXMLNode* group) {
  const MusicXMLNode* symbol = FindXMLChild(group, "group-symbol", 0);
  if (!symbol) return;
  const int32_t kind = GroupSymbol(symbol);
  const float defaultX = GetXMLAttrFloat(symbol, "default-x");
  const int32_t barLine = GroupBarLine(FindXMLChild(group, "group-barline", 0));
  Portee staff = ExactRouteStaff(parts, 0, 0);
  if (!staff) return;
  const int m = GetFirstPorteeOfGroup(score, (*staff)->index);
  int32_t indent;
  // A value beyond these limits, or NaN, counts as no position given.
  if (defaultX < 1e20f && defaultX > -1e20f) {
    // The sign is turned, so a symbol left of the staff gets a positive indent: -10 tenths at 0.2
    // mm each are 5.67 points, cut to 5. The clamp comes before the cast because a float outside
    // the 16-bit range has no defined conversion.
    const float points = -(defaultX * ImportLayout().mmPerTenth) * kPointsPerMillimetre;
    indent = static_cast<int16_t>(std::clamp(std::trunc(points), -32768.0f, 32767.0f));
  } else {
    indent = GetPartGroupIndent(score, nullptr, m, m + 1);
  }
  // Names are cut between characters to the record's fields.
  char name[kPartGroupNameSize], abbreviation[kPartGroupNameSize];
  CopyUtf8Bounded(name, ChildText(group, "group-name"), sizeof name);
  CopyUtf8Bounded(abbreviation, ChildText(group, "group-abbreviation"), sizeof abbreviation);
  // The group covers only its first staff until its stop arrives; `pendingNumber` marks it as open
  // and ties it to that stop.
  const int g = NewPartGroup(score, kind, barLine, m, m, indent, name, abbreviation);
  if (g >= 0) PartGroupsOf((*score)->partGroups)[g].pendingNumber = number;
}

// The staff that ends a group closed after part `part`: its last MusicXML
// staff's first voice; the score's last staff without one.
int LastStaffOfPart(Partition score, int32_t part) {
  int32_t highest = 0;
  // For a part with staves 0 and 1 this finds 1, so the group ends below the part's lowest staff.
  for (size_t i : PartRoutes(part)) highest = std::max(highest, StaffRoutes()[i].staff);
  if (Portee staff = ExactRouteStaff(part, highest, 0)) return (*staff)->index;
  return std::max((*score)->porteeCount - 1, 0);
}

}  // namespace

// `parts` counts the parts met so far. With 2, a start opens at part index 2 and a stop closes at
// index 1. An element without a type, or with another one, is ignored.
void ReadPartGroup(Partition score, int32_t parts, const MusicXMLNode* group) {
  if (!score || !group) return;
  const int32_t number = GetXMLAttrInt(group, "number");
  const char* type = GetXMLAttr(group, "type");
  if (!type) return;
  if (strcasecmp(type, "start") == 0) {
    OpenGroup(score, parts, number, group);
    return;
  }
  if (strcasecmp(type, "stop") != 0) return;
  const int last = LastStaffOfPart(score, parts - 1);
  for (int g = 0; g < PartGroupCount((*score)->partGroups); ++g) {
    PartGroupRecord& record = PartGroupsOf((*score)->partGroups)[g];
    // A start and a stop that both lack a number still match, as both read the same missing value.
    if (record.pendingNumber != number) continue;
    record.lastStaff = static_cast<int16_t>(last);
    record.pendingNumber = 0;
    // The last staff has to be stored first, because the nesting step reads the group's range from
    // the record.
    CloseGroupNesting(score, g);
  }
}

void CloseGroupNesting(Partition score, int group) {
  const int count = PartGroupCount((*score)->partGroups);
  if (group < 0 || group >= count) return;
  PartGroupRecord* groups = PartGroupsOf((*score)->partGroups);
  // A copy, so that the range and the indent compared against stay fixed while the loop writes to
  // the records.
  const PartGroupRecord closed = groups[group];
  // Only the first staff of a brace decides whether it is inside; one that is still open counts as
  // well. The indent is set from the closed group and not added to: a group at 5 puts its braces
  // at 11, and an outer group that closes later sets them again from its own.
  for (int k = 0; k < count; ++k)
    if (groups[k].kind == kPartGroupBrace && groups[k].firstStaff >= closed.firstStaff &&
        groups[k].firstStaff <= closed.lastStaff)
      groups[k].indent = static_cast<int16_t>(std::clamp(closed.indent + 6, -32768, 32767));
}
