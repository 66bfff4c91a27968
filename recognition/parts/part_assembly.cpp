// Score building: staff matching into parts, the assembly of the part bar
// lists with padding for absent parts, and the part-level rules.
#include "recognition/parts/part_assembly.h"

#include "recognition/corrections/corrections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "recognition/accidentals/accidentals.h"
#include "recognition/bars/bars.h"
#include "recognition/command_line.h"
#include "recognition/corrections/corrections.h"
#include "recognition/document_driver.h"
#include "recognition/partgroups/part_groups.h"
#include "recognition/parts/part_table.h"
#include "recognition/parts/staff_matching.h"
#include "recognition/records/clef_pitch.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/system_records.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "recognition/systems/systems.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/text_encoding.h"
#include "toolbox/core/user_interface.h"

namespace {

constexpr int16_t kNoPart = -2;
constexpr int16_t kNoForcedPart = -1;
constexpr int16_t kPhaseMatching = 11;
// Whether to go on after the user stopped the rhythm correction.
constexpr int16_t kAskGoOnAfterStop = 65;
constexpr size_t kMaxStaffLabel = 254;
constexpr int32_t kHalfNoteTicks = 80640;
constexpr int32_t kSlashHeadCode = 159;
constexpr int32_t kRepeatLastBarCode = 212;  // REPETE_DERNIERE_MESURE
constexpr int32_t kNoScoreFirstPage = 999999;
// Bar-line styles from which on a style passes to a neighbour.
constexpr int32_t kPassingStyle = 3;
// Multi-staff parts keep slash and distance slots for their first staves.
constexpr int kSlots = kMaxPartStaves;

long PartCount(PDFDocument* document) { return CountPartRecords(document->parts); }
RecPart* Part(PDFDocument* document, long index) { return PartAt(document->parts, index); }

void SetStaffNumberOfSymbols(RecStaff* staff, int16_t number) {
  const long bars = CountBarRecords(staff->bars);
  for (long b = 0; b < bars; ++b) {
    Handle symbols = BarAt(staff->bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) SymbolAt(symbols, i)->staff = number;
  }
}

// A clef as one number: its kind, line and octave.
int32_t ClefIdentity(const RecSymbol& clef) {
  return clef.clef.clefKind * 256 + (clef.clef.offsetLigne + 8) * 16 + (clef.clef.offsetOctave + 4);
}

// The clef the staff shows before its first note or rest and the last clef
// it prints, 0 for none.
void FindStaffClefs(const RecStaff* staff, int32_t* first, int32_t* last) {
  *first = *last = 0;
  bool played = false;
  for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
    Handle symbols = BarAt(staff->bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      const RecSymbol& s = *SymbolAt(symbols, i);
      if (IsNoteOrRest(s)) played = true;
      if (s.kind != kSymbolClef) continue;
      if (!played && *first == 0) *first = ClefIdentity(s);
      *last = ClefIdentity(s);
    }
  }
}

StaffDescription DescribeStaff(RecPage* page, const RecSystem& system, long systemIndex, RecStaff* staff) {
  StaffDescription d;
  std::string label = GetPartGroupNames(system.partGroups, staff->staffIndex);
  const std::string name = NameTextUtf8(staff->staffName.nameText);
  // A staff outside every named group is labelled by its own name alone.
  if (!name.empty()) label += (label.empty() ? "" : "/") + name;
  d.label = CutUtf8(label, kMaxStaffLabel);
  d.pageIndex = static_cast<int16_t>(page->pageIndex);
  d.systemIndex = static_cast<int16_t>(systemIndex);
  d.staffIndex = static_cast<int16_t>(staff->staffIndex);
  if (const RecPartGroup* group = FindGrandStaffGroup(page, system, staff->staffIndex)) {
    d.bracedAbove = staff->staffIndex < group->lastStaff;
    d.bracedBelow = staff->staffIndex > group->firstStaff;
  }
  d.isTablature = staff->isTablature;
  d.lineCount = staff->lineCount;
  d.hasLyrics = staff->hasLyrics;
  d.hasChords = staff->hasChords;
  d.hasNotes = StaffHasNotes(staff);
  d.interline = staff->interline;
  FindStaffClefs(staff, &d.firstClef, &d.lastClef);
  return d;
}

// Part `part` of a staff matched there with its forced part; -2 none.
int16_t PartOfMatchedStaff(PDFDocument* document, RecStaff* staff, int32_t found) {
  if (staff->forcedPart == kNoPart || found < 0) return kNoPart;
  if (staff->forcedPart == kNoForcedPart) {
    if (!EnsurePartCount(document, found)) return kNoPart;
    const int16_t linked = Part(document, found)->linkedPart;
    const int32_t part = linked >= 0 && linked < PartCount(document) ? linked : found;
    return static_cast<int16_t>(part);
  }
  const int32_t forced = staff->forcedPart;
  if (!EnsurePartCount(document, std::max(found, forced))) return kNoPart;
  if (found < forced) {
    Part(document, found)->linkedPart = static_cast<int16_t>(forced);
    Part(document, found)->used = 1;
  }
  return static_cast<int16_t>(forced);
}

// Makes room for `count` bars in the part's list; false when memory ran out.
bool EnsureBarRoom(RecPart* part, long count) {
  if (!part->bars) part->bars = NewHandleBudget(0);
  if (!part->bars) return false;
  const long have = CountBarRecords(part->bars);
  if (have >= count) return true;
  SetHandleSizeBudget(part->bars, static_cast<Size>(sizeof(RecBar) * static_cast<size_t>(count)));
  if (CountBarRecords(part->bars) < count) return false;
  std::memset(BarAt(part->bars, have), 0, sizeof(RecBar) * static_cast<size_t>(count - have));
  return true;
}

// Empty bars take the part up to `m` bars; the first of them opens the
// system when the part had none of it.
void PadPart(RecPart* part, long m, int32_t pageIndex, bool pageFlag, bool opensSystem) {
  if (part->barCount >= m || !EnsureBarRoom(part, m)) return;
  for (long i = part->barCount; i < m; ++i) {
    RecBar* bar = BarAt(part->bars, i);
    std::memset(bar, 0, sizeof *bar);
    bar->repeatCount = 1;
    bar->pageIndex = pageIndex;
    bar->barIndex = static_cast<int32_t>(i);
    if (i == part->barCount && opensSystem) {
      bar->newPage = pageFlag;
      bar->newSystem = 1;
    }
  }
  part->barCount = static_cast<int32_t>(m);
}

void PadParts(PDFDocument* document, int32_t pageIndex, bool pageFlag) {
  const long m = GetMaxPartBarCount(document);
  for (long p = 0; p < PartCount(document); ++p) PadPart(Part(document, p), m, pageIndex, pageFlag, true);
}

// A part the system prints with some of its staves only: the others are
// left out of the system's bars.
void MarkLeftOutStaves(PDFDocument* document, const std::vector<uint8_t>& printedStaves, long firstBar) {
  for (size_t p = 0; p < printedStaves.size(); ++p) {
    RecPart* part = Part(document, long(p));
    if (printedStaves[p] == 0 || part->staffCount < 2) continue;
    for (int k = 0; k < part->staffCount && k < kMaxPartStaves; ++k) {
      if (printedStaves[p] & (1u << k)) continue;
      for (long b = firstBar; b < part->barCount; ++b) BarAt(part->bars, b)->leftOutStaff[k] = 1;
    }
  }
}

