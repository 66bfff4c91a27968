// Staves of a score: creation, kinds, deletion and moving, names and
// identifiers, staff groups, and the end of their contents.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/model/event_regrouping.h"
#include "engine/model/param_curves.h"
#include "engine/model/score_model.h"
#include "engine/model/voice_params.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"

// A null score and an index outside 0..porteeCount-1 both give null, so callers such as
// FollowPorteeLink and DeleteGeneratedPortees can pass a link of -1 without testing it first.
Portee GetPortee(Partition score, int i) {
  if (!score || i < 0 || i >= (*score)->porteeCount) return nullptr;
  return (*score)->portees[i];
}

// The handle comes back cleared, so only fields whose resting value isn't zero are set here; -1 in
// an index field stands for none. The staff belongs to no score until AttachPortee lists it.
Portee AllocPortee() {
  auto staff = reinterpret_cast<Portee>(NewHandleClear(sizeof(PorteeRecord)));
  if (!staff) return nullptr;
  (*staff)->magic = kPorteeMagic;
  (*staff)->linkIndex = -1;
  (*staff)->sharedStaff = -1;
  (*staff)->trackIndex = -1;
  (*staff)->generatorIndex = -1;
  (*staff)->displayed = 1;
  (*staff)->trackGroup = 1;
  (*staff)->contentEnd = -1;
  (*staff)->driver.nextPedalTick = -1;
  (*staff)->driver.instrument = -1;
  ResetChannelParams(&(*staff)->channelParams);
  InitPorteeKindHandlers(staff);
  return staff;
}

namespace {

// The staves a list of `count` has room for: its block grows by half, so
// that a score built staff by staff copies its list a bounded number of
// times. A list that lost staves keeps its block, never smaller than this.
int PorteeListRoom(int count) {
  // The sizes run 4, 6, 9, 13, 19, 28: a count of 5 gives 6, a count of 7 gives 9. An empty list
  // gets 4.
  int room = 4;
  while (room < count) room += room / 2;
  return room;
}

}  // namespace

bool AttachPortee(Partition score, Portee staff) {
  int count = (*score)->porteeCount;
  if (count >= INT16_MAX) return false;
  Portee* list = (*score)->portees;
  // The block's size isn't stored; it is worked out from the count. With 4 staves the room is 4,
  // so the list is full and a block for 6 is made; with 5 the room is 6 and the staff simply goes
  // in. After deletions this may copy a block that still had room, which costs time but loses
  // nothing.
  if (!list || count == PorteeListRoom(count)) {
    // The new block is obtained before anything in the score changes, so a failure here leaves the
    // old list and count as they were and the staff still the caller's.
    list = reinterpret_cast<Portee*>(NewPtr(static_cast<Size>(PorteeListRoom(count + 1) * sizeof(Portee))));
    if (!list) return false;
    if (count > 0) std::memcpy(list, (*score)->portees, count * sizeof(Portee));
    if ((*score)->portees) DisposePtr((*score)->portees);
  }
  list[count] = staff;
  (*score)->portees = list;
  (*staff)->index = static_cast<int16_t>(count);
  (*staff)->score = score;
  MusicDocument* document = (*score)->document;
  // Identifier 0 means none given yet. A staff that already carries one keeps it, and once the
  // document's counter has reached INT32_MAX the staff stays at 0 instead of overflowing it.
  if (document && (*staff)->identifier == 0 && document->largestId < INT32_MAX)
    (*staff)->identifier = ++document->largestId;
  (*score)->porteeCount = static_cast<int16_t>(count + 1);
  ShiftPartGroupsForInsert(score, count);
  return true;
}

