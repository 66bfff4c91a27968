// Tuplet brackets: a line (often broken around its number) with a number
// at its end or over its middle, and the notes and rests under or over it
// that receive the number's ratio.
#include <algorithm>
#include <cmath>

#include "recognition/beams/beams.h"
#include "recognition/lines/oblique_lines.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/systems/systems.h"
#include "recognition/tuning_parameters.h"

namespace {

// Spaces a bracket may open before the first note it covers.
constexpr float kBracketLead = 4;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// A symbol of a staff: its bar and its place in the bar's list.
struct StaffSymbol {
  long staff = -1, bar = -1, index = -1;
  RecSymbol* symbol = nullptr;
};

enum class Pick { kLeftmost, kRightmost, kNearestBeamed };

// A note's head as its stem shows it, not the room its box keeps around it.
bool Overlaps(const RecSymbol& s, float from, float to) {
  const float margin = s.kind == kSymbolNote ? HeadBoxMargin(s) : 0;
  return s.boxRight - margin >= from && s.boxLeft + margin <= to;
}

// The glyph's middle lies in [from, to]: a beamed note or a rest right
// beside a bracket that covers part of a beam's group touches its end
// without being under it.
bool CentredIn(const RecSymbol& s, float from, float to) {
  const float middle = (s.boxLeft + s.boxRight) / 2;
  return middle >= from && middle <= to;
}

// On the staff, among the notes (and rests when asked) whose glyph box
// overlaps [from, to], the one the rule picks; the first of equals.
StaffSymbol PickOnStaff(RecPage* page, long staffIndex, float from, float to, bool withRests, Pick rule,
                        float nearX = 0) {
  StaffSymbol best;
  if (staffIndex < 0 || staffIndex >= CountStaves(page->staves)) return best;
  Handle bars = StaffAt(page->staves, staffIndex)->bars;
  for (long b = 0; b < CountBarRecords(bars); ++b) {
    Handle symbols = BarAt(bars, b)->symbols;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* s = SymbolAt(symbols, i);
      const bool kindOk = s->kind == kSymbolNote || (withRests && s->kind == kSymbolRest);
      if (!kindOk || !Overlaps(*s, from, to)) continue;
      if (rule == Pick::kNearestBeamed && s->beamUniqueId <= 0) continue;
      bool better = best.symbol == nullptr;
      if (!better && rule == Pick::kLeftmost) better = s->boxLeft < best.symbol->boxLeft;
      if (!better && rule == Pick::kRightmost) better = s->boxLeft > best.symbol->boxLeft;
      if (!better && rule == Pick::kNearestBeamed)
        better = std::fabs(s->boxLeft - nearX) < std::fabs(best.symbol->boxLeft - nearX);
      if (better) best = StaffSymbol{staffIndex, b, i, s};
    }
  }
  return best;
}

void GiveRatio(RecSymbol* symbol, const TupletRecord& ratio, int32_t state) {
  symbol->multiplicateur = ratio.actual;
  symbol->diviseur = ratio.normal;
  symbol->ratioWritten = ratio.ratioWritten;
  symbol->tupletState = state;
}

bool StemKnown(const RecSymbol& s) { return s.kind == kSymbolNote && s.note.hasStem && !s.note.stemNotFound; }

// A note under an unbeamed tuplet's span that belongs to another voice: its
// stem points against the tuplet's first and last notes, and its head stands
// beside one of the tuplet's own heads (two voices at one onset, the heads
// pushed apart), less than a head's width away.
bool OtherVoiceBeside(const Handle symbols, long first, long last, const RecSymbol& note) {
  const RecSymbol& a = *SymbolAt(symbols, first);
  const RecSymbol& b = *SymbolAt(symbols, last);
  if (!StemKnown(note) || !StemKnown(a) || !StemKnown(b) || a.note.stemDown != b.note.stemDown ||
      note.note.stemDown == a.note.stemDown)
    return false;
  for (long i = first; i <= last; ++i) {
    const RecSymbol& own = *SymbolAt(symbols, i);
    if (!StemKnown(own) || own.note.stemDown != a.note.stemDown) continue;
    const float width = own.boxRight - own.boxLeft;
    const float gap = std::max(note.boxLeft - own.boxRight, own.boxLeft - note.boxRight);
    if (gap < width) return true;
  }
  return false;
}

// A rest standing in the column of another note or rest of an unbeamed
// tuplet's span, farther from the bracket than it: the rest of another voice
// at the same onset (a voice's own rest never shares a column).
bool OtherVoiceRestInColumn(const Handle symbols, long first, long last, const RecSymbol& rest, float bracketY) {
  if (rest.kind != kSymbolRest) return false;
  const float distance = std::fabs((rest.boxTop + rest.boxBottom) / 2 - bracketY);
  for (long i = first; i <= last; ++i) {
    const RecSymbol& other = *SymbolAt(symbols, i);
    if (&other == &rest || (other.kind != kSymbolNote && other.kind != kSymbolRest)) continue;
    if (!Overlaps(other, rest.boxLeft, rest.boxRight)) continue;
    if (std::fabs((other.boxTop + other.boxBottom) / 2 - bracketY) < distance) return true;
  }
  return false;
}