void AssembleSystem(PDFDocument* document, RecPage* page, long systemIndex, bool pageFlag, float* lastBottom) {
  RecSystem* system = SystemAt(page->systems, systemIndex);
  system->firstBar = static_cast<int32_t>(GetMaxPartBarCount(document));
  const long staffCount = CountStaves(page->staves);
  const bool lastSystem = systemIndex == CountSystemRecords(page->systems) - 1;
  int32_t previousPart = -1;
  bool layoutGiven = false;
  std::vector<uint8_t> printedStaves(size_t(PartCount(document)), 0);  // bit k: staff k of the part
  for (long s = system->firstStaff; s <= system->lastStaff && s < staffCount; ++s) {
    RecStaff* staff = StaffAt(page->staves, s);
    const int32_t partIndex = staff->partIndex;
    if (partIndex >= 0 && partIndex < PartCount(document)) {
      RecPart* part = Part(document, partIndex);
      if (staff->staffInPart >= 0 && staff->staffInPart < kMaxPartStaves)
        printedStaves[size_t(partIndex)] |= uint8_t(1u << staff->staffInPart);
      part->staffCount = std::max<int16_t>(part->staffCount, static_cast<int16_t>(staff->staffInPart + 1));
      if (staff->hasLyrics) part->hasLyrics = 1;
      const long n = CountBarRecords(staff->bars);
      if (n > 0) {
        if (staff->isTablature) part->isTablature = 1;
        part->lineCount = staff->lineCount;
        RecBar* first = BarAt(staff->bars, 0);
        first->lastOnPage = lastSystem && s == system->lastStaff;
        first->newPage = pageFlag;
        first->systemLayout = !layoutGiven;
        layoutGiven = true;
        if (s != system->firstStaff)
          first->staffDistance[0] = staff->top - *lastBottom;
        else
          first->systemDistance = systemIndex == 0 ? 0 : staff->top - *lastBottom;
        if (partIndex == previousPart) {
          // The staves of a part start the system's bars together; one that
          // runs on past the others' last bar line brings bars of its own.
          PadPart(part, system->firstBar + n, page->pageIndex, pageFlag, false);
          MergeTabBar(staff->staffInPart, staff->bars, part->bars, system->firstBar + n);
        } else if (CopyBars(n, staff->bars, &part->bars, part->barCount)) {
          part->barCount += static_cast<int32_t>(n);
        }
      }
    }
    previousPart = partIndex;
    *lastBottom = staff->bottom;
  }
  MarkLeftOutStaves(document, printedStaves, system->firstBar);
  PadParts(document, page->pageIndex, pageFlag);
  SystemAt(page->systems, systemIndex)->endBar = static_cast<int32_t>(GetMaxPartBarCount(document));
}

// The records of `tail` appended to `*head`; the tail's handle is freed,
// not what its records own. On a failed append the tail's records are
// disposed.
void JoinLists(Handle* head, Handle* tail, bool symbols) {
  if (!*tail) return;
  if (!*head) {
    *head = *tail;
    *tail = nullptr;
    return;
  }
  const Size bytes = GetHandleSize(*tail);
  if (bytes > 0 && PtrAndHandBudget(**tail, *head, bytes) != noErr) {
    if (symbols) {
      DisposeSymbolList(*tail);
      *tail = nullptr;
      return;
    }
  }
  DisposeHandleBudget(*tail);
  *tail = nullptr;
}

void HandOverContent(RecBar* from, RecBar* to, bool fromFirst) {
  if (fromFirst) {
    JoinLists(&from->symbols, &to->symbols, true);
    to->symbols = from->symbols;
    JoinLists(&from->characters, &to->characters, false);
    to->characters = from->characters;
  } else {
    JoinLists(&to->symbols, &from->symbols, true);
    JoinLists(&to->characters, &from->characters, false);
  }
  from->symbols = nullptr;
  from->characters = nullptr;
}

void RemoveBarOfPart(PDFDocument* document, RecPart* part, long a, long count) {
  Handle bars = part->bars;
  if (a >= CountBarRecords(bars)) return;
  if (a < count - 1 && a + 1 < CountBarRecords(bars)) {
    RecBar* bar = BarAt(bars, a);
    RecBar* next = BarAt(bars, a + 1);
    RecBar* previous = a > 0 ? BarAt(bars, a - 1) : nullptr;
    if (bar->newPage) next->newPage = 1;
    if (bar->systemLayout) next->systemLayout = 1;
    if (bar->startStyle > kPassingStyle) next->startStyle = bar->startStyle;
    if (bar->endStyle > kPassingStyle && previous) previous->endStyle = bar->endStyle;
    if (!next->newSystem) {
      if (bar->newSystem) {
        next->newSystem = 1;
        next->xLeft = bar->xLeft;
        next->systemDistance = bar->systemDistance;
        next->staffDistance[0] = bar->staffDistance[0];
        // Widths are settled after the assembly: until then the box tells.
        const float removed = bar->width != 0 ? bar->width : bar->xRight - bar->xLeft;
        next->width += removed;
        ShiftTextSymbols(next, removed);
      } else if (previous) {
        previous->xRight = bar->xRight;
      }
    }
    HandOverContent(bar, next, true);
    if (bar->keyAtStart.keyPresent) {
      KeyRecord& key = next->keyAtStart;
      key.keyPresent = 1;
      // Printed steps go with the counts they describe.
      if (key.keySharps == 0 && key.keyFlats == 0 && key.keyStepCount == 0) {
        key.keyStepCount = bar->keyAtStart.keyStepCount;
        std::copy(bar->keyAtStart.keySteps, bar->keyAtStart.keySteps + 7, key.keySteps);
        std::copy(bar->keyAtStart.keyStepAlters, bar->keyAtStart.keyStepAlters + 7, key.keyStepAlters);
      }
      if (key.keySharps == 0) key.keySharps = bar->keyAtStart.keySharps;
      if (key.keyFlats == 0) key.keyFlats = bar->keyAtStart.keyFlats;
      if (key.keyNaturals == 0) key.keyNaturals = bar->keyAtStart.keyNaturals;
    }
  } else if (a > 0) {
    RecBar* bar = BarAt(bars, a);
    RecBar* previous = BarAt(bars, a - 1);
    HandOverContent(bar, previous, false);
    if (bar->startStyle > kPassingStyle) previous->startStyle = bar->startStyle;
    if (bar->endStyle > kPassingStyle) previous->endStyle = bar->endStyle;
    if (bar->keyAtStart.keyPresent && std::abs(bar->yTop - previous->yTop) < document->documentMeanInterline) {
      KeyRecord& key = previous->keyAtStart;
      key.keyPresent = 1;
      // The sum of two signatures has no printed steps of its own.
      if (bar->keyAtStart.keySharps != 0 || bar->keyAtStart.keyFlats != 0) key.keyStepCount = 0;
      key.keySharps = static_cast<int16_t>(key.keySharps + bar->keyAtStart.keySharps);
      key.keyFlats = static_cast<int16_t>(key.keyFlats + bar->keyAtStart.keyFlats);
      key.keyNaturals = static_cast<int16_t>(key.keyNaturals + bar->keyAtStart.keyNaturals);
    }
  }
  DeleteBar(bars, a);
  part->barCount = static_cast<int32_t>(CountBarRecords(bars));
}