// Expects a staff already in the score's list, as NewPortee arranges. It records the kind but
// installs no handlers for it; that is left to SetPorteeKind.
bool InitPortee(Partition score, Portee staff, int32_t kind, int16_t clef) {
  PorteeRecord& p = **staff;
  p.score = score;
  p.flag = 1;
  p.shown = 1;
  p.owner = 0;
  p.kind = kind;
  // An audio track starts out hidden in variants: IsPorteeVisible reads this flag in view modes 1
  // to 3 and while a document is being saved.
  p.hiddenInVariant = kind == kPorteeAudioTrack ? 1 : 0;
  p.firstClef = clef;
  p.pan = 64;
  p.volume = 127;
  p.levelFactor = 1.0f;
  p.musicSize = 72;
  p.slopeSetting = 100;
  p.lookupIndex = 0;
  p.lookupTick = 0;
  p.changeCacheIndex = -2;
  p.stepCount = 4;
  for (uint8_t& display : p.displaySwitches) display = 1;
  p.track.staffSwitch = 1;
  constexpr int16_t kLyricFont = 20;  // Times
  for (LyricLineSettings& line : p.lyricSettings) {
    line.font = {kLyricFont, 0, 12, {0, 0, 0}};
    line.slotMode = kSlotsAtNotes;
  }
  // The first clef and key, shown at bar 0.
  ClefSpec first;
  ClefFromCode(clef, &first);
  KeySignature key;
  DefaultKey(&key);
  // The lock is counted up and down, not set and cleared, so one already held by a caller is still
  // in force after this.
  ++(*score)->lock;
  ApplyChange(score, staff, 0, &key, &first, 0, kChangeClef | kChangeKey | kChangeTime, 0);
  --(*score)->lock;
  return true;
}

namespace {

// Callbacks through which the model reaches the layout. Each entry is null until
// SetPorteeLayoutServices fills it, and the functions below test their entry first, so staves can
// be built and edited with no layout present.
PorteeLayoutServices gLayoutServices = {};

// These handlers do nothing or answer zero. InitPorteeKindHandlers installs them so that a staff
// has something callable before its kind is set.
void NoLayout(Portee) {}
// The display result is optional, so a caller that doesn't want it may pass null.
int32_t NoPosition(Portee, int32_t, int32_t, PorteeObjet*, uint8_t* display) {
  if (display) *display = 0;
  return 0;
}
int32_t NoPointPitch(Portee, int32_t, int32_t, uint8_t, PorteeObjet*, uint8_t) { return 0; }
uint8_t NoBox(Portee, int32_t, int32_t box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  return 0;
}

}  // namespace

// Replaces the whole table; an entry left null in services turns that service off.
void SetPorteeLayoutServices(const PorteeLayoutServices& services) { gLayoutServices = services; }

int32_t GetVoltaHeight(Partition score, const RenvoiRecord* mark) {
  return gLayoutServices.voltaHeight ? gLayoutServices.voltaHeight(score, mark) : 0;
}

void LayoutBaseMesures(Partition score) {
  if (gLayoutServices.layoutMesures) gLayoutServices.layoutMesures(score);
}

// Pages are laid out for the whole document, so a score that belongs to none is passed over.
void LayoutScorePages(Partition score) {
  if (score && (*score)->document && gLayoutServices.layoutPages) gLayoutServices.layoutPages((*score)->document);
}

void FreeScorePages(Partition score) {
  if (score && gLayoutServices.freePages) gLayoutServices.freePages(score);
}

void PreserveStaffGraphics(Partition score, bool byObject) {
  if (score && gLayoutServices.preserveGraphics) gLayoutServices.preserveGraphics(score, byObject);
}

void RestoreStaffGraphics(Partition score, bool byObject) {
  if (score && gLayoutServices.restoreGraphics) gLayoutServices.restoreGraphics(score, byObject);
}

void DeleteStaffGraphicsInRange(Portee staff, int firstBar, int barCount) {
  if (staff && gLayoutServices.deleteGraphicsInRange) gLayoutServices.deleteGraphicsInRange(staff, firstBar, barCount);
}

// The layout's own sort takes precedence; without it the graphics are ordered here by start alone,
// those with equal starts keeping their order.
void SortStaffGraphics(Portee staff) {
  if (!staff || !(*staff)->header) return;
  if (gLayoutServices.sortGraphics) {
    gLayoutServices.sortGraphics(staff);
    return;
  }
  Handle table = GetPorteeHeader(staff)->graphics;
  if (!table) return;
  // The number of records the block can really hold limits the sort, so a graphicCount larger than
  // the table can't lead it past the end.
  const int held = static_cast<int>(GetHandleSize(table) / static_cast<Size>(sizeof(GraphicObject)));
  GraphicObject* records = reinterpret_cast<GraphicObject*>(*table);
  std::stable_sort(records, records + std::min<int>((*staff)->graphicCount, held),
                   [](const GraphicObject& a, const GraphicObject& b) { return a.start < b.start; });
}

// Id 0 stands for no symbol and is ignored.
void DeleteSymbolGraphic(int32_t id, Portee staff) {
  if (id != 0 && staff && gLayoutServices.deleteGraphicByKey) gLayoutServices.deleteGraphicByKey(id, staff);
}

