/*
 * Rates the buttons of a staff's family table against sounding notes to name a chord, and looks up
 * a button's notes by its name. Both paths take their bounds from ButtonCount and copy the
 * fixed-width fields into terminated buffers before treating them as text. The beat under the tick
 * decides how many notes must sound before a button can score.
 */
#include "engine/model/chord_buttons.h"

#include <cstring>

#include "engine/model/score_model.h"

namespace {

int ButtonCount(const FamilyRecord* family) {
  if (!family || !family->buttons || family->buttonColumns <= 0) return 0;
  // Each entry holds two buttons, hence the doubling: a block with 5 whole entries where the
  // layout has room for 8 gives 10 buttons.
  const Size whole = GetHandleSize(family->buttons) / static_cast<Size>(sizeof(FamilyButtonEntry));
  const Size rows = static_cast<Size>(kButtonRows) * family->buttonColumns;
  return static_cast<int>(2 * (whole < rows ? whole : rows));
}

const FamilyButton& ButtonAt(const FamilyRecord* family, int i) {
  return reinterpret_cast<const FamilyButtonEntry*>(*family->buttons)[i / 2].buttons[i % 2];
}

// The button's name, ended within its field whatever the table holds.
void CopyName(const FamilyButton& button, char out[kButtonNameSize]) {
  std::memcpy(out, button.name, kButtonNameSize - 1);
  out[kButtonNameSize - 1] = 0;
}

void CopyNotes(const FamilyButton& button, char out[kButtonNotesSize]) {
  std::memcpy(out, button.notes, kButtonNotesSize - 1);
  out[kButtonNotesSize - 1] = 0;
}

bool IsStrongBeat(Partition score, int32_t t) {
  int bar = GetMesureAtTime(score, t);
  if (bar < 0) bar = 0;
  const int64_t length = GetMesureLength(score, bar);
  const int grouping = GetMesureBeatGrouping(score, bar);
  // In a bar of 400 ticks grouped in 4, offset 250 is beat 2 and strong. Groupings of 2 and 3 have
  // only their first beat strong.
  const int64_t beat = length > 0 ? (int64_t{t} - GetMesureStartTime(score, bar)) * grouping / length : 0;
  return grouping == 2 || grouping == 3 ? beat == 0 : beat % 2 == 0;
}

// Notes are compared without regard to octave. Notes 60, 64, 67 against the list 0, 4, 7 earn 110
// + 100 + 100, then 5 for the list's first note and 3000 for the three notes covered, in all 3315.
// A foreign note costs 1.
int32_t ScoreButton(const int list[kMaxNoteList + 1], const int* notes, int noteCount, bool strong) {
  if (strong ? noteCount != 1 : noteCount < 2) return 0;
  int listCount = 0;
  while (listCount < kMaxNoteList && list[listCount] >= 0) ++listCount;
  int matched[kMaxNoteList] = {};
  int32_t score = 0;
  for (int n = 0; n < noteCount; ++n) {
    int j = 0;
    while (j < listCount && list[j] % 12 != notes[n] % 12) ++j;
    if (j == listCount) {
      score -= 1;
      continue;
    }
    score += score == 0 ? 110 : 100;
    ++matched[j];
  }
  if (listCount > 0 && matched[0] > 0) score += 5;
  for (int j = 0; j < listCount; ++j)
    if (matched[j] > 0) score += 1000;
  return score;
}

}  // namespace

void ChooseButtonChordName(Partition score, Portee staff, int32_t t, const int* notes, char out[kButtonNameSize]) {
  out[0] = 0;
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  const int buttons = ButtonCount(family);
  if (!score || buttons == 0 || !notes) return;
  int noteCount = 0;
  while (notes[noteCount] >= 0) ++noteCount;
  const bool strong = IsStrongBeat(score, t);
  int32_t best = 0;
  for (int i = 0; i < buttons; ++i) {
    char text[kButtonNotesSize];
    CopyNotes(ButtonAt(family, i), text);
    int list[kMaxNoteList + 1];
    ParseNoteList(text, list);
    const int32_t s = ScoreButton(list, notes, noteCount, strong);
    // Strictly greater, so the earliest button wins a tie, and a score of 0 or less leaves the
    // name empty.
    if (s > best) {
      best = s;
      CopyName(ButtonAt(family, i), out);
    }
  }
}

int GetButtonNotes(Portee staff, const char* name, int values[kMaxNoteList + 1]) {
  values[0] = -1;
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  const int buttons = ButtonCount(family);
  for (int i = 0; name && i < buttons; ++i) {
    char own[kButtonNameSize];
    CopyName(ButtonAt(family, i), own);
    if (std::strcmp(own, name) != 0) continue;
    char text[kButtonNotesSize];
    CopyNotes(ButtonAt(family, i), text);
    return ParseNoteList(text, values);
  }
  return 0;
}