// The staff's one note or rest in the bar is a whole rest.
bool RestsThroughOnStaff(const RecBar& bar, int16_t staff) {
  long count = 0;
  bool rest = false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& s = *SymbolAt(bar.symbols, i);
    if (!IsNoteOrRest(s) || s.staff != staff) continue;
    ++count;
    rest = s.kind == kSymbolRest && s.displayedDuration == kWholeTicks && s.dots == 0;
  }
  return count == 1 && rest;
}

void RemoveSymbolAt(RecBar* bar, long index);

// The bar that goes on at the start of a system joins the one the system
// before broke off: its symbols follow that bar's content, its width is
// added to the box, and its closing bar line closes the joined bar. A bar
// rest printed on both sides of the break is one rest.
void JoinContinuedBar(RecPart* part, long index) {
  Handle bars = part->bars;
  if (index <= 0 || index >= CountBarRecords(bars)) return;
  RecBar* bar = BarAt(bars, index);
  RecBar* previous = BarAt(bars, index - 1);
  const float offset = previous->xRight - previous->xLeft;
  for (long i = CountSymbols(bar->symbols) - 1; i >= 0; --i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind == kSymbolRest && RestsThroughOnStaff(*bar, s->staff) && RestsThroughOnStaff(*previous, s->staff))
      RemoveSymbolAt(bar, i);
    else
      s->XBar += offset;
  }
  for (long i = 0; i < CountGlyphs(bar->characters); ++i) GlyphAt(bar->characters, i)->XBar += offset;
  previous->xRight += bar->xRight - bar->xLeft;
  previous->markCount = bar->markCount;
  std::copy(bar->marks, bar->marks + kMaxBarLineMarks, previous->marks);
  previous->marksRight = bar->marksRight;
  previous->endStyle = bar->endStyle;
  previous->endingAtEnd = bar->endingAtEnd;
  if (bar->keyAtEnd.keyPresent) previous->keyAtEnd = bar->keyAtEnd;
  HandOverContent(bar, previous, false);
  DeleteBar(bars, index);
  part->barCount = static_cast<int32_t>(CountBarRecords(bars));
}

// The length of a bar under the last time signature of the part up to it;
// 0 when none was read.
int32_t MetreAt(const RecPart& part, long index) {
  for (long b = std::min<long>(index, CountBarRecords(part.bars) - 1); b >= 0; --b) {
    const RecSymbol* time = FindTimeSignature(BarAt(part.bars, b)->symbols);
    if (time && TimeSignatureLength(time->timeSignature) > 0) return TimeSignatureLength(time->timeSignature);
  }
  return 0;
}

// One staff's notes of one stem direction in a bar (stemless heads make a
// direction of their own) and the time they add up to.
struct NoteRun {
  int16_t staff;
  int kind;  // 0 stem up or the staff's one voice, 1 stem down, 2 no stem
  int64_t time;
};

bool IsStemmedNote(const RecSymbol& s) { return s.note.hasStem && !s.note.stemNotFound && s.note.stemUniqueId != 0; }

bool IsTimedNoteOfBar(const RecSymbol& s) { return s.kind == kSymbolNote && !s.isGrace && !s.isCue; }

bool IsTimedOfBar(const RecSymbol& s) { return IsTimedNoteOfBar(s) || s.kind == kSymbolRest; }

// The width of a head or rest as drawn; its box where no glyph was measured.
float DrawnWidth(const RecSymbol& s) { return s.glyphWidth > 0 ? s.glyphWidth : s.boxRight - s.boxLeft; }

// A staff of the bar whose stems, stemless heads and rests each stand in a
// column of their own holds one voice, whichever way its stems turn. A
// head pushed aside by another voice's a second away stands a head's width
// off: a column takes in half a head more.
bool StaffHoldsOneVoice(const RecBar& bar, int16_t staff) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& a = *SymbolAt(bar.symbols, i);
    if (a.staff != staff || !IsTimedOfBar(a)) continue;
    for (long j = i + 1; j < CountSymbols(bar.symbols); ++j) {
      const RecSymbol& b = *SymbolAt(bar.symbols, j);
      if (b.staff != staff || !IsTimedOfBar(b)) continue;
      const bool oneStem = IsStemmedNote(a) && IsStemmedNote(b) && a.note.stemUniqueId == b.note.stemUniqueId;
      const bool bothStemless =
          a.kind == kSymbolNote && b.kind == kSymbolNote && !IsStemmedNote(a) && !IsStemmedNote(b);
      if (!oneStem && !bothStemless && std::fabs(a.XBar - b.XBar) < 1.5f * std::max(DrawnWidth(a), DrawnWidth(b)))
        return false;
    }
  }
  return true;
}

// Visits the bar's notes as its voices count time: each stem once,
// stemless heads by their column, grace and cue notes left out; one run
// per stem direction (and one of stemless heads), but with `byColumns` a
// staff holding one voice is one run, its rests in it; visit(run, note,
// length) sees the run's time before the note. A bar rest is left out (it
// is printed on both sides of a break); any other rest stops the walk
// (false): its voice is not known yet.
template <typename Visit>
bool WalkNoteRuns(const RecBar& bar, bool byColumns, std::vector<NoteRun>* runs, Visit visit) {
  std::vector<int32_t> stems;
  std::vector<std::pair<int16_t, float>> columns;
  std::vector<std::pair<int16_t, bool>> oneVoice;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& s = *SymbolAt(bar.symbols, i);
    const bool rest = s.kind == kSymbolRest;
    if (rest ? RestsThroughOnStaff(bar, s.staff) : !IsTimedNoteOfBar(s)) continue;
    auto voice = std::find_if(oneVoice.begin(), oneVoice.end(),
                              [&](const std::pair<int16_t, bool>& v) { return v.first == s.staff; });
    if (voice == oneVoice.end())
      voice = oneVoice.insert(oneVoice.end(), std::make_pair(s.staff, byColumns && StaffHoldsOneVoice(bar, s.staff)));
    if (rest && !voice->second) return false;
    const bool stemmed = !rest && IsStemmedNote(s);
    if (stemmed) {
      if (std::find(stems.begin(), stems.end(), s.note.stemUniqueId) != stems.end()) continue;
      stems.push_back(s.note.stemUniqueId);
    } else if (!rest) {
      const bool seen = std::any_of(columns.begin(), columns.end(), [&](const std::pair<int16_t, float>& c) {
        return c.first == s.staff && std::fabs(c.second - s.XBar) < s.glyphWidth;
      });
      if (seen) continue;
      columns.emplace_back(s.staff, s.XBar);
    }
    const int kind = voice->second ? 0 : stemmed ? (s.note.stemDown ? 1 : 0) : 2;
    auto run =
        std::find_if(runs->begin(), runs->end(), [&](const NoteRun& r) { return r.staff == s.staff && r.kind == kind; });
    if (run == runs->end()) run = runs->insert(runs->end(), NoteRun{s.staff, kind, 0});
    const int64_t length = NotatedLength(s, s.dots);
    visit(*run, s, length);
    run->time += length;
  }
  return true;
}