void DeleteObjetGraphicsOf(int paramIndex, Portee staff) {
  if (paramIndex >= 0 && staff && gLayoutServices.deleteObjetGraphics) gLayoutServices.deleteObjetGraphics(paramIndex, staff);
}

void DeleteScoreChordGridLines(Partition score, int first, int count) {
  if (score && gLayoutServices.deleteChordGridLines) gLayoutServices.deleteChordGridLines(score, first, count);
}

// Without a layout service the grid lines are released here, so the score doesn't keep them for
// want of a layout.
void FreeScoreChordGrid(Partition score) {
  if (!score) return;
  if (gLayoutServices.freeChordGrid) {
    gLayoutServices.freeChordGrid(score);
    return;
  }
  DisposeHandleAndClear(&(*score)->gridLines);
  (*score)->gridLineCount = 0;
}

int GetScoreLastUsedGridLine(Partition score) {
  return score && gLayoutServices.lastUsedGridLine ? gLayoutServices.lastUsedGridLine(score) : 0;
}

bool SortLinkChainOf(Portee staff, int i) {
  return staff && gLayoutServices.sortLinkChain && gLayoutServices.sortLinkChain(staff, i);
}

// On false, the three results are left untouched, so the caller must not read them unless it set
// them beforehand.
bool ComputeChainLevelsOf(Portee a, int i, Portee b, int j, int16_t* startLevel, int16_t* endLevel,
                          int16_t* split) {
  if (!a || !b || !gLayoutServices.computeChainLevels) return false;
  gLayoutServices.computeChainLevels(a, i, b, j, startLevel, endLevel, split);
  return true;
}

int CollectPlainchantLyricSlots(MesureSlot* slots, Portee staff, int bar, bool positions, bool times) {
  if (!staff || !gLayoutServices.collectLyricSlots) return 0;
  return gLayoutServices.collectLyricSlots(slots, staff, bar, positions, times);
}

int32_t GetObjetXShift(Portee staff, int i) {
  if (!staff || !gLayoutServices.objetXOffset) return 0;
  return gLayoutServices.objetXOffset((*staff)->score, staff, i);
}

void InitPorteeKindHandlers(Portee staff) {
  PorteeKindHandlers& h = (*staff)->handlers;
  // Clearing the whole structure first drops whatever an earlier kind installed in handlers not
  // set below.
  h = PorteeKindHandlers{};
  h.layoutProc = NoLayout;
  h.objetYProc = NoPosition;
  h.objetY2Proc = NoPosition;
  h.pointToPitchProc = NoPointPitch;
  h.objetBoxProc = NoBox;
}

// Returns true on each path, even for a null staff. A tempo staff is set up here whether or not a
// layout is present; other kinds go to installKind when there is one. The layout handler then runs
// at once, so the staff's measures follow its new kind.
bool SetPorteeKind(int32_t kind, Portee staff) {
  if (!staff) return true;
  if (kind == kPorteeTempo) {
    PorteeRecord& p = **staff;
    p.kind = kind;
    p.pitched = 0;
    // An instrument of -1 means none, and AddInstrumentTransposition then leaves pitches as they
    // are.
    p.instrument = -1;
  } else if (gLayoutServices.installKind) {
    gLayoutServices.installKind(kind, staff);
  } else {
    // Without the layout's tables the kind is still recorded.
    PorteeRecord& p = **staff;
    p.kind = kind;
    p.pitched = (kind == kPorteeNormal || kind == kPorteeTablature || kind == kPorteeVoice) ? 1 : 0;
  }
  if ((*staff)->handlers.layoutProc) (*staff)->handlers.layoutProc(staff);
  return true;
}

// The steps are allocate, attach, initialise, set the kind. Null means failure, with the score's
// list no longer holding the staff.
Portee NewPortee(Partition score, int32_t kind, int16_t clef) {
  Portee staff = AllocPortee();
  if (!staff) {
    ReportAlert("New portee : plus de place memoire");
    return nullptr;
  }
  if (!AttachPortee(score, staff)) {
    // The score doesn't list the staff yet, so disposing of its handle is enough. After attachment
    // a failure has to go through DeletePortee, which also takes it out of the list.
    DisposeHandle(reinterpret_cast<Handle>(staff));
    return nullptr;
  }
  if (!InitPortee(score, staff, kind, clef) || !SetPorteeKind(kind, staff)) {
    DeletePortee(score, (*staff)->index);
    return nullptr;
  }
  return staff;
}