// Two voices at the tuplet's first onset, their heads in one column: the
// tuplet's own first note is the one whose stem points as its last note's
// does (the other voice's note, a half under quarter triplets, keeps its
// value).
StaffSymbol OwnVoiceAtStart(RecPage* page, StaffSymbol start, const RecSymbol& last) {
  if (!StemKnown(*start.symbol) || !StemKnown(last) || start.symbol->note.stemDown == last.note.stemDown)
    return start;
  Handle symbols = BarAt(StaffAt(page->staves, start.staff)->bars, start.bar)->symbols;
  for (long i = 0; i < CountSymbols(symbols); ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (s == &last || !StemKnown(*s) || s->note.stemDown != last.note.stemDown) continue;
    if (!Overlaps(*s, start.symbol->boxLeft, start.symbol->boxRight)) continue;
    start.index = i;
    start.symbol = s;
    return start;
  }
  return start;
}

long StaffIndexOf(RecPage* page, const RecStaff* staff) {
  return staff ? staff - StaffAt(page->staves, 0) : -1;
}

// A vertical line of the page, free and not a stem, with one end at the
// point: a hook of the bracket.
bool HookAt(RecPage* page, float x, float y, float tolerance, bool topEnd) {
  for (long i = 0; i < CountLineRecords(page->verticalLines); ++i) {
    const LineRecord& v = *LineAt(page->verticalLines, i);
    if (!v.active || v.usedAsStem || !(std::fabs(v.left - x) <= tolerance)) continue;
    if (std::fabs((topEnd ? v.top : v.bottom) - y) <= tolerance) return true;
  }
  return false;
}

// The staff whose notes the bracket covers; -1 when none. `hangs` tells
// that the bracket's hook points down to the notes.
long BracketStaff(RecPage* page, const ObliqueLine& a, const RecWord& word, bool* hangs) {
  const float s = page->meanInterline;
  const long above = StaffIndexOf(page, FindLastStaffAboveY(page, a.y1));
  *hangs = false;
  if (HookAt(page, a.x1, a.y1, 0.2f * s, true)) {
    *hangs = true;
    if (above < 0) return CountStaves(page->staves) > 0 ? 0 : -1;
    if (a.y1 > StaffAt(page->staves, above)->bottom)
      return above + 1 < CountStaves(page->staves) ? above + 1 : -1;
    return above;
  }
  if (HookAt(page, a.x1, a.y1, 0.2f * s, false)) return above;
  const bool wordBelow = word.y > a.y1 + (word.x - a.x1) * a.slope;
  long staff = StaffIndexOf(page, wordBelow ? FindFirstStaffBelowY(page, a.y1) : FindLastStaffAboveY(page, a.y1));
  if (staff < 0) staff = StaffIndexOf(page, FindStaffAtY(page, a.y1));
  return staff >= 0 ? staff : above;
}

}  // namespace

bool FindTupletBracketNumber(PDFDocument* document, RecPage* page, ObliqueLine* line, ObliqueLine** joined,
                             RecWord** word, TupletRecord* ratio) {
  const float s = page->meanInterline;
  const float reach = Parameter(DistanceMaxHorizLigneTuplet);
  *joined = nullptr;
  *word = nullptr;
  // A bracket broken around its number: the number at this half's end and
  // the other half beyond it.
  if (RecWord* found = FindTupletNumber(document, page, line->x2, line->y2, line->slope, reach, 1, s, ratio, true)) {
    if (ObliqueLine* other =
            FindObliqueLineOnExtension(page, line, Parameter(DistanceRaboutageLigneTuplet) * s, 0.5f * s)) {
      *joined = other;
      *word = found;
      return true;
    }
  }
  if (!(line->x2 - line->x1 > 3 * s)) return false;
  const float middle = (line->x1 + line->x2) / 2;
  RecWord* found = FindTupletNumber(document, page, middle - s, line->y1 + (middle - line->x1) * line->slope,
                                    line->slope, reach, 1, s, ratio, true);
  if (!found || found->right < line->x1 || found->x > line->x2) return false;
  document->tupletBracketWidthSum.count += 1;
  document->tupletBracketWidthSum.sum += line->thickness;
  *joined = line;
  *word = found;
  return true;
}