// Every staff of the bar that holds notes holds the metre's time in the
// notes of each stem direction it prints; two voices stemmed one way (past
// the metre) and a voice cut short by a break (short of it) leave the bar
// open, as does a rest other than a bar rest. A bar rest fills a metre of
// a whole or less (*anyNotes too); in a longer one it may be a whole
// note's rest of a bar broken off.
bool NotesFillBar(const RecBar& bar, int32_t metre, bool* anyNotes) {
  std::vector<NoteRun> runs;
  if (!WalkNoteRuns(bar, false, &runs, [](const NoteRun&, const RecSymbol&, int64_t) {})) return false;
  const bool barRest = CountBarNotes(&bar, true) > CountBarNotes(&bar, false);
  if (!runs.empty() || (barRest && metre <= kWholeTicks)) *anyNotes = true;
  return metre > 0 &&
         std::all_of(runs.begin(), runs.end(), [metre](const NoteRun& r) { return r.time == metre; });
}

// How much wider than its notes' other steps the step over an unprinted
// bar line is at least: abcm2ps leaves some 13 % more there, a line's
// steps between notes of the same lengths differ by 2 % at most.
constexpr float kUnprintedLineRoom = 1.07f;

constexpr int16_t kNoPosition = -9999;

// A head of a five-line staff on or beyond its first ledger line, above
// or below.
bool OnLedgerLine(const RecSymbol& s) {
  const int16_t position = s.note.PosVerticale;
  return s.kind == kSymbolNote && position != kNoPosition && (position <= -10 || position >= 2);
}

// One timed symbol of a run as NarrowMetreGap saw it.
struct RunColumn {
  int16_t staff;
  int kind;
  float x;
  int64_t time;  // the run's time before it
  int64_t length;
  bool accidental;
  bool ledger;  // its head stands on or beyond a ledger line
};

// An accidental or grace note before `to` widens the step onto it.
bool StepHoldsMore(const RecBar& bar, const RunColumn& from, const RunColumn& to) {
  if (to.accidental) return true;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& g = *SymbolAt(bar.symbols, i);
    if (g.kind == kSymbolNote && g.isGrace && g.staff == from.staff && g.XBar > from.x && g.XBar < to.x)
      return true;
  }
  return false;
}

// An invisible bar line still takes its room, stretched or shrunk with
// the line's notes: in each run the step from the last column before the
// cut to the first on it is wider, by kUnprintedLineRoom, than every step
// after a column of the same length inside a metre of the run (the steps
// onto the other metres may be such lines too). The step after a note
// grows with its length alone, whatever follows, left edge to left edge;
// what widens a step by itself (StepHoldsMore) makes it no measure, and
// leaves a cut over such a step unproven, as does a ledger line on the
// cut that the note before has not (it reaches out left of the head). A run with no step to compare says nothing.
// Counts the runs that show the room in *shown; false when one does not.
bool RoomOfUnprintedLine(const RecBar& bar, int32_t metre, std::vector<RunColumn> columns, int* shown) {
  std::stable_sort(columns.begin(), columns.end(), [](const RunColumn& a, const RunColumn& b) {
    return a.staff != b.staff ? a.staff < b.staff : a.kind != b.kind ? a.kind < b.kind : a.x < b.x;
  });
  for (size_t first = 0; first < columns.size();) {
    size_t end = first;
    while (end < columns.size() && columns[end].staff == columns[first].staff &&
           columns[end].kind == columns[first].kind)
      ++end;
    size_t cut = first;
    while (cut + 1 < end && columns[cut + 1].time < metre) ++cut;
    if (cut + 1 >= end || columns[cut + 1].time != metre) return false;
    const RunColumn& last = columns[cut];
    const RunColumn& next = columns[cut + 1];
    if (StepHoldsMore(bar, last, next) || (next.ledger && !last.ledger)) return false;
    float widest = -1;
    for (size_t j = first; j + 1 < end; ++j)
      if (columns[j + 1].time % metre != 0 && columns[j].length == last.length &&
          !StepHoldsMore(bar, columns[j], columns[j + 1]))
        widest = std::max(widest, columns[j + 1].x - columns[j].x);
    if (widest >= 0) {
      if (next.x - last.x < widest * kUnprintedLineRoom) return false;
      ++*shown;
    }
    first = end;
  }
  return true;
}

// Narrows [*before, *on] to the stretch of a bar where its notes, holding
// the metre's time more than once in every run (WalkNoteRuns, staves of
// one voice as one run where the room is asked for), reach the
// end of their first metre: between the last column before that time and
// the first on it. False when a run holds another time, a note, beam or
// tuplet goes on over it, a rest stands beside another voice, or no note
// counts time. With `shown`, the cut must also have the room of an
// unprinted bar line (RoomOfUnprintedLine).
bool NarrowMetreGap(const RecBar& bar, int32_t metre, float* before, float* on, int* shown) {
  if (metre <= 0) return false;
  std::vector<NoteRun> runs;
  std::vector<RunColumn> columns;
  bool across = false;
  const bool walked = WalkNoteRuns(bar, shown != nullptr, &runs, [&](const NoteRun& run, const RecSymbol& s,
                                                                     int64_t length) {
    columns.push_back(RunColumn{run.staff, run.kind, s.XBar, run.time, length,
                                s.accidental >= 0 && !s.accidentalIsMark, OnLedgerLine(s)});
    if (run.time < metre) {
      *before = std::max(*before, s.XBar + s.glyphWidth);
      across = across || run.time + length > metre;
    } else if (run.time == metre) {
      *on = std::min(*on, s.XBar);
      across = across || s.beamState == 2 || s.beamState == 3 || s.tupletState == 2 || s.tupletState == 3;
    }
  });
  const bool several = walked && !across && !runs.empty() &&
                       std::all_of(runs.begin(), runs.end(), [metre](const NoteRun& r) {
                         return r.time > metre && r.time % metre == 0;
                       });
  return several && (shown == nullptr || RoomOfUnprintedLine(bar, metre, std::move(columns), shown));
}

// Where bar `index` is cut at the end of its first metre: midway in the
// stretch every part with notes there leaves (NarrowMetreGap), which with
// `byRoom` must show the room of an unprinted bar line. 0 when a part's
// notes do not hold its metre's time more than once, or the parts'
// stretches do not meet.
float MetreCut(PDFDocument* document, long index, bool byRoom) {
  float before = -1e30f;
  float on = 1e30f;
  bool anyNotes = false;
  int shown = 0;
  for (long q = 0; q < PartCount(document); ++q) {
    const RecPart& part = *Part(document, q);
    if (index >= CountBarRecords(part.bars)) continue;
    const RecBar& bar = *BarAt(part.bars, index);
    if (CountBarNotes(&bar, false) == 0) continue;
    if (!NarrowMetreGap(bar, MetreAt(part, index), &before, &on, byRoom ? &shown : nullptr)) return 0;
    anyNotes = true;
  }
  if (byRoom && shown == 0) return 0;
  return anyNotes && before < on ? (before + on) / 2 : 0;
}

// The bar's time is full where the staves end: every part's notes (or bar
// rests) fill it.
bool BarFullInAllParts(PDFDocument* document, long index) {
  bool anyNotes = false;
  for (long q = 0; q < PartCount(document); ++q) {
    const RecPart& part = *Part(document, q);
    if (index >= CountBarRecords(part.bars)) continue;
    if (!NotesFillBar(*BarAt(part.bars, index), MetreAt(part, index), &anyNotes)) return false;
  }
  return anyNotes;
}