// A new staff takes the clef and key changes of the first staff it can
// share them with, so that it joins the score in the key it is in.
static void CopyChangesOfCompatibleStaff(Partition score, Portee staff) {
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee other = (*score)->portees[i];
    int32_t kind = (*other)->kind;
    // The new staff is already in the list, so it must skip itself. Only normal, percussion and
    // voice staves can lend their changes.
    if (other == staff || (kind != kPorteeNormal && kind != kPorteePercussion && kind != kPorteeVoice)) continue;
    // The copy is made before the staff's own changes are disposed of, so when memory is short it
    // keeps those InitPortee gave it.
    Handle copy = DuplicatePorteeChanges(other);
    if (!copy) return;
    DisposePorteeChanges(staff);
    (*staff)->changes = copy;
    (*staff)->changeCount = static_cast<int16_t>(GetHandleSize(copy) / static_cast<int>(sizeof(PorteeChange)));
    uint8_t shown = (*staff)->shown;
    (*staff)->shown = 0;
    // The count and table are fetched again each round and r is a copy, so no pointer into the
    // table is held across ApplyChange, which works on this same staff.
    for (int k = 0; k < PorteeChangeCount(staff); ++k) {
      PorteeChange r = PorteeChanges(staff)[k];
      ApplyChange(score, staff, r.bar, &r.key, &r.clef, 0, r.shownFlags, r.changeFlags);
    }
    (*staff)->shown = shown;
    return;
  }
}

// Builds on NewPortee, which makes a bare staff; this one also takes over the score's existing
// changes and asks for the bars to be updated.
Portee AddPortee(Partition score, int32_t kind, int16_t clef) {
  Portee staff = NewPortee(score, kind);
  if (!staff) return nullptr;
  (*staff)->firstClef = clef;
  // The count already includes the new staff, so above 1 means there is another to copy from.
  if (kind != kPorteeVoice && (*score)->porteeCount > 1) CopyChangesOfCompatibleStaff(score, staff);
  ClefSpec first;
  ClefFromCode(clef, &first);
  // Must follow the copying: the copied changes bring the other staff's clef, and this puts the
  // requested one back at bar 0.
  ApplyClefToPortee(score, staff, 0, &first);
  if (gLayoutServices.updateSizes) gLayoutServices.updateSizes(staff);
  RequestUpdate(score, kUpdateMesures);
  return staff;
}

void ClearPorteeObjets(Portee staff) {
  // Parameters are freed while the objects still exist, since each paramIndex is read from the
  // table that is emptied next.
  for (int i = 0; i < (*staff)->objectCount; ++i) FreeParamEffet(staff, Objets(staff)[i].paramIndex);
  if ((*staff)->objects) SetHandleSize((*staff)->objects, 0);
  (*staff)->objectCount = 0;
  InvalidateObjetTimes(staff, 0);
}

// Frees the contents and the record but doesn't touch the score's list; RemovePortee closes that
// gap. The record goes last because the calls before it reach their data through it.
void FreePortee(Portee staff) {
  if (!staff) return;
  DisposeHandleAndClear(&(*staff)->objects);
  (*staff)->objectCount = 0;
  FreeParamEffetSymbolLists((*staff)->paramEffets, (*staff)->paramEffetCount);
  (*staff)->paramEffets = nullptr;
  (*staff)->paramEffetCount = 0;
  DisposePorteeChanges(staff);
  FreeDynamics(staff);
  FreeEffets(staff);
  FreeStaffLevelRamps(staff);
  FreePorteeHeader(staff);
  // Stream 0 means the track has none open.
  if ((*staff)->track.stream != 0) gPlaybackServices.FreeAudioStream((*staff)->track.stream);
  (*staff)->track.stream = 0;
  FreePorteeTexts(staff);
  DisposeVoiceParamsHandle(&(*staff)->voiceParams);
  FreePorteeAuxList(staff);
  DisposeHandle(reinterpret_cast<Handle>(staff));
}

