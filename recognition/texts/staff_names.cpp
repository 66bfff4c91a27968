// Words left of a system that name a staff or a part group. A name may
// take several words: one under the other they become lines joined by
// "\r\n", side by side they join in reading order.
#include <cmath>
#include <cstring>

#include "recognition/records/system_records.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/texts/text_geometry.h"
#include "recognition/texts/texts.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/memory.h"

namespace {

const std::u16string kLineBreak = u"\r\n";

float WordMiddle(const RecWord& word) { return word.y - word.size / 2; }

void TakeWordStyle(LabelRecord* label, const RecWord& word) {
  label->fontIndex = static_cast<int16_t>(word.font);
  label->fontStyle = word.style;
  label->fontSize = word.size;
  label->color = word.color;
  label->angle = word.angle;
}

// The word joins the label's text: a first word becomes it, an upward one
// goes in front, one below the last goes after a line break, one beside it
// in front with a line break. False when memory ran out.
bool JoinWordToLabel(LabelRecord* label, const RecWord& word) {
  const std::u16string units = HandleUnits(word.chars);
  std::u16string name = HandleUnits(label->nameText);
  if (!label->nameText || name.empty()) {
    name = units;
    TakeWordStyle(label, word);
    label->box = WordBox(word);
  } else {
    if (word.angle == 90)
      name = units + name;
    else if (word.y > label->lastBaseline)
      name += kLineBreak + units;
    else
      name = units + kLineBreak + name;
    const FloatRect box = WordBox(word);
    label->box = {std::fmin(label->box.left, box.left), std::fmin(label->box.top, box.top),
                  std::fmax(label->box.right, box.right), std::fmax(label->box.bottom, box.bottom)};
  }
  if (!SetHandleUnits(&label->nameText, name)) return false;
  label->lastX = word.x;
  label->lastBaseline = word.y;
  return true;
}

bool Named(const LabelRecord& label) { return label.nameText && GetHandleSize(label.nameText) > 0; }

// True when a part group of the system covers the staff and has a name.
bool GroupNamesStaff(const RecSystem& system, int32_t staff) {
  for (long g = 0; g < CountPartGroups(system.partGroups); ++g) {
    const RecPartGroup* group = PartGroupAt(system.partGroups, g);
    if (group->firstStaff <= staff && staff <= group->lastStaff && Named(group->name)) return true;
  }
  return false;
}

bool InBraceGroup(const RecSystem& system, int32_t staff) {
  for (long g = 0; g < CountPartGroups(system.partGroups); ++g) {
    const RecPartGroup* group = PartGroupAt(system.partGroups, g);
    if (group->kind == PART_GROUP_BRACE && group->firstStaff <= staff && staff <= group->lastStaff) return true;
  }
  return false;
}

float GroupMiddle(const RecPartGroup& group) { return (group.box.top + group.box.bottom) / 2; }

}  // namespace

std::u16string HandleUnits(Handle chars) {
  if (!chars) return std::u16string();
  const size_t units = static_cast<size_t>(GetHandleSize(chars)) / sizeof(char16_t);
  std::u16string text(units, u'\0');
  if (units) std::memcpy(&text[0], *chars, units * sizeof(char16_t));
  return text;
}

bool SetHandleUnits(Handle* chars, const std::u16string& units) {
  const Size bytes = static_cast<Size>(units.size() * sizeof(char16_t));
  if (!*chars && !(*chars = NewHandleBudget(0))) return false;
  SetHandleSizeBudget(*chars, bytes);
  if (GetHandleSize(*chars) != bytes) return false;
  if (bytes) std::memcpy(**chars, units.data(), static_cast<size_t>(bytes));
  return true;
}