// The one part with notes in the bar, when no other part has notes in it
// or later (a staff run on past the others' final bar line); -1 otherwise.
long PartRunOnAlone(PDFDocument* document, long index) {
  long alone = -1;
  for (long q = 0; q < PartCount(document); ++q) {
    const RecPart& part = *Part(document, q);
    for (long b = index; b < CountBarRecords(part.bars); ++b) {
      if (CountBarNotes(BarAt(part.bars, b), true) == 0) continue;
      if (b == index && alone < 0) {
        alone = q;
        break;
      }
      if (q != alone) return -1;
    }
  }
  return alone;
}

// Where a bar of a part run on alone is cut into its first metre and the
// rest (MetreCut); 0 when it is no such bar.
float RunOnCut(PDFDocument* document, long index) {
  return PartRunOnAlone(document, index) >= 0 ? MetreCut(document, index, false) : 0;
}

// Cuts bar `index` of every part at `cut` (from its xLeft), the systems'
// bar ranges moved along; false when memory ran out and the parts no
// longer keep step.
bool SplitBarInAllParts(PDFDocument* document, long index, float cut) {
  bool split = true;
  for (long q = 0; q < PartCount(document); ++q) {
    RecPart* other = Part(document, q);
    if (index < CountBarRecords(other->bars)) split = SplitBarAt(other->bars, index, cut) && split;
    other->barCount = static_cast<int32_t>(CountBarRecords(other->bars));
  }
  if (!split) return false;
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    RecPage* page = PageAt(document->pages, p);
    for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
      RecSystem* system = SystemAt(page->systems, k);
      if (system->firstBar > index) ++system->firstBar;
      if (system->endBar > index) ++system->endBar;
    }
  }
  return true;
}

// Every bar broken off at a system end that has no bar line is joined, in
// every part, with the first bar of the next system: the two are one bar.
void JoinBarsBrokenAtSystemEnds(PDFDocument* document) {
  if (PartCount(document) == 0) return;
  for (long p = CountPageRecords(document->pages) - 1; p >= 0; --p) {
    RecPage* page = PageAt(document->pages, p);
    for (long k = CountSystemRecords(page->systems) - 1; k >= 0; --k) {
      const RecSystem& system = *SystemAt(page->systems, k);
      const long last = system.endBar - 1;
      const long next = last + 1;
      if (!system.openEnd || last < system.firstBar || next >= GetMaxPartBarCount(document)) continue;
      // A bar holding nothing (courtesy signatures after the last bar
      // line, a clef and key before an opening bar line) is no broken bar
      // nor its end.
      if (IsBarEmptyInAllParts(document, last) || IsBarEmptyInAllParts(document, next)) continue;
      // A bar whose time is full where the staves end (a staff run on past
      // the others' final bar line, its bar complete) ends there.
      if (BarFullInAllParts(document, last)) continue;
      // Nor is a system end before whole bars of a staff run on alone: where
      // a note held over the bar's time leaves no bar line to print, the
      // system may end on a short bar, and what follows counts from there.
      if (RunOnCut(document, next) > 0) continue;
      // A system that opens on a bar line (a double bar after the key)
      // starts a bar of its own.
      bool opensOnLine = false;
      for (long q = 0; q < PartCount(document) && !opensOnLine; ++q) {
        Handle bars = Part(document, q)->bars;
        opensOnLine = next < CountBarRecords(bars) && BarAt(bars, next)->startLineRight > 0;
      }
      if (opensOnLine) continue;
      for (long q = 0; q < PartCount(document); ++q) JoinContinuedBar(Part(document, q), next);
      for (long pp = 0; pp < CountPageRecords(document->pages); ++pp) {
        RecPage* other = PageAt(document->pages, pp);
        for (long j = 0; j < CountSystemRecords(other->systems); ++j) {
          RecSystem* later = SystemAt(other->systems, j);
          if (later->firstBar > next) --later->firstBar;
          if (later->endBar > next) --later->endBar;
        }
      }
    }
  }
}

// A bar line may go unprinted where a bar's notes hold its metre's time
// more than once: LilyPond prints none on a staff run on alone past the
// others' final bar line, abcm2ps none for an invisible bar, though it
// leaves its room. A bar whose notes, in every part, hold the metre's time
// a whole number of times, each ending between two columns, is as many
// bars when it is such a staff, or the room shows the line; a bar written
// longer than its metre stays whole.
void SplitBarsOfSeveralMetres(PDFDocument* document) {
  for (long index = 0; index < GetMaxPartBarCount(document); ++index) {
    const float runOn = PartCount(document) > 1 ? RunOnCut(document, index) : 0;
    const float cut = runOn > 0 ? runOn : MetreCut(document, index, true);
    if (cut > 0 && !SplitBarInAllParts(document, index, cut)) return;
  }
}

// Where a bar of one voice, filling its metre a whole number of times, is
// cut into bars of that metre: after the column that ends each metre or
// holds on over its end (the rhythm pass then ties that note over the
// cut), ascending, in the bar's x. Empty when the bar is no such bar, or a
// cut would fall inside a beam or tuplet.
std::vector<float> MetreCutsOfOneVoice(const RecBar& bar, int32_t metre) {
  struct Column {
    float left, right;
    int64_t time, length;
    bool grouped;  // goes on a beam or tuplet begun before it
  };
  std::vector<NoteRun> runs;
  std::vector<Column> columns;
  const bool walked = WalkNoteRuns(bar, true, &runs, [&](const NoteRun& run, const RecSymbol& s, int64_t length) {
    const bool grouped = s.beamState == 2 || s.beamState == 3 || s.tupletState == 2 || s.tupletState == 3;
    columns.push_back(Column{s.XBar, s.XBar + DrawnWidth(s), run.time, length, grouped});
  });
  if (!walked || runs.size() != 1 || metre <= 0) return {};
  const int64_t time = runs.front().time;
  if (time <= metre || time % metre != 0) return {};
  std::vector<float> cuts;
  size_t last = 0;
  for (int64_t end = metre; end < time; end += metre) {
    size_t j = 0;
    while (j + 1 < columns.size() && columns[j + 1].time < end) ++j;
    if (j + 1 >= columns.size() || columns[j + 1].grouped) return {};
    if (!cuts.empty() && j == last) continue;  // one note held over two metres
    cuts.push_back((columns[j].right + columns[j + 1].left) / 2);
    last = j;
  }
  return cuts;
}

// A system of one bar that prints its time signature and no bar line but
// a double or final one at its end (a staff of mensural notation before
// its modern copy) is barred by its metre: where one part holds notes
// there, of one voice, filling the metre a whole number of times, the bar
// is cut into bars of it. A bar ending on a single line is written longer
// than its metre, or its lines are left unprinted, which their room shows.
void BarUnbarredSystems(PDFDocument* document) {
  for (long p = 0; p < CountPageRecords(document->pages); ++p) {
    for (long k = 0; k < CountSystemRecords(PageAt(document->pages, p)->systems); ++k) {
      const RecSystem system = *SystemAt(PageAt(document->pages, p)->systems, k);
      const long index = system.firstBar;
      if (system.endBar != index + 1) continue;
      std::vector<float> cuts;
      long holding = 0;
      for (long q = 0; q < PartCount(document); ++q) {
        const RecPart& part = *Part(document, q);
        if (index >= CountBarRecords(part.bars)) continue;
        const RecBar& bar = *BarAt(part.bars, index);
        if (CountBarNotes(&bar, true) == 0) continue;
        ++holding;
        if (FindTimeSignature(bar.symbols) && bar.markCount >= 2)
          cuts = MetreCutsOfOneVoice(bar, MetreAt(part, index));
      }
      if (holding != 1) continue;
      // From the right, so that each cut stays in the bar at `index`.
      for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
        if (!SplitBarInAllParts(document, index, *cut)) return;
        for (long q = 0; q < PartCount(document); ++q)
          if (index < CountBarRecords(Part(document, q)->bars)) BarAt(Part(document, q)->bars, index)->metreEnd = 1;
      }
    }
  }
}