namespace {

// The staff taken out of the score, the level lists of the others left as
// they are.
bool RemovePortee(Partition score, int i) {
  Portee staff = GetPortee(score, i);
  if (!staff) return false;
  Portee* list = (*score)->portees;
  int count = (*score)->porteeCount;
  // A group of two can't outlive the loss of one staff, so the roles and joins of both are cleared
  // and the survivor stands alone.
  if (CountPorteesInGroup(staff) == 2) {
    for (int j = GetFirstPorteeOfGroup(score, i); j < count; ++j) {
      bool joined = (*list[j])->joinWithNext;
      (*list[j])->groupRole = 0;
      (*list[j])->joinWithNext = 0;
      if (!joined) break;
    }
  } else if (i > 0 && (*staff)->groupRole != 0 && (*list[i - 1])->joinWithNext) {
    // Losing the last staff of a larger group: with a middle staff of role 1 followed by the
    // removed one of role 2, the middle staff stops joining and takes role 2, so
    // GetLastPorteeOfGroup still finds an end.
    if (!(*staff)->joinWithNext) (*list[i - 1])->joinWithNext = 0;
    if ((*list[i - 1])->groupRole == 1) (*list[i - 1])->groupRole = (*staff)->groupRole;
  }
  // Works from the staff's own record, so it has to come before FreePortee.
  ShiftPartGroupsForDelete(staff);
  FreePortee(staff);
  std::memmove(list + i, list + i + 1, (count - i - 1) * sizeof(Portee));
  --count;
  (*score)->porteeCount = static_cast<int16_t>(count);
  PartitionRecord& s = **score;
  // Selection 2..4 becomes 2..3 whether staff 2 or staff 4 goes. For 3..3 with staff 3 removed,
  // the last drops to 2 and the line after next pulls the first down with it.
  if (s.selectionFirstPortee > i) s.selectionFirstPortee = std::max(0, s.selectionFirstPortee - 1);
  if (s.selectionLastPortee >= i) s.selectionLastPortee = std::max(0, s.selectionLastPortee - 1);
  if (s.selectionFirstPortee > s.selectionLastPortee) s.selectionFirstPortee = s.selectionLastPortee;
  if (count == 0) {
    // A null list makes the next AttachPortee allocate afresh.
    DisposePtr((*score)->portees);
    (*score)->portees = nullptr;
  }
  // Removing the last staff shifts no other, so the indexes still hold.
  if (i < count) RenumberPortees(score);
  return true;
}

}  // namespace

bool DeletePortee(Partition score, int i) {
  // A bad index is refused before the level lists are thrown away.
  if (!GetPortee(score, i)) return false;
  // Its records may have placed levels on other staves: every list is made
  // again on its next query.
  FreeLevelRamps(score);
  return RemovePortee(score, i);
}

void DeleteAllPortees(Partition score) {
  // The variants keep what they stored: no staff deleted here is their
  // business, so their table is set aside meanwhile.
  MusicDocument* document = (*score)->document;
  Handle variants = document ? document->variants : nullptr;
  if (document) document->variants = nullptr;
  FreeLevelRamps(score);
  // Going from the end, each removal takes the last staff, so nothing is shifted or renumbered on
  // the way.
  for (int i = (*score)->porteeCount - 1; i >= 0; --i) RemovePortee(score, i);
  if (document) document->variants = variants;
}

// Makes each staff's index equal its place in the list. The old indexes are kept until the style
// links, which still use them, have been translated.
void RenumberPortees(Partition score) {
  const int count = (*score)->porteeCount;
  std::vector<int16_t> old(static_cast<size_t>(count));
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    PorteeRecord& p = **(*score)->portees[i];
    old[i] = p.index;
    if (p.owner == 0 && p.index != i) moved = true;
    p.index = static_cast<int16_t>(i);
  }
  if (!moved) return;
  // The style links name the staves that play them by index.
  for (int k = 0; k < StylePorteeLinkCount(score); ++k) {
    int16_t& staff = StylePorteeLinksOf(score)[k].generatedStaff;
    for (int i = 0; staff >= 0 && i < count; ++i)
      if (old[i] == staff) {
        // The search must stop here, since the rewritten link could match a later entry. With old
        // indexes 0, 2, 1, a link to 2 becomes 1; going on, it would meet old index 1 and turn
        // back into 2.
        staff = static_cast<int16_t>(i);
        break;
      }
  }
}

void MovePortee(Partition score, Portee staff, int j) {
  int count = (*score)->porteeCount;
  int i = (*staff)->index;
  // Refuses a staff that isn't at its recorded place in this score, for instance one belonging to
  // another score.
  if (i < 0 || i >= count || (*score)->portees[i] != staff) return;
  j = std::clamp(j, 0, count - 1);
  // Receives the old and new positions while the list still has its old order.
  MovePartGroupStaff(score, i, j);
  Portee* list = (*score)->portees;
  // Moving staff 1 to place 3 slides 2 and 3 down to 1 and 2; moving 3 to 1 slides 1 and 2 up.
  // When j equals i, zero bytes move.
  if (j > i)
    std::memmove(list + i, list + i + 1, (j - i) * sizeof(Portee));
  else
    std::memmove(list + j + 1, list + j, (i - j) * sizeof(Portee));
  list[j] = staff;
  RenumberPortees(score);
}