bool AttachStaffName(RecPage* page, RecWord* word, bool staffAtBaseline) {
  RecStaff* staff = nullptr;
  if (staffAtBaseline) {
    staff = FindStaffAtY(page, word->y);
  } else {
    for (long s = 0; s < CountSystemRecords(page->systems) && !staff; ++s) {
      const RecSystem* system = SystemAt(page->systems, s);
      if (!(system->left > word->x)) continue;
      for (int32_t i = system->firstStaff; i <= system->lastStaff && i < CountStaves(page->staves); ++i) {
        RecStaff* candidate = StaffAt(page->staves, i);
        const float middle = (candidate->top + candidate->bottom) / 2;
        if (std::fabs(middle - WordMiddle(*word)) < gExpertParameters[DistanceMaxVertNomPortee] * candidate->interline) {
          staff = candidate;
          break;
        }
      }
    }
  }
  if (!staff) return false;
  LabelRecord* name = &staff->staffName;
  if (name->objectIndex == 0) name->objectIndex = word->id;
  if (!JoinWordToLabel(name, *word)) return false;
  word->category = kWordStaffName;
  word->relativeSize = staff->interline > 0 ? word->size / staff->interline : 0;
  return true;
}

bool AttachGroupName(RecPage* page, RecWord* word) {
  const float sp = GetPageMeanInterline(page);
  for (long s = 0; s < CountSystemRecords(page->systems); ++s) {
    const RecSystem* system = SystemAt(page->systems, s);
    if (!(system->left > word->x)) continue;
    for (long g = 0; g < CountPartGroups(system->partGroups); ++g) {
      RecPartGroup* group = PartGroupAt(system->partGroups, g);
      if (!(std::fabs(GroupMiddle(*group) - WordMiddle(*word)) < 2.5f * sp)) continue;
      if (Named(group->name) && !(std::fabs(group->name.lastX - word->x) < 4 * word->size)) continue;
      if (!JoinWordToLabel(&group->name, *word)) return false;
      TakeWordStyle(&group->name, *word);
      word->category = kWordGroupName;
      word->relativeSize = sp > 0 ? word->size / sp : 0;
      return true;
    }
  }
  return false;
}

void MoveStaffNamesToGroups(PDFDocument* document, RecPage* page) {
  const float sp = GetPageMeanInterline(page);
  for (long s = 0; s < CountSystemRecords(page->systems); ++s) {
    const RecSystem* system = SystemAt(page->systems, s);
    for (long g = 0; g < CountPartGroups(system->partGroups); ++g) {
      RecPartGroup* group = PartGroupAt(system->partGroups, g);
      long count = 0;
      for (int32_t i = group->firstStaff; i <= group->lastStaff && i < CountStaves(page->staves); ++i) {
        if (i < 0) continue;
        const RecStaff* staff = StaffAt(page->staves, i);
        const bool named = Named(staff->staffName);
        if ((!named && !GroupNamesStaff(*system, i)) || (named && InBraceGroup(*system, i))) ++count;
      }
      if (count == 0) continue;
      for (int32_t i = group->firstStaff; i <= group->lastStaff && i < CountStaves(page->staves); ++i) {
        if (i < 0) continue;
        RecStaff* staff = StaffAt(page->staves, i);
        if (!Named(staff->staffName)) continue;
        const long index = FindWordById(page->words, staff->staffName.objectIndex);
        if (index < 0) continue;
        RecWord* word = WordAt(page->words, index);
        if (!(std::fabs(WordMiddle(*word) - GroupMiddle(*group)) <
              gExpertParameters[DistanceMaxVertNomPortee] * sp))
          continue;
        word->category = kWordGroupName;
        LabelRecord* name = &group->name;
        if (Named(*name)) {
          if (!SetHandleUnits(&name->nameText, HandleUnits(name->nameText) + HandleUnits(staff->staffName.nameText)))
            continue;
        } else {
          Handle text = name->nameText;
          *name = staff->staffName;
          name->nameText = text;
          if (!SetHandleUnits(&name->nameText, HandleUnits(staff->staffName.nameText))) continue;
        }
        DisposeHandleBudget(staff->staffName.nameText);
        staff->staffName.nameText = nullptr;
      }
    }
  }
  (void)document;
}