bool HoldsClef(const RecBar& bar) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i)
    if (SymbolAt(bar.symbols, i)->kind == kSymbolClef) return true;
  return false;
}

// Scans the first bar of the part: true when its notes come before a clef;
// visit gets every counted note.
template <typename Visit>
bool ScanAmbitus(RecPart* part, Visit visit) {
  if (CountBarRecords(part->bars) == 0) return false;
  Handle symbols = BarAt(part->bars, 0)->symbols;
  long notes = 0;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (s->kind == kSymbolClef) return notes > 0;
    if (s->kind != kSymbolNote) continue;
    if (s->realDuration > kHalfNoteTicks && s->note.stemNotFound) return false;
    ++notes;
    visit(s);
  }
  return false;
}

// Where other parts open without one, a part's ambitus is still its own when
// its leading notes are black heads without stems stacked in one column: no
// played note of a first bar stands so before the clef.
bool HasOwnAmbitus(RecPart* part) {
  bool stacked = true;
  const RecSymbol* first = nullptr;
  const bool found = ScanAmbitus(part, [&](RecSymbol* note) {
    if (!note->note.stemNotFound || note->headDuration >= kHalfNoteTicks) stacked = false;
    if (first && (note->boxLeft >= first->boxRight || note->boxRight <= first->boxLeft)) stacked = false;
    if (!first) first = note;
  });
  return found && stacked;
}

void RemoveSymbolAt(RecBar* bar, long index) {
  const long count = CountSymbols(bar->symbols);
  if (index < 0 || index >= count) return;
  DisposeSymbol(SymbolAt(bar->symbols, index));
  RecSymbol* first = SymbolAt(bar->symbols, 0);
  std::memmove(first + index, first + index + 1, sizeof(RecSymbol) * static_cast<size_t>(count - index - 1));
  SetHandleSizeBudget(bar->symbols, static_cast<Size>(sizeof(RecSymbol) * static_cast<size_t>(count - 1)));
}

bool IsStemlessSlash(const RecSymbol& s) {
  return s.kind == kSymbolNote && s.note.stemNotFound && s.glyphCode == kSlashHeadCode;
}

// A copy of the symbol, with what it owns, at the end of the bar's list;
// false when memory ran out.
bool AppendSymbolCopy(RecBar* bar, const RecSymbol& symbol) {
  RecSymbol copy = symbol;
  if (!CloneSymbolData(&copy)) return false;
  if (AppendRecord(&bar->symbols, &copy, sizeof copy)) return true;
  DisposeSymbol(&copy);
  return false;
}

// A part whose staves are left out of the first systems (hidden while they
// rest) starts with padding: its first bar takes the clefs and key its
// staves show where they first appear, and the time signature the score
// starts with, so that the part is read and written under them from its
// first bar on.
void GiveHiddenPartsTheirSignatures(PDFDocument* document) {
  const RecSymbol* scoreTime = nullptr;
  for (long p = 0; p < PartCount(document) && !scoreTime; ++p) {
    Handle bars = Part(document, p)->bars;
    if (CountBarRecords(bars) > 0 && BarAt(bars, 0)->detected) scoreTime = FindLeadingTimeSignature(BarAt(bars, 0)->symbols);
  }
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    const long count = CountBarRecords(bars);
    if (count == 0 || BarAt(bars, 0)->detected) continue;
    long shown = 1;
    while (shown < count && !BarAt(bars, shown)->detected) ++shown;
    if (shown == count) continue;
    RecBar* first = BarAt(bars, 0);
    const RecBar& appearing = *BarAt(bars, shown);
    if (appearing.keyAtStart.keyPresent && !first->keyAtStart.keyPresent) {
      first->keyAtStart = appearing.keyAtStart;
      first->keyAtStart.keyInherited = 0;
    }
    // The clef each staff shows before its first note or rest.
    bool clefTaken[kSlots] = {};
    bool played[kSlots] = {};
    for (long i = 0; i < CountSymbols(appearing.symbols); ++i) {
      const RecSymbol symbol = *SymbolAt(appearing.symbols, i);
      if (symbol.staff < 0 || symbol.staff >= kSlots) continue;
      if (IsNoteOrRest(symbol)) played[symbol.staff] = true;
      if (symbol.kind != kSymbolClef || played[symbol.staff] || clefTaken[symbol.staff]) continue;
      clefTaken[symbol.staff] = true;
      if (!AppendSymbolCopy(first, symbol)) return;
    }
    if (scoreTime && !FindTimeSignature(first->symbols)) {
      RecSymbol time = *scoreTime;
      time.staff = 0;
      if (!AppendSymbolCopy(first, time)) return;
    }
  }
}

}  // namespace

bool StaffHasNotes(const RecStaff* staff) {
  for (long b = 0; b < CountBarRecords(staff->bars); ++b)
    if (CountBarNotes(BarAt(staff->bars, b), false) > 0) return true;
  return false;
}

long GetMaxPartBarCount(PDFDocument* document) {
  long m = 0;
  for (long p = 0; p < PartCount(document); ++p) m = std::max<long>(m, Part(document, p)->barCount);
  return m;
}

void MatchStavesAcrossSystems(PDFDocument* document) {
  ApplyStaffPartOverrides(document);
  ResetStaffMatching();
  const long pageCount = CountPageRecords(document->pages);
  bool described = false;
  bool failed = false;
  for (long p = 0; p < pageCount && !failed; ++p) {
    ShowProgressPageCount(kPhaseMatching, p + 1, pageCount);
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    for (long k = 0; k < CountSystemRecords(page->systems) && !failed; ++k) {
      const RecSystem& system = *SystemAt(page->systems, k);
      bool opened = false;
      for (long s = system.firstStaff; s <= system.lastStaff && s < staffCount; ++s) {
        RecStaff* staff = StaffAt(page->staves, s);
        if (s < 0 || CountBarRecords(staff->bars) == 0) continue;
        if (!opened && described && !MatchCurrentSystem(document)) {
          failed = true;
          break;
        }
        opened = described = true;
        AddStaffDescription(DescribeStaff(page, system, k, staff));
      }
    }
  }
  AssignPartNumbers(document);
  FreePartList(document->parts);
  document->parts = nullptr;
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
      const RecSystem& system = *SystemAt(page->systems, k);
      for (long s = std::max<long>(system.firstStaff, 0); s <= system.lastStaff && s < staffCount; ++s) {
        RecStaff* staff = StaffAt(page->staves, s);
        int32_t staffInPart = 0;
        const int32_t found = LookupStaffPart(static_cast<int16_t>(page->pageIndex), static_cast<int16_t>(k),
                                              static_cast<int16_t>(staff->staffIndex), &staffInPart);
        staff->staffInPart = static_cast<int16_t>(staffInPart);
        staff->partIndex = PartOfMatchedStaff(document, staff, found);
        if (staff->partIndex < 0) continue;
        Part(document, staff->partIndex)->used = 1;
        SetStaffNumberOfSymbols(staff, staff->staffInPart);
      }
    }
  }
  DeleteUnusedParts(document);
}