void DeletePorteesOfOwner(Partition score, int32_t owner) {
  // Runs backwards because a deletion shifts only the staves after it, which have already been
  // examined.
  for (int i = (*score)->porteeCount - 1; i >= 0; --i)
    if ((*(*score)->portees[i])->owner == owner) DeletePortee(score, i);
}

void DeleteGeneratedPortees(Partition score) {
  for (int k = 0; k < StylePorteeLinkCount(score); ++k) {
    int16_t& staff = StylePorteeLinksOf(score)[k].generatedStaff;
    Portee generated = GetPortee(score, staff);
    // Links are cut before any staff is deleted, so the renumbering that follows can't carry them
    // over to another staff.
    if (generated && (*generated)->owner != 0) staff = -1;
  }
  // Staves with owner 0, the ones not generated, are left in place.
  for (int32_t owner : {2, 1, 6, 4, 5}) DeletePorteesOfOwner(score, owner);
}

void DeleteEmptyPortees(Partition score) {
  for (int i = (*score)->porteeCount - 1; i >= 0; --i) {
    Portee staff = (*score)->portees[i];
    PorteeRecord& p = **staff;
    bool keep = p.textCount > 0 || p.graphicCount > 0 || p.chordDiagramCount > 0 ||
                p.dynamicsCount > 0 || p.kind == kPorteeAudioTrack;
    PorteeObjet* objets = Objets(staff);
    // Only an object with a pitch of 0 or more counts as content, so a staff holding nothing but
    // objects of negative pitch is still deleted.
    for (int j = 0; !keep && j < p.objectCount; ++j) keep = objets[j].pitch >= 0;
    if (keep) continue;
    // The variants are told first, while i still names this staff.
    RemovePorteeFromVariants(score, i);
    DeletePortee(score, i);
  }
  // One update after the loop serves all the deletions.
  RequestUpdate(score, kUpdateMesures | kUpdatePages);
  UpdatePartition(score, kUpdateMesures | kUpdatePages);
}

namespace {

// Copies at most 255 bytes, never cutting a character in two.
void CopyName(char (&field)[256], const char* text) {
  if (!text) text = "";
  // The field has 256 bytes. The length is measured up to 256 but cut to 255, leaving a byte for
  // the terminator. A two-byte character that would begin at byte 255 is dropped whole, so 254
  // bytes are kept.
  size_t length = Utf8PrefixLength(text, strnlen(text, sizeof field), sizeof field - 1);
  std::memcpy(field, text, length);
  field[length] = 0;
}

}  // namespace

// A null text empties the name.
void SetPorteeName(Portee staff, const char* text) { CopyName((*staff)->name, text); }

void SetPorteeAbbreviation(Portee staff, const char* text) { CopyName((*staff)->abbreviation, text); }

void GetPorteeName(Portee staff, char buffer[256]) {
  const char* name = (*staff)->name;
  // A name may open with a header running from byte 1 to byte 2. Byte 1, header, byte 2, "Flute"
  // gives "Flute"; a header that isn't closed gives an empty name.
  if (name[0] == 1) {
    const char* end = std::strchr(name, 2);
    name = end ? end + 1 : "";
  }
  std::snprintf(buffer, 256, "%s", name);
}

// Makes the identifiers of the current score unique and fills in missing ones. Identifiers 5, 5, 7
// become 5, 0, 7 in the first pass and, if the document's counter is no higher than 7, 5, 8, 7 in
// the second.
void DedupPorteeIds(MusicDocument* document) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return;
  int count = (*score)->porteeCount;
  int32_t largest = 1;
  for (int i = 0; i < count; ++i) {
    PorteeRecord& p = **(*score)->portees[i];
    // Each staff is compared only with those before it, so the first holder of an identifier keeps
    // it.
    for (int j = 0; j < i && p.identifier != 0; ++j)
      if ((*(*score)->portees[j])->identifier == p.identifier) p.identifier = 0;
    largest = std::max(largest, p.identifier);
  }
  document->largestId = std::max(document->largestId, largest);
  // Needs its own pass: new identifiers may be handed out only once the largest in use is known.
  for (int i = 0; i < count; ++i) {
    PorteeRecord& p = **(*score)->portees[i];
    if (p.identifier == 0) p.identifier = ++document->largestId;
  }
}

