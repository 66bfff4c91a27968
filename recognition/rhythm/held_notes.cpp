// Notes held over a bar line drawn between the staves only, or over a bar
// cut where no line is printed: such a line may cross a note's time, and
// the note is printed once, before it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/records/slur_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/records/system_records.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/rhythm/rhythm_symbols.h"

namespace {

// Notes and rests closer than this (page units) share an onset.
constexpr float kSameOnset = 4;

// One onset of a staff's line of music: its heads (or its rest), list
// indexes, and their common length.
struct LineEvent {
  std::vector<long> symbols;
  int32_t length;
  bool rest;
};

// The staff's notes and rests of the bar as one line, onset after onset;
// empty when they do not make one (heads of one onset of different
// lengths, a grace or cue note, nothing on the staff).
std::vector<LineEvent> StaffLine(const RecBar& bar, int16_t staff) {
  std::vector<LineEvent> line;
  float lastX = 0;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& s = *SymbolAt(bar.symbols, i);
    if (!IsNoteOrRest(s) || s.staff != staff) continue;
    if (s.isGrace || s.isCue || s.realDuration <= 0) return {};
    if (!line.empty() && std::fabs(s.XBar - lastX) < kSameOnset) {
      LineEvent& event = line.back();
      if (event.rest || s.kind == kSymbolRest || event.length != s.realDuration) return {};
      event.symbols.push_back(i);
      continue;
    }
    line.push_back({{i}, s.realDuration, s.kind == kSymbolRest});
    lastX = s.XBar;
  }
  return line;
}

int64_t LineLength(const std::vector<LineEvent>& line) {
  int64_t total = 0;
  for (const LineEvent& e : line) total += e.length;
  return total;
}

// The plain or dotted value of that many ticks; false when none is.
bool NoteValueOf(int32_t ticks, int32_t* value, int16_t* dots) {
  for (int32_t v = 4 * kWholeTicks; v >= kWholeTicks / 128; v /= 2) {
    if (ticks == v || ticks == v + v / 2) {
      *value = v;
      *dots = ticks == v ? 0 : 1;
      return true;
    }
  }
  return false;
}

// The bar's staves stand in a system whose bar lines are drawn between the
// staves only.
bool BarredBetweenStaves(PDFDocument* document, const RecBar& bar) {
  if (bar.pageIndex < 0 || bar.pageIndex >= CountPageRecords(document->pages)) return false;
  Handle systems = PageAt(document->pages, bar.pageIndex)->systems;
  for (long k = 0; k < CountSystemRecords(systems); ++k) {
    const RecSystem& system = *SystemAt(systems, k);
    if (bar.staffIndex >= system.firstStaff && bar.staffIndex <= system.lastStaff) return system.barlinesThrough != 0;
  }
  return false;
}

bool HasTimeSignature(const RecBar& bar) {
  for (long i = 0; i < CountSymbols(bar.symbols); ++i)
    if (SymbolAt(bar.symbols, i)->kind == kSymbolTimeSignature) return true;
  return false;
}

void AddTieEnd(RecSymbol* note, int32_t id, const FloatRect& box, bool start, int16_t page) {
  SlurEnd end{};
  end.slurId = id;
  end.box = box;
  end.isStart = start;
  end.staff = note->staff;
  end.notePdfIndex = note->pdfIndex;
  end.isTie = 1;
  end.pageIndex = page;
  AppendRecord(&note->slurs, &end, sizeof end);
}