bool AttachTupletToNotes(PDFDocument* document, RecPage* page, ObliqueLine* a, ObliqueLine* b, RecWord* word,
                         TupletRecord* ratio) {
  if (!b) b = a;
  for (ObliqueLine* line : {a, b}) {
    line->state = OBLIC_LINE_PROCESSED_AS_TUPLET;
    DeactivateLinesOfObject(page, line->pdfIndex);
  }
  bool hangs = false;
  const long staff = BracketStaff(page, *a, *word, &hangs);
  if (staff < 0) return false;
  document->tupletBracketWidthSum.count += 1;
  document->tupletBracketWidthSum.sum += a->thickness;

  const float s = StaffAt(page->staves, staff)->interline;
  const float from = a->x1 - 0.4f * s, toMiddle = (a->x1 + b->x2) / 2 + 0.4f * s, to = b->x2 + 0.4f * s;
  StaffSymbol start = PickOnStaff(page, staff, from, toMiddle, true, Pick::kLeftmost);
  // A bracket opens at its first note, an accidental or a grace note
  // before it at most: a line that runs on for spaces before the first
  // note over it (a tablature's row under the clef and key) brackets none.
  if (start.symbol && start.symbol->boxLeft - a->x1 > kBracketLead * s) return false;
  if (!start.symbol) {
    start = PickOnStaff(page, staff, from, toMiddle, false, Pick::kNearestBeamed, a->x1);
    RecSystem* system = FindSystemOfStaff(page, static_cast<int32_t>(staff));
    if (hangs && system && staff + 1 <= system->lastStaff) {
      const StaffSymbol next = PickOnStaff(page, staff + 1, from, toMiddle, false, Pick::kNearestBeamed, a->x1);
      if (next.symbol && (!start.symbol || std::fabs(next.symbol->boxLeft - a->x1) <
                                               std::fabs(start.symbol->boxLeft - a->x1)))
        start = next;
    }
  }
  if (!start.symbol) return false;

  int32_t beam = start.symbol->beamUniqueId;
  if (beam == 0) {
    const StaffSymbol last = PickOnStaff(page, start.staff, from, to, false, Pick::kRightmost);
    if (last.symbol) beam = last.symbol->beamUniqueId;
  }
  if (beam != 0 && start.symbol->kind != kSymbolRest) {
    RecSystem* system = FindSystemOfStaff(page, static_cast<int32_t>(staff));
    if (!system) return false;
    ratio->applied = 1;
    MarkBeamedTuplet(page, system, start.bar, beam, a->x1, b->x2, *ratio);
    return true;
  }

  StaffSymbol end = PickOnStaff(page, start.staff, from, to, true, Pick::kRightmost);
  if (end.symbol && end.bar == start.bar) start = OwnVoiceAtStart(page, start, *end.symbol);
  if (!end.symbol || end.symbol == start.symbol || end.bar != start.bar || end.index <= start.index) return false;
  ratio->applied = 1;
  Handle symbols = BarAt(StaffAt(page->staves, start.staff)->bars, start.bar)->symbols;
  bool first = true;
  for (long i = start.index; i < end.index; ++i) {
    RecSymbol* s = SymbolAt(symbols, i);
    if (!first && OtherVoiceBeside(symbols, start.index, end.index, *s)) continue;
    if (OtherVoiceRestInColumn(symbols, start.index, end.index, *s, a->y1)) continue;
    if (s->kind != kSymbolNote && s->kind != kSymbolRest) continue;
    GiveRatio(s, *ratio, first ? 1 : 2);
    first = false;
  }
  GiveRatio(end.symbol, *ratio, 3);
  return true;
}

void MarkBeamedTuplet(RecPage* page, const RecSystem* system, long barIndex, int32_t beamId, float left,
                      float right, const TupletRecord& ratio) {
  const float s = page->meanInterline;
  const float from = left - 0.4f * s, to = right + 0.4f * s;
  RecSymbol* last = nullptr;
  for (long st = system->firstStaff; st <= system->lastStaff && st < CountStaves(page->staves); ++st) {
    if (st < 0) continue;
    Handle bars = StaffAt(page->staves, st)->bars;
    if (barIndex < 0 || barIndex >= CountBarRecords(bars)) continue;
    Handle symbols = BarAt(bars, barIndex)->symbols;
    bool marked = false;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* note = SymbolAt(symbols, i);
      if (note->kind != kSymbolNote || note->beamUniqueId != beamId || !CentredIn(*note, from, to)) continue;
      GiveRatio(note, ratio, last ? 2 : 1);
      last = note;
      marked = true;
    }
    if (last) last->tupletState = 3;
    if (!marked) continue;
    for (long i = 0; i < CountSymbols(symbols); ++i) {
      RecSymbol* rest = SymbolAt(symbols, i);
      if (rest->kind == kSymbolRest && CentredIn(*rest, from, to)) GiveRatio(rest, ratio, ratio.tupletState);
    }
  }
}