bool IsPorteeVisible(Partition score, int i) {
  Portee staff = GetPortee(score, i);
  if (!staff || !(*staff)->shown) return false;
  // View modes 1 to 3 respect the hidden flag; in other modes it counts only while saving. A staff
  // whose shown flag is off is invisible in each case.
  if ((*score)->viewMode >= 1 && (*score)->viewMode <= 3) return !(*staff)->hiddenInVariant;
  // A document being saved stores what its variant shows.
  return !gSavingDocument || !(*staff)->hiddenInVariant;
}

// Goes from a generated staff to the one it stands for: 5 linked to 3 and 3 to 1 gives 1. The walk
// ends at a staff of owner 0, at a link to no staff or at a staff linked to itself, and the guard
// ends it if links form a circle.
int FollowPorteeLink(Partition score, Portee staff) {
  for (int guard = 0; guard < (*score)->porteeCount; ++guard) {
    PorteeRecord& p = **staff;
    Portee linked = GetPortee(score, p.linkIndex);
    if (p.owner == 0 || !linked || p.linkIndex == p.index) break;
    staff = linked;
  }
  return (*staff)->index;
}

int AddInstrumentTransposition(Partition score, Portee staff, int pitch) {
  // A negative pitch is no note, so it is passed through and not shifted.
  if (pitch < 0 || !staff) return pitch;
  int instrument = (*staff)->instrument;
  if (instrument < 0 || instrument >= (*score)->instrumentCount) return pitch;
  int transposition = (*score)->instruments[instrument].transposition;
  // A transposition of 9999 is treated as none. With -2, pitch 60 becomes 58.
  return transposition == 9999 ? pitch : pitch + transposition;
}

namespace {

// Doesn't check i, so callers clamp or test it first.
PorteeRecord& At(Partition score, int i) { return **(*score)->portees[i]; }

// Gives 0 for an empty score, which isn't a valid index there; hence the porteeCount tests before
// it is called.
int ClampIndex(Partition score, int i) {
  return std::max(0, std::min(i, (*score)->porteeCount - 1));
}

}  // namespace

// A staff's joinWithNext ties it to the one below, so the group starts at the first staff whose
// predecessor doesn't join. Role 0 is a staff on its own.
int GetFirstPorteeOfGroup(Partition score, int i) {
  if ((*score)->porteeCount == 0) return 0;
  i = ClampIndex(score, i);
  if (At(score, i).groupRole != 0)
    while (i > 0 && At(score, i - 1).joinWithNext) --i;
  return i;
}

// Starts from the top of the group and goes down to the staff of role 2, which marks the end;
// without one it stops at the score's last staff.
int GetLastPorteeOfGroup(Partition score, int i) {
  if ((*score)->porteeCount == 0) return 0;
  i = GetFirstPorteeOfGroup(score, i);
  if (At(score, i).groupRole == 0) return i;
  while (i < (*score)->porteeCount - 1 && At(score, i).groupRole != 2) ++i;
  return i;
}

Portee GetGroupFirstPorteeHandle(Portee staff) {
  if ((*staff)->groupRole == 0) return staff;
  Partition score = (*staff)->score;
  return (*score)->portees[GetFirstPorteeOfGroup(score, (*staff)->index)];
}

// Counts along the joins and not by role. RemovePortee relies on this to recognise a group of two.
int CountPorteesInGroup(Portee staff) {
  if ((*staff)->groupRole == 0) return 1;
  Partition score = (*staff)->score;
  int first = GetFirstPorteeOfGroup(score, (*staff)->index);
  int n = 1;
  for (int j = first; j < (*score)->porteeCount - 1 && At(score, j).joinWithNext; ++j) ++n;
  return n;
}

// Looks only downwards from i and returns the furthest staff of role 2 in the joined run, or i
// itself when there is none.
int GetLastPorteeInGroupRun(Partition score, int i) {
  if ((*score)->porteeCount == 0) return 0;
  i = ClampIndex(score, i);
  int result = i;
  if (At(score, i).groupRole != 0 && At(score, i).joinWithNext) {
    for (int j = i; j < (*score)->porteeCount; ++j) {
      if (At(score, j).groupRole == 2) result = j;
      if (!At(score, j).joinWithNext) break;
    }
  }
  return result;
}