// The last onset of staff's line in bar b is held a length `held` into
// bar b + 1: it keeps that much less, and a copy of each of its heads
// opens the next bar, tied to it. False when the values cannot be written.
bool SplitHeldEvent(PDFDocument* document, RecBar* bar, RecBar* next, const LineEvent& event, int32_t held,
                    float firstNextLeft) {
  int32_t keptValue = 0, heldValue = 0;
  int16_t keptDots = 0, heldDots = 0;
  if (!NoteValueOf(event.length - held, &keptValue, &keptDots) || !NoteValueOf(held, &heldValue, &heldDots))
    return false;
  const float room = next->interline;
  float width = 0;
  for (long i : event.symbols) {
    const RecSymbol& head = *SymbolAt(bar->symbols, i);
    if (head.multiplicateur != 0) return false;
    width = std::max(width, head.boxRight - head.boxLeft);
  }
  // A quarter space into the bar, or midway to the next onset where that
  // stands close (a bar cut by its metre starts midway between two notes).
  float left = next->contentLeft + room / 4;
  if (left + width > firstNextLeft - room / 2) left = (next->contentLeft + firstNextLeft - width) / 2;
  if (left < next->contentLeft) return false;
  std::vector<RecSymbol> copies;
  for (long i : event.symbols) {
    RecSymbol* head = SymbolAt(bar->symbols, i);
    RecSymbol copy = *head;
    ForgetOwnedHandles(&copy);
    const float dx = left - head->boxLeft;
    copy.pdfIndex = ++document->lastPdfIndex;
    copy.xPage += dx;
    copy.boxLeft += dx;
    copy.boxRight += dx;
    copy.note.stemX += dx;
    copy.XBar = copy.xPage - next->xLeft;
    copy.XBarInitial = copy.XBar;
    copy.YBar = copy.yPage - next->yTop;
    copy.accidental = -1;
    copy.displayedDuration = heldValue;
    copy.dots = heldDots;
    copy.realDuration = copy.compatibleDuration = held;
    copy.beamState = 0;
    copy.beamUniqueId = 0;
    copy.note.stemUniqueId = head->note.stemUniqueId ? ++document->lastPdfIndex : 0;
    head->displayedDuration = keptValue;
    head->dots = keptDots;
    head->realDuration = head->compatibleDuration = event.length - held;
    const int32_t id = ++document->lastPdfIndex;
    const FloatRect box{head->boxRight, head->boxTop, copy.boxLeft, head->boxBottom};
    AddTieEnd(head, id, box, true, static_cast<int16_t>(bar->pageIndex));
    AddTieEnd(&copy, id, box, false, static_cast<int16_t>(next->pageIndex));
    copies.push_back(copy);
  }
  // Copies of one chord share their own stem id: they sound as one.
  for (RecSymbol& c : copies) c.note.stemUniqueId = copies.front().note.stemUniqueId;
  for (const RecSymbol& c : copies) {
    long at = 0;
    while (at < CountSymbols(next->symbols) && SymbolAt(next->symbols, at)->XBar < c.XBar) ++at;
    if (!InsertSymbolAt(next, at, c)) return true;
  }
  for (long i = 0; i < CountSymbols(next->symbols); ++i) {
    RecSymbol* s = SymbolAt(next->symbols, i);
    s->indexInBar = s->selfRef = static_cast<int32_t>(i);
  }
  ComputeProvisionalTimes(next, false);
  return true;
}

}  // namespace

void SplitNotesHeldOverBarLines(PDFDocument* document, long barIndex, int32_t metre) {
  if (metre <= 0) return;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) {
    RecPart* part = PartAt(document->parts, p);
    RecBar* bar = PartBar(part, barIndex);
    RecBar* next = PartBar(part, barIndex + 1);
    // A line drawn between the staves only, or none at all (a bar cut by
    // its metre), may cross a note's time.
    if (!bar || !next || next->newSystem || HasTimeSignature(*next) ||
        !(bar->metreEnd || BarredBetweenStaves(document, *bar)))
      continue;
    for (int16_t staff = 0; staff < kMaxPartStaves; ++staff) {
      const std::vector<LineEvent> line = StaffLine(*bar, staff);
      const std::vector<LineEvent> after = StaffLine(*next, staff);
      if (line.empty() || after.empty() || line.back().rest) continue;
      // The bar runs long by what the next bar lacks at its start, where
      // its first printed onset stands clear of the bar line; the next bar
      // may run long in turn by a part of its own last note.
      const int64_t held = LineLength(line) - metre;
      if (held <= 0 || held >= line.back().length) continue;
      const int64_t heldOn = LineLength(after) + held - metre;
      if (heldOn < 0 || (heldOn > 0 && (after.back().rest || heldOn >= after.back().length))) continue;
      const RecSymbol& firstNext = *SymbolAt(next->symbols, after.front().symbols.front());
      if (firstNext.boxLeft - next->contentLeft < next->interline) continue;
      SplitHeldEvent(document, bar, next, line.back(), static_cast<int32_t>(held), firstNext.boxLeft);
    }
  }
}