void AssembleParts(PDFDocument* document) {
  MatchStavesAcrossSystems(document);
  if (PartCount(document) == 0) return;
  const long pageCount = CountPageRecords(document->pages);
  long room = 0;
  for (long p = 0; p < pageCount; ++p) {
    RecPage* page = PageAt(document->pages, p);
    const long staffCount = CountStaves(page->staves);
    for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
      const RecSystem& system = *SystemAt(page->systems, k);
      long most = 0;
      for (long s = std::max<long>(system.firstStaff, 0); s <= system.lastStaff && s < staffCount; ++s)
        most = std::max(most, CountBarRecords(StaffAt(page->staves, s)->bars));
      room += most;
    }
  }
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = Part(document, p);
    DisposeBarList(part->bars);
    part->bars = nullptr;
    EnsureBarRoom(part, room);
    part->barCount = 0;
  }
  for (long p = 0; p < pageCount; ++p) {
    ShowProgressPageCount(kPhaseMatching, p + 1, pageCount);
    DrawProgressBar(p, 2 * pageCount);
    RecPage* page = PageAt(document->pages, p);
    bool pageFlag = p > 0;
    float lastBottom = 0;
    for (long k = 0; k < CountSystemRecords(page->systems); ++k) {
      AssembleSystem(document, page, k, pageFlag, &lastBottom);
      pageFlag = false;
    }
  }
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = Part(document, p);
    // Bars past the count were never filled: zeroed, they own nothing.
    SetHandleSizeBudget(part->bars, static_cast<Size>(sizeof(RecBar) * static_cast<size_t>(part->barCount)));
  }
  DrawProgressBar(1, 2);
  JoinBarsBrokenAtSystemEnds(document);
  SplitBarsOfSeveralMetres(document);
  BarUnbarredSystems(document);
  GiveHiddenPartsTheirSignatures(document);
  ContinueKeySignatures(document);
  ClearFilledMeasureRepeats(document);
  DetectAmbitus(document);
  for (long a = PartCount(document) ? CountBarRecords(Part(document, 0)->bars) - 1 : -1; a >= 0; --a)
    if (IsBarEmptyInAllParts(document, a) || IsRoomBeforeStartRepeat(document, a)) RemoveEmptyBar(document, a);
  DetectSlashBars(document);
}

bool IsBarEmptyInAllParts(PDFDocument* document, long index) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    if (index < 0 || index >= CountBarRecords(bars)) continue;
    const RecBar* bar = BarAt(bars, index);
    if (bar->multiRestCount != 0 || bar->measureRepeat) return false;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const int32_t kind = SymbolAt(bar->symbols, i)->kind;
      if (kind == kSymbolNote || kind == kSymbolRest || kind == kSymbolHarmony || kind == kSymbolDirection)
        return false;
    }
  }
  return true;
}

bool IsRoomBeforeStartRepeat(PDFDocument* document, long index) {
  // The score's first such room stays a bar: an opening bar of no notes
  // that holds the piece's first words prints just so.
  if (index < 1) return false;
  bool any = false;
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    if (index + 1 >= CountBarRecords(bars)) continue;
    const RecBar* bar = BarAt(bars, index);
    // A part whose staff the system leaves out has no say.
    if (!bar->detected) continue;
    if (!bar->newSystem || BarAt(bars, index + 1)->startStyle != kBarForwardRepeat || bar->multiRestCount != 0 ||
        bar->measureRepeat)
      return false;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i)
      if (IsNoteOrRest(*SymbolAt(bar->symbols, i))) return false;
    any = true;
  }
  return any;
}

void RemoveEmptyBar(PDFDocument* document, long index) {
  if (PartCount(document) == 0) return;
  const long count = CountBarRecords(Part(document, 0)->bars);
  if (index < 0 || index >= count) return;
  for (long p = 0; p < PartCount(document); ++p) RemoveBarOfPart(document, Part(document, p), index, count);
}

void ContinueKeySignatures(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    KeyRecord running{};
    for (long i = 0; i < CountBarRecords(bars); ++i) {
      RecBar* bar = BarAt(bars, i);
      if (i > 0 && BarAt(bars, i - 1)->keyAtEnd.keyPresent && !bar->keyAtStart.keyPresent) {
        bar->keyAtStart = BarAt(bars, i - 1)->keyAtEnd;
        bar->keyAtStart.keyInherited = 1;
      }
      if (bar->newSystem && bar->detected && !bar->keyAtStart.keyPresent &&
          (running.keySharps != 0 || running.keyFlats != 0) && HoldsClef(*bar)) {
        bar->keyAtStart.keyPresent = 1;
        bar->keyAtStart.keySharps = bar->keyAtStart.keyFlats = bar->keyAtStart.keyNaturals = 0;
        bar->keyAtStart.keyInherited = 0;
      }
      if (bar->keyAtStart.keyPresent) running = bar->keyAtStart;
    }
  }
}

void ClearFilledMeasureRepeats(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    for (long i = 0; i < CountBarRecords(bars); ++i) {
      RecBar* bar = BarAt(bars, i);
      if (bar->measureRepeat && CountBarNotes(bar, true) > 0) bar->measureRepeat = 0;
    }
  }
}

// A run of bars under signs that repeat n bars each copies, bar by bar,
// the n bars before the run.
void FillMeasureRepeats(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    long runStart = 0;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      RecBar* bar = BarAt(bars, b);
      const long repeated = bar->measureRepeat;
      if (!repeated) continue;
      if (b == 0 || BarAt(bars, b - 1)->measureRepeat != repeated) runStart = b;
      const long source = runStart - repeated + (b - runStart) % repeated;
      if (source < 0 || CountBarNotes(bar, true) > 0) continue;
      const RecBar& from = *BarAt(bars, source);
      for (long i = 0; i < CountSymbols(from.symbols); ++i) {
        RecSymbol copy = *SymbolAt(from.symbols, i);
        if (copy.kind != kSymbolNote && copy.kind != kSymbolRest) continue;
        copy.lyrics = nullptr;
        copy.slurs = nullptr;
        copy.xPage += bar->xLeft - from.xLeft;
        if (!AppendSymbolCopy(bar, copy)) return;
      }
      bar->physicalDuration = from.physicalDuration;
    }
  }
}