// Follows the joins whatever the roles. An index out of range comes back unchanged, not clamped.
int GetLastJoinedPortee(Partition score, int i) {
  if (i < 0 || i >= (*score)->porteeCount) return i;
  if (At(score, i).groupRole == 0 || !At(score, i).joinWithNext) return i;
  int j = i;
  while (j < (*score)->porteeCount - 1 && At(score, j).joinWithNext) ++j;
  // A tempo staff closing the run is left out, though the result doesn't go above i.
  if (j > i && At(score, j).kind == kPorteeTempo) --j;
  return j;
}

// Stores each staff's end in soundingEnd and returns the largest less 2; the stored values aren't
// reduced. A score without staves gives 0.
int32_t ComputeSoundingEnd(Partition score) {
  int count = score ? (*score)->porteeCount : 0;
  if (count == 0) return 0;
  int64_t largest = 0;
  for (int s = 0; s < count; ++s) {
    Portee staff = (*score)->portees[s];
    int64_t end = GetPorteeEndTime(staff);
    PorteeObjet* objets = Objets(staff);
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      const PorteeObjet& o = objets[i];
      int64_t start = GetObjetTime(staff, i);
      // Notes sound for a percentage of their duration: 480 at 50 lasts 240, so one starting at
      // 960 ends at 1200. Other objects count in full. 64 bits keep the product and the sum from
      // overflowing.
      int64_t length = o.pitch >= 0 ? static_cast<int64_t>(o.duration) * o.playedLength / 100 : o.duration;
      end = std::max(end, start + length);
    }
    (*staff)->soundingEnd = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    largest = std::max(largest, end);
  }
  return static_cast<int32_t>(std::min<int64_t>(largest, INT32_MAX)) - 2;
}

void CopyPorteeLayoutFields(Portee from, Portee to) {
  if (!from || !to || from == to) return;
  (*to)->viewRect.top = (*from)->viewRect.top;
  (*to)->viewRect.bottom = (*from)->viewRect.bottom;
}

void UpdatePorteesLayout(Partition score) {
  if (!score) return;
  int32_t zoom = static_cast<int32_t>((*score)->hResolution * (*score)->scale);
  // A small scale can truncate the product to 0, so the zoom is held at 1 or more in size for what
  // divides or scales by it.
  gDrawingZoom = zoom == 0 ? 1 : zoom;
  // Room on the left for the widest staff label.
  int16_t largest = 16;
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    Portee staff = (*score)->portees[i];
    if ((*staff)->handlers.layoutProc) (*staff)->handlers.layoutProc(staff);
    const PorteeRecord& p = **staff;
    if (p.shown && p.metrics.labelWidth > largest) largest = p.metrics.labelWidth;
    // Joined staves share the same top and bottom. It follows the staff's own layoutProc so as not
    // to be overwritten, and going in order passes the first staff's values down the whole run.
    if (i > 0 && (*(*score)->portees[i - 1])->joinWithNext) CopyPorteeLayoutFields((*score)->portees[i - 1], staff);
  }
  if ((*score)->viewMode >= 1 && (*score)->viewMode <= 3) {
    largest = 0;
  } else {
    // 16 points at 72 to the inch, rounded to pixels: zoom 72 gives 16, zoom 100 gives 22.
    int32_t v = static_cast<int32_t>(std::floor(gDrawingZoom * 16.0f / 72.0f + 0.5f));
    if (v == 0) v = 1;
    int32_t widest = 0;
    // A score without bars yet has no signature to make room for.
    if ((*score)->barTables[0]) UpdatePartition(score, kUpdateMesures);
    // Fetched after the update above, which may have changed the bars.
    Handle table = (*score)->barTables[0] ? GetPartitionBarTable(score) : nullptr;
    const int count = MesureTableCount(table);
    for (int n = 0; n < count; ++n) widest = std::max(widest, reinterpret_cast<MesureRecord*>(*table)[n].timeSigWidth);
    // With zoom 72, a label width of 20 and a widest signature of 12, the room is the larger of 20
    // and 16 + 10 + 12, so 38. The sum is made in 64 bits and clamped to fit the 16-bit field.
    largest = static_cast<int16_t>(std::clamp<int64_t>(std::max<int64_t>(largest, int64_t{v} + 10 + widest), 0, INT16_MAX));
  }
  (*score)->largestStaffHeight = largest;
}