// Slashes printed after a bar's notes repeat them once each: the bar is
// written out when the notes and their copies fill it exactly. Each copy
// sits under its slash, in the order of the notes it copies.
void FillBeatRepeats(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    int32_t metre = 0;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      RecBar* bar = BarAt(bars, b);
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        const RecSymbol& s = *SymbolAt(bar->symbols, i);
        if (s.kind == kSymbolTimeSignature && TimeSignatureLength(s.timeSignature) > 0)
          metre = TimeSignatureLength(s.timeSignature);
      }
      // A first bar as short as its notes was taken for a pickup: the
      // copies make it as long as its metre gives.
      const int32_t length = b == 0 && metre > 0 ? metre : bar->expectedDuration;
      if (bar->measureRepeat || length <= 0 || !bar->characters) continue;
      float groupLeft = 0, groupRight = 0;
      int64_t groupEnd = 0;
      long members = 0;
      bool timed = true;
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        const RecSymbol& s = *SymbolAt(bar->symbols, i);
        if (!IsTimedNote(s)) continue;
        const int32_t value = s.compatibleDuration != 0 ? s.compatibleDuration : s.realDuration;
        if (value <= 0 || s.TimeInBar < 0) timed = false;
        groupLeft = members == 0 ? s.xPage : std::min(groupLeft, s.xPage);
        groupRight = members == 0 ? s.xPage : std::max(groupRight, s.xPage);
        groupEnd = std::max(groupEnd, int64_t{s.TimeInBar} + value);
        ++members;
      }
      if (members == 0 || !timed) continue;
      std::vector<FloatRect> slashes;
      bool slashAmongNotes = false;
      for (long i = 0; i < CountGlyphs(bar->characters); ++i) {
        const RecGlyph& g = *GlyphAt(bar->characters, i);
        if (g.glyphCode != kRepeatLastBarCode) continue;
        if (g.box.left <= groupRight) slashAmongNotes = true;
        slashes.push_back(g.box);
      }
      if (slashes.empty() || slashAmongNotes || groupEnd * static_cast<int64_t>(slashes.size() + 1) != length)
        continue;
      std::sort(slashes.begin(), slashes.end(), [](const FloatRect& a, const FloatRect& c) { return a.left < c.left; });
      const float span = std::max(groupRight - groupLeft, 1.0f);
      const long count = CountSymbols(bar->symbols);
      for (size_t k = 0; k < slashes.size(); ++k) {
        const float scale = (slashes[k].right - slashes[k].left) / span;
        for (long i = 0; i < count; ++i) {
          RecSymbol copy = *SymbolAt(bar->symbols, i);
          if (!IsTimedNote(copy)) continue;
          copy.lyrics = nullptr;
          copy.slurs = nullptr;
          const float x = slashes[k].left + (copy.xPage - groupLeft) * scale;
          copy.XBar += x - copy.xPage;
          copy.xPage = x;
          copy.TimeInBar = static_cast<int32_t>(copy.TimeInBar + groupEnd * static_cast<int64_t>(k + 1));
          copy.absoluteTime = static_cast<int32_t>(copy.absoluteTime + groupEnd * static_cast<int64_t>(k + 1));
          if (!AppendSymbolCopy(bar, copy)) return;
        }
      }
      SortSymbolsByX(bar->symbols);
      bar->physicalDuration = bar->expectedDuration = length;
    }
  }
}

void DetectAmbitus(PDFDocument* document) {
  if (PartCount(document) == 0 || CountBarRecords(Part(document, 0)->bars) == 0) return;
  bool everyPart = true;
  for (long p = 0; p < PartCount(document) && everyPart; ++p)
    everyPart = ScanAmbitus(Part(document, p), [](RecSymbol*) {});
  bool found = false;
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = Part(document, p);
    if (!everyPart && !HasOwnAmbitus(part)) continue;
    found = true;
    ScanAmbitus(part, [part](RecSymbol* note) {
      note->kind = kSymbolUnidentified;
      if (note->note.PosVerticale > part->ambitus[0]) {
        part->ambitus[1] = part->ambitus[0];
        part->ambitus[0] = note->note.PosVerticale;
      } else {
        part->ambitus[1] = note->note.PosVerticale;
      }
    });
    if (CountBarRecords(part->bars) > 0) RedetectKeySignature(BarAt(part->bars, 0), document);
  }
  if (found) LogPrintf(2, "*** Ambitus found");
}

void DetectSlashBars(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    RecPart* part = Part(document, p);
    for (long b = 0; b < CountBarRecords(part->bars); ++b) {
      RecBar* bar = BarAt(part->bars, b);
      for (int j = 0; j < std::min<int>(part->staffCount, kSlots); ++j) {
        bool first = true, slash = false;
        for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
          const RecSymbol& s = *SymbolAt(bar->symbols, i);
          if (s.staff != j || !IsNoteOrRest(s)) continue;
          if (first) slash = IsStemlessSlash(s);
          first = false;
          if (s.kind == kSymbolNote && !IsStemlessSlash(s)) slash = false;
        }
        // The slashes stay notes on the line they are printed on, as the
        // engravers write them, in a bar marked as slash notation.
        if (slash) bar->slashStaff[j] = 1;
      }
    }
  }
}

void RemoveTrailingClefs(PDFDocument* document) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    const long count = CountBarRecords(bars);
    for (long b = 0; b < count; ++b) {
      if (b != count - 1 && !BarAt(bars, b + 1)->newSystem) continue;
      RecBar* bar = BarAt(bars, b);
      for (long i = CountSymbols(bar->symbols) - 1; i >= 0; --i) {
        if (HasNoteOrRestAfter(bar, i)) break;
        const int32_t kind = SymbolAt(bar->symbols, i)->kind;
        if (kind == kSymbolClef || kind == kSymbolTimeSignature) RemoveSymbolAt(bar, i);
      }
    }
  }
}

void FixBarLineStyles(PDFDocument* document) {
  RemoveTrailingClefs(document);
  Handle firstBars = PartCount(document) ? Part(document, 0)->bars : nullptr;
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    const long count = CountBarRecords(bars);
    for (long j = 0; j < count; ++j) {
      RecBar* bar = BarAt(bars, j);
      if (bar->startStyle == kBarHeavyLight && j > 0) bar->startStyle = kBarForwardRepeat;
      if (bar->endStyle == kBarHeavy && j == count - 1) bar->endStyle = kBarLightHeavy;
      else if (bar->endStyle == kBarLightHeavy && j != count - 1) bar->endStyle = kBarLightLight;
      if (p == 0) {
        bar->width = bar->xRight - bar->xLeft;
      } else if (j < CountBarRecords(firstBars)) {
        bar->width = BarAt(firstBars, j)->width;
        bar->printedNumber = BarAt(firstBars, j)->printedNumber;
      }
    }
  }
}

void SyncMultiRests(PDFDocument* document) {
  if (PartCount(document) == 0) return;
  long count = CountBarRecords(Part(document, 0)->bars);
  for (long p = 1; p < PartCount(document); ++p) count = std::min(count, CountBarRecords(Part(document, p)->bars));
  for (long i = 0; i < count; ++i) {
    int16_t most = 0;
    for (long p = 0; p < PartCount(document); ++p) most = std::max(most, BarAt(Part(document, p)->bars, i)->multiRestCount);
    for (long p = 0; p < PartCount(document); ++p) BarAt(Part(document, p)->bars, i)->multiRestCount = most;
  }
}

int32_t GetScoreFirstPage(PDFDocument* document) {
  if (PartCount(document) == 0) return 0;
  int32_t first = kNoScoreFirstPage;
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    if (CountBarRecords(bars) > 0) first = std::min(first, BarAt(bars, 0)->pageIndex);
  }
  return first;
}

bool BuildParts(PDFDocument* document) {
  RemoveDocumentMessages(document, -1, 5);
  ApplySystemCorrections(document);
  AssembleParts(document);
  ApplySymbolCorrections(document);
  FixBarLineStyles(document);
  if (!CorrigeSequenceRythmique(document)) {
    if (BatchExportActive) return false;
    if (!AskYesNo(kAskGoOnAfterStop, "", "")) return false;
  }
  FillMeasureRepeats(document);
  FillBeatRepeats(document);
  document->scoreFirstPage = GetScoreFirstPage(document);
  CollectPartNames(document);
  BuildDocumentPartGroups(document);
  SyncMultiRests(document);
  return true;
}
