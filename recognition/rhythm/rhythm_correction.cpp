// The rhythm correction: bar index by bar index, every part's bar is timed,
// voiced and scored; a bar that does not add up goes through a fixed
// sequence of strategies, each kept only when it makes the bar correct.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "pdfcapture/capture.h"
#include "recognition/document_driver.h"
#include "recognition/records/slur_records.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/rhythm/rhythm_symbols.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/user_interface.h"

namespace {

constexpr float kCorrect = 900;
constexpr float kEmptyBarScore = 1000;
constexpr int16_t kPhaseRhythm = 12;
// The costly strategies run only on bars with at most this many symbols.
constexpr long kManySymbols = 40;
constexpr const char* kImpliedTupletList = "ImpliedTupletChange.txt";


long PartCount(PDFDocument* document) { return CountPartRecords(document->parts); }

// The page of the bar index: that of the first part that has the bar.
long BarPage(PDFDocument* document, long barIndex) {
  for (long p = 0; p < PartCount(document); ++p)
    if (const RecBar* bar = PartBar(document, p, barIndex)) return bar->pageIndex;
  return 0;
}
RecPart* Part(PDFDocument* document, long p) { return PartAt(document->parts, p); }

bool UserStopped() { return UserAskedToStop(); }

struct Trial {
  float score = 0;
  SymbolCopies symbols;
  long count = 0;  // symbols that took part in the alignment
  int32_t physical = 0;  // the length the reading gives the bar
};

// wholeBar: the score's first bar is known to be no pickup, as when its
// notes in their own columns already ran past its metre.
Trial RunTrial(PDFDocument* document, long p, long barIndex, float b, float c, float d, bool wholeBar = false) {
  Trial trial;
  trial.count = AlignBarOnsets(document, barIndex, p, b, c, d);
  RecBar* bar = PartBar(document, p, barIndex);
  if (bar->expectedDuration < 0) bar->expectedDuration = 0;
  trial.symbols = RecomputePartBar(document, p, barIndex, bar->expectedDuration);
  // The score's first bar came out short and was taken for a pickup; a
  // reading that fills its metre shows it is a whole bar after all.
  bar = PartBar(document, p, barIndex);
  const int32_t metre = Part(document, p)->measureDuration;
  if (barIndex == 0 && metre > 0 && (wholeBar || bar->physicalDuration == metre) && bar->expectedDuration < metre)
    bar->expectedDuration = metre;
  trial.physical = bar->physicalDuration;
  trial.score = ScoreBarRhythm(document, p, barIndex, trial.symbols, bar->expectedDuration);
  return trial;
}

// The notes of a beam group, the heads of a chord counted once: they share
// one stem and sound as one note of the group.
long BeamGroupNotes(const RecBar& bar, int32_t beam) {
  const long count = CountSymbols(bar.symbols);
  const auto inGroup = [beam](const RecSymbol& s) {
    return s.kind == kSymbolNote && s.beamState != 0 && s.beamUniqueId == beam;
  };
  long notes = 0;
  for (long k = 0; k < count; ++k) {
    const RecSymbol& s = *SymbolAt(bar.symbols, k);
    if (!inGroup(s)) continue;
    bool chordHead = false;
    for (long j = 0; j < k && !chordHead; ++j) {
      const RecSymbol& earlier = *SymbolAt(bar.symbols, j);
      chordHead = inGroup(earlier) && OnOneStem(earlier, s);
    }
    if (!chordHead) ++notes;
  }
  return notes;
}

// Makes a note a 3:2 triplet note; tagged when its durations had been
// stretched to the bar.
void MakeTripletNote(RecSymbol* s, long p, long barIndex) {
  s->multiplicateur = 3;
  s->diviseur = 2;
  if (s->compatibleDuration != s->realDuration)
    TagDocument(true, kImpliedTupletList, "Part %d measure %d", static_cast<int>(p), static_cast<int>(barIndex));
  s->compatibleDuration = s->realDuration = static_cast<int32_t>(int64_t{s->realDuration} * 2 / 3);
}

// The onsets (x) of the eighth triplets of the beam groups just read as
// triplets: each group of eighths only, its columns, a chord once, taken
// three by three.
std::vector<std::array<float, 3>> TripletColumns(const RecBar& bar, const std::vector<int32_t>& beams) {
  std::vector<std::array<float, 3>> triplets;
  const long count = CountSymbols(bar.symbols);
  for (int32_t beam : beams) {
    std::vector<float> columns;
    bool eighths = true;
    for (long k = 0; k < count; ++k) {
      const RecSymbol& s = *SymbolAt(bar.symbols, k);
      if (s.kind != kSymbolNote || s.beamState == 0 || s.beamUniqueId != beam) continue;
      eighths = eighths && s.displayedDuration == kQuarterTicks / 2 && s.dots == 0;
      if (std::find(columns.begin(), columns.end(), s.XBar) == columns.end()) columns.push_back(s.XBar);
    }
    std::sort(columns.begin(), columns.end());
    if (!eighths || columns.size() % 3 != 0) continue;
    for (size_t c = 0; c < columns.size(); c += 3) triplets.push_back({columns[c], columns[c + 1], columns[c + 2]});
  }
  return triplets;
}

// The note stands at the column x of a beamed group: within half its width
// of it, or a head's width aside from a beamed note there a second from it
// (of two heads a second apart, engravers push one aside).
bool StandsAtColumn(const RecBar& bar, const RecSymbol& note, float x) {
  const float width = note.boxRight - note.boxLeft;
  const float off = std::fabs(note.XBar - x);
  if (off <= width / 2) return true;
  if (std::fabs(off - width) > width / 2) return false;
  for (long k = 0; k < CountSymbols(bar.symbols); ++k) {
    const RecSymbol& s = *SymbolAt(bar.symbols, k);
    if (s.kind == kSymbolNote && s.beamState != 0 && s.XBar == x &&
        std::abs(s.note.PosVerticale - note.note.PosVerticale) == 1)
      return true;
  }
  return false;
}

// An unbeamed quarter and the eighth after it in the same voice that stand
// at the first and third notes of a triplet of another voice sound with
// it: a triplet too, though the engraver left its number out. Returns true
// when a note changed.
bool ApplyTripletsBesideTriplets(RecBar* bar, const std::vector<int32_t>& beams, long p, long barIndex) {
  const std::vector<std::array<float, 3>> triplets = TripletColumns(*bar, beams);
  if (triplets.empty()) return false;
  const long count = CountSymbols(bar->symbols);
  const auto isCandidate = [](const RecSymbol& s) {
    return s.kind == kSymbolNote && !s.isGrace && s.multiplicateur <= 0 && s.beamState == 0 && s.dots == 0 &&
           s.note.hasStem;
  };
  std::vector<long> marked;
  for (long i = 0; i < count; ++i) {
    const RecSymbol& quarter = *SymbolAt(bar->symbols, i);
    if (!isCandidate(quarter) || quarter.displayedDuration != kQuarterTicks) continue;
    // The next note of its voice: the nearest stem to the right on its
    // staff pointing the same way.
    long next = -1;
    for (long k = 0; k < count; ++k) {
      const RecSymbol& s = *SymbolAt(bar->symbols, k);
      if (s.kind != kSymbolNote || s.isGrace || s.staff != quarter.staff || s.XBar <= quarter.XBar ||
          !s.note.hasStem || s.note.stemDown != quarter.note.stemDown || OnOneStem(s, quarter))
        continue;
      if (next < 0 || s.XBar < SymbolAt(bar->symbols, next)->XBar) next = k;
    }
    if (next < 0) continue;
    const RecSymbol& eighth = *SymbolAt(bar->symbols, next);
    if (!isCandidate(eighth) || eighth.displayedDuration != kQuarterTicks / 2) continue;
    const bool alongside = std::any_of(triplets.begin(), triplets.end(), [&](const std::array<float, 3>& t) {
      return StandsAtColumn(*bar, quarter, t[0]) && StandsAtColumn(*bar, eighth, t[2]);
    });
    if (!alongside) continue;
    for (long k = 0; k < count; ++k) {
      const RecSymbol& s = *SymbolAt(bar->symbols, k);
      if (k == i || k == next || (s.kind == kSymbolNote && (OnOneStem(s, quarter) || OnOneStem(s, eighth))))
        marked.push_back(k);
    }
  }
  std::sort(marked.begin(), marked.end());
  marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
  for (long k : marked) {
    RecSymbol* s = SymbolAt(bar->symbols, k);
    if (s->multiplicateur <= 0) MakeTripletNote(s, p, barIndex);
  }
  return !marked.empty();
}

// Bars whose notes are beamed in groups of a multiple of three notes but
// carry no tuplet are read as triplets; true when a note changed.
bool ApplyImpliedTriplets(RecBar* bar, long p, long barIndex) {
  const long count = CountSymbols(bar->symbols);
  const auto isCandidate = [](const RecSymbol& s) {
    return s.kind == kSymbolNote && !s.isGrace && s.multiplicateur <= 0 && s.beamState != 0;
  };
  bool changed = false;
  std::vector<int32_t> beams;
  for (long i = 0; i < count; ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (!isCandidate(*s)) continue;
    if (BeamGroupNotes(*bar, s->beamUniqueId) % 3 != 0) continue;
    MakeTripletNote(s, p, barIndex);
    if (std::find(beams.begin(), beams.end(), s->beamUniqueId) == beams.end()) beams.push_back(s->beamUniqueId);
    changed = true;
  }
  if (changed) ApplyTripletsBesideTriplets(bar, beams, p, barIndex);
  return changed;
}

// The bar is the whole line of music: no bar line divides its system (a
// wide bar, or a line printed unbarred).
bool BarSpansItsSystem(RecPart* part, long barIndex) {
  const long count = CountBarRecords(part->bars);
  if (barIndex < 0 || barIndex >= count || !BarAt(part->bars, barIndex)->newSystem) return false;
  return barIndex + 1 == count || BarAt(part->bars, barIndex + 1)->newSystem;
}

// A head two voices share carries its dot once, yet both voices' copies of
// the head took it. The notes (pdfIndex, stem direction) that may lose it.
std::vector<std::pair<int32_t, uint8_t>> SharedDottedHeads(const RecBar& bar) {
  std::vector<std::pair<int32_t, uint8_t>> heads;
  const long count = CountSymbols(bar.symbols);
  for (long i = 0; i < count; ++i) {
    const RecSymbol& a = *SymbolAt(bar.symbols, i);
    if (a.kind != kSymbolNote || !a.inDoubleStem || a.dots == 0 || a.isGrace) continue;
    for (long j = 0; j < count; ++j) {
      const RecSymbol& b = *SymbolAt(bar.symbols, j);
      if (j != i && b.kind == kSymbolNote && b.inDoubleStem && b.pdfIndex == a.pdfIndex && b.dots == a.dots &&
          b.note.stemDown != a.note.stemDown) {
        heads.emplace_back(a.pdfIndex, a.note.stemDown);
        break;
      }
    }
  }
  return heads;
}

// The note loses its dots, its durations shrinking in proportion.
void DropDots(RecBar* bar, int32_t pdfIndex, uint8_t stemDown) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind != kSymbolNote || s->pdfIndex != pdfIndex || s->note.stemDown != stemDown || s->dots == 0) continue;
    const int64_t with = NotatedLength(*s, s->dots), without = NotatedLength(*s, 0);
    if (with <= 0) continue;
    s->dots = 0;
    s->compatibleDuration = static_cast<int32_t>(int64_t{s->compatibleDuration} * without / with);
    s->realDuration = static_cast<int32_t>(int64_t{s->realDuration} * without / with);
  }
}

// The notes whose stem points against most stemmed notes of their voice on
// their staff: two voices sharing a head, each in its own stem direction,
// give none; the copies of the head swapped between the voices give two.
long NotesAgainstTheirVoicesStems(const RecBar& bar) {
  const long count = CountSymbols(bar.symbols);
  const auto stemmed = [](const RecSymbol& s) {
    return s.kind == kSymbolNote && !s.isGrace && s.note.hasStem && !s.note.stemNotFound;
  };
  long against = 0;
  for (long i = 0; i < count; ++i) {
    const RecSymbol& a = *SymbolAt(bar.symbols, i);
    if (!stemmed(a)) continue;
    long same = 0, other = 0;
    for (long j = 0; j < count; ++j) {
      const RecSymbol& b = *SymbolAt(bar.symbols, j);
      if (!stemmed(b) || b.voice != a.voice || b.staff != a.staff) continue;
      ++(b.note.stemDown == a.note.stemDown ? same : other);
    }
    if (other > same) ++against;
  }
  return against;
}

// Each voice's copy of a dotted shared head is tried without the dot; of
// those that make the bar correct, the one with the fewest notes against
// their voice's stems stays (the first on a tie), so that each voice keeps
// its own copy and a tie drawn from a copy goes on in that copy's voice.
// True when one did.
template <typename Bad>
bool TrySharedHeadDots(PDFDocument* document, long p, long barIndex, float* s, Bad bad) {
  RecBar* bar = PartBar(document, p, barIndex);
  const auto heads = SharedDottedHeads(*bar);
  if (heads.empty()) return false;
  const SymbolCopies before = CopyBarSymbols(*bar);
  const float scoreBefore = *s;
  const auto tryHead = [&](size_t k) {
    DropDots(PartBar(document, p, barIndex), heads[k].first, heads[k].second);
    *s = SolveBarRhythm(document, p, barIndex);
    return !bad();
  };
  const auto restore = [&] {
    PutBarSymbols(PartBar(document, p, barIndex), before);
    *s = scoreBefore;
  };
  long chosen = -1, fewest = 0;
  for (size_t k = 0; k < heads.size(); ++k) {
    if (tryHead(k)) {
      const long against = NotesAgainstTheirVoicesStems(*PartBar(document, p, barIndex));
      if (chosen < 0 || against < fewest) {
        chosen = static_cast<long>(k);
        fewest = against;
      }
      if (against == 0) return true;
    }
    restore();
  }
  // The solving is deterministic: the same drop gives the same bar again.
  return chosen >= 0 && tryHead(static_cast<size_t>(chosen));
}

// LilyPond draws a circle with a cross alike for a quarter and a half.
constexpr int32_t kCircleCrossHead = 1536;

// The note of that pdfIndex, a quarter by its head, becomes a half.
void MakeHalf(RecBar* bar, int32_t pdfIndex) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind != kSymbolNote || s->pdfIndex != pdfIndex || s->displayedDuration != kQuarterTicks) continue;
    s->displayedDuration = s->headDuration = kHalfTicks;
    s->compatibleDuration *= 2;
    s->realDuration *= 2;
  }
}

// The room after the symbol on its staff: to the next note or rest of the
// bar, or to the bar's end.
float RoomAfter(const RecBar& bar, const RecSymbol& symbol) {
  float next = bar.xRight - bar.xLeft;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (IsNoteOrRest(other) && !other.isGrace && other.staff == symbol.staff && other.XBar > symbol.XBar + 1)
      next = std::min(next, other.XBar);
  }
  return next - symbol.XBar;
}

// A bar that does not add up with its circle-cross heads read as quarters:
// each unbeamed one is tried as a half, the one with the most room after it
// first (a half is given more than a quarter), then all of them together;
// the first reading that makes the bar correct stays. True when one did.
template <typename Bad>
bool TryCircleCrossHalves(PDFDocument* document, long p, long barIndex, float* s, Bad bad) {
  RecBar* bar = PartBar(document, p, barIndex);
  std::vector<std::pair<float, int32_t>> rooms;  // room after, pdfIndex
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    const RecSymbol& n = *SymbolAt(bar->symbols, i);
    if (n.kind == kSymbolNote && !n.isGrace && n.glyphCode == kCircleCrossHead && n.beamState == 0 &&
        n.displayedDuration == kQuarterTicks && n.dots == 0)
      rooms.emplace_back(RoomAfter(*bar, n), n.pdfIndex);
  }
  if (rooms.empty()) return false;
  std::stable_sort(rooms.begin(), rooms.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<int32_t> heads;
  for (const auto& room : rooms) heads.push_back(room.second);
  const SymbolCopies before = CopyBarSymbols(*bar);
  const float scoreBefore = *s;
  const auto tryHeads = [&](size_t first, size_t last) {
    for (size_t k = first; k < last; ++k) MakeHalf(PartBar(document, p, barIndex), heads[k]);
    *s = SolveBarRhythm(document, p, barIndex);
    if (!bad()) return true;
    PutBarSymbols(PartBar(document, p, barIndex), before);
    *s = scoreBefore;
    return false;
  };
  for (size_t k = 0; k < heads.size(); ++k)
    if (tryHeads(k, k + 1)) return true;
  return heads.size() > 1 && tryHeads(0, heads.size());
}

// The strategies for one part's bar that scores below correct.
void CorrectPartBar(PDFDocument* document, long p, long barIndex, bool* force) {
  RecBar* bar = PartBar(document, p, barIndex);
  float s = SolveBarRhythm(document, p, barIndex);
  const auto bad = [&] { return s < kCorrect || HasTimeOrderConflict(document, barIndex); };
  if (!bad()) return;
  const SymbolCopies backup = CopyBarSymbols(*bar);
  const auto restore = [&] { PutBarSymbols(PartBar(document, p, barIndex), backup); };

  // Measure rests out.
  bool any = false;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* r = SymbolAt(bar->symbols, i);
    if (IsMeasureRest(*r)) {
      r->kind = kSymbolUnidentified;
      any = true;
    }
  }
  if (any) {
    s = SolveBarRhythm(document, p, barIndex);
    if (!bad()) return;
  }

  // Long rests out.
  any = false;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* r = SymbolAt(bar->symbols, i);
    if (r->kind == kSymbolRest && r->displayedDuration >= kHalfTicks) {
      r->kind = kSymbolUnidentified;
      any = true;
    }
  }
  if (any) {
    s = SolveBarRhythm(document, p, barIndex);
    if (bad()) restore();
    if (!bad()) return;
  }

  restore();
  if (TrySharedHeadDots(document, p, barIndex, &s, bad)) return;
  restore();
  if (TryCircleCrossHalves(document, p, barIndex, &s, bad)) return;

  // A bar of the same rhythm elsewhere lends its timing.
  restore();
  long source = -1;
  if (CopyRhythmFromSimilarBar(document, bar, &source)) {
    s = ScoreBarRhythm(document, p, barIndex, CopyBarSymbols(*bar), bar->expectedDuration);
    if (s < kCorrect) {
      restore();
    } else if (DebugSwitchOn(kDebugMode)) {
      LogPrintf(1, "CorrigeSequenceRythmique part %d bar %d depuis %ld", static_cast<int>(p),
                static_cast<int>(barIndex + 1), source + 1);
    }
    if (!bad()) return;
  }

  // Implied triplets.
  const SymbolCopies beforeTriplets = CopyBarSymbols(*bar);
  if (!ApplyImpliedTriplets(bar, p, barIndex)) return;
  const bool conflictBefore = HasTimeOrderConflict(document, barIndex);
  s = SolveBarRhythm(document, p, barIndex);
  if (!bad()) {
    *force = true;
    return;
  }
  const int32_t savedExpected = bar->expectedDuration;
  // The trials below time the bar by this part alone, and every part's bar
  // takes the length each trial finds: a reading given up gives it back.
  std::vector<int32_t> partsExpected;
  for (long q = 0; q < PartCount(document); ++q) {
    const RecBar* other = PartBar(document, q, barIndex);
    partsExpected.push_back(other ? other->expectedDuration : 0);
  }
  const SymbolCopies withTriplets = CopyBarSymbols(*PartBar(document, p, barIndex));
  // A bar shorter than its metre whose printed values hold together (a
  // tune's closing bar "dcB A2" in 6/8): triplets would only take it
  // further from its metre, so its beaming is no reason to read them.
  PutBarSymbols(PartBar(document, p, barIndex), beforeTriplets);
  PartBar(document, p, barIndex)->expectedDuration = 0;
  s = SolveBarRhythm(document, p, barIndex);
  const bool printedHold = s >= kCorrect && !HasTimeOrderConflict(document, barIndex) &&
                           PartBar(document, p, barIndex)->physicalDuration < savedExpected;
  bar = PartBar(document, p, barIndex);
  if (printedHold) {
    PutBarSymbols(bar, beforeTriplets);
    bar->expectedDuration = savedExpected;
    return;
  }
  PutBarSymbols(bar, withTriplets);
  bar->expectedDuration = 0;
  s = SolveBarRhythm(document, p, barIndex);
  // An unbarred line (free metre) that outlasts its time signature even with
  // triplets: its length says nothing of triplets, so none is read.
  bar = PartBar(document, p, barIndex);
  const bool unbarredOverlong =
      BarSpansItsSystem(Part(document, p), barIndex) && savedExpected > 0 && bar->physicalDuration > savedExpected;
  if (!unbarredOverlong && (s >= kCorrect || (conflictBefore && !HasTimeOrderConflict(document, barIndex)))) {
    bar->expectedDuration = bar->physicalDuration;
    *force = true;
  } else {
    restore();
    for (long q = 0; q < PartCount(document); ++q)
      if (RecBar* other = PartBar(document, q, barIndex)) other->expectedDuration = partsExpected[size_t(q)];
  }
}

// Two or more parts agree on the bar's physical duration.
bool PartsAgree(PDFDocument* document, long barIndex) {
  int32_t reference = 0, previous = 0;
  bool first = true;
  for (long p = 0; p < PartCount(document); ++p) {
    RecBar* bar = PartBar(document, p, barIndex);
    if (!bar) continue;
    if (first) {
      reference = bar->physicalDuration;
      first = false;
    } else {
      if (reference == 0) reference = previous;
      if (bar->physicalDuration != 0 && bar->physicalDuration != reference) return false;
    }
    previous = bar->physicalDuration;
  }
  return true;
}

// The notes (not grace) and rests of the bar in list order, staff by
// staff: notes of two staves at one x lie in either order in the list, as
// the engraver placed them a hair apart.
std::vector<RecSymbol*> TimedNotesByStaff(const RecBar& bar) {
  std::vector<RecSymbol*> timed;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i)
    if (IsTimedNote(*SymbolAt(bar.symbols, i))) timed.push_back(SymbolAt(bar.symbols, i));
  std::stable_sort(timed.begin(), timed.end(),
                   [](const RecSymbol* x, const RecSymbol* y) { return x->staff < y->staff; });
  return timed;
}

// The note of the part at or after barIndex that holds the other end of
// the slur; its bar in *foundBar.
RecSymbol* FindSlurEndNote(RecPart* part, long barIndex, int32_t slurId, long* foundBar) {
  for (long b = barIndex; b < CountBarRecords(part->bars); ++b) {
    RecBar* bar = BarAt(part->bars, b);
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* s = SymbolAt(bar->symbols, i);
      if (s->kind != kSymbolNote) continue;
      for (long e = 0; e < CountSlurEnds(s->slurs); ++e) {
        const SlurEnd* end = SlurEndAt(s->slurs, e);
        if (!end->isStart && end->slurId == slurId) {
          *foundBar = b;
          return s;
        }
      }
    }
  }
  return nullptr;
}

// Every part's bar as it stands, to put back when a reading is given up.
struct BarState {
  SymbolCopies symbols;
  int32_t physical, expected;
  uint8_t measureRest;
};

std::vector<BarState> SaveBars(PDFDocument* document, long barIndex) {
  std::vector<BarState> saved;
  for (long p = 0; p < PartCount(document); ++p) {
    const RecBar* bar = PartBar(document, p, barIndex);
    saved.push_back(bar ? BarState{CopyBarSymbols(*bar), bar->physicalDuration, bar->expectedDuration,
                                   bar->hasMeasureRest}
                        : BarState{});
  }
  return saved;
}

void RestoreBars(PDFDocument* document, long barIndex, const std::vector<BarState>& saved) {
  for (long p = 0; p < PartCount(document); ++p) {
    RecBar* bar = PartBar(document, p, barIndex);
    if (!bar) continue;
    const BarState& state = saved[static_cast<size_t>(p)];
    PutBarSymbols(bar, state.symbols);
    bar->physicalDuration = state.physical;
    bar->expectedDuration = state.expected;
    bar->hasMeasureRest = state.measureRest;
  }
}

// A bar longer than its metre with no new time signature (a cadenza, a
// bar the engraver was told to stretch): voiced to the metre, some parts
// crowd their notes into it and the others keep their printed length, so
// the parts disagree. When every part with notes, voiced by its printed
// values alone, comes to one longer length, in time order, that is the
// bar's length. Its columns are taken narrow: the wide columns that crowd a
// bar into its metre join a note to the column of the one before it.
void KeepOverlongBar(PDFDocument* document, long barIndex, int32_t running) {
  if (running <= 0 || PartCount(document) < 2 || PartsAgree(document, barIndex)) return;
  const std::vector<BarState> saved = SaveBars(document, barIndex);
  AlignBarOnsets(document, barIndex, -1, 0.01f, 0.2f, 0.3f);
  ComputeBarVoices(document, barIndex, 0);
  int32_t length = 0;
  int withNotes = 0;
  bool agree = true;
  for (long p = 0; p < PartCount(document); ++p) {
    const RecBar* bar = PartBar(document, p, barIndex);
    if (!bar || bar->hasMeasureRest || bar->physicalDuration == 0) continue;
    if (withNotes > 0 && bar->physicalDuration != length) agree = false;
    length = bar->physicalDuration;
    ++withNotes;
  }
  if (agree && withNotes >= 2 && length > running && !HasTimeOrderConflict(document, barIndex)) {
    ComputeBarVoices(document, barIndex, length);
    if (PartsAgree(document, barIndex) && !HasTimeOrderConflict(document, barIndex)) return;
  }
  RestoreBars(document, barIndex, saved);
}

}  // namespace

float ScoreBarRhythm(PDFDocument* document, long p, long barIndex, const SymbolCopies& symbols, int32_t expected) {
  int64_t voiceEnd[kVoiceCount] = {};
  long gaps = 0;
  bool counted = false;
  for (int v = 0; v < kVoiceCount; ++v) {
    int64_t g = 0, f = 0;
    for (const RecSymbol& s : symbols) {
      if (!IsTimedNote(s) || s.voice != v) continue;
      counted = true;
      if (s.TimeInBar != g && s.TimeInBar != f) {
        if (f < s.TimeInBar) gaps += 1;
        else if (f > s.TimeInBar) gaps += 5;
      }
      g = s.TimeInBar;
      f = int64_t{s.TimeInBar} + s.compatibleDuration;
    }
    voiceEnd[v] = f;
  }
  for (const RecSymbol& s : symbols)
    if (IsTimedNote(s)) counted = true;
  int64_t c = 0;
  bool agree = true;
  for (int v = 0; v < kVoiceCount; ++v) {
    if (voiceEnd[v] > 0 && c > 0 && voiceEnd[v] != c) agree = false;
    c = std::max(c, voiceEnd[v]);
  }

  long inversions = 0;
  for (const RecSymbol& a : symbols) {
    if (!IsTimedNote(a)) continue;
    for (long q = 0; q < PartCount(document); ++q) {
      const RecBar* other = PartBar(document, q, barIndex);
      const bool own = q == p;
      const long count = own ? static_cast<long>(symbols.size()) : (other ? CountSymbols(other->symbols) : 0);
      for (long k = 0; k < count; ++k) {
        const RecSymbol& b = own ? symbols[static_cast<size_t>(k)] : *SymbolAt(other->symbols, k);
        if (!IsTimedNote(b)) continue;
        if ((a.XBar <= b.XBar && b.TimeInBar < a.TimeInBar) || (a.XBar > b.XBar && b.TimeInBar >= a.TimeInBar))
          ++inversions;
      }
    }
  }

  RecBar* bar = PartBar(document, p, barIndex);
  if (bar) bar->physicalDuration = static_cast<int32_t>(std::min<int64_t>(c, INT32_MAX));
  if (!counted) return kEmptyBarScore;
  const float d = c == 0 || c == expected ? 500 : 0;
  return static_cast<float>(10 - std::min(inversions, 10L)) + 9.0f * (10 - std::min(gaps, 10L)) + d +
         (agree ? 400 : 0);
}

bool HasTimeOrderConflict(PDFDocument* document, long barIndex) {
  for (long p = 0; p < PartCount(document); ++p) {
    RecBar* bar = PartBar(document, p, barIndex);
    if (!bar) continue;
    std::vector<std::pair<int32_t, float>> notes;  // onset, x
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& s = *SymbolAt(bar->symbols, i);
      if (s.kind == kSymbolNote && !s.isGrace && s.compatibleDuration < kWholeTicks)
        notes.emplace_back(s.TimeInBar, s.XBar);
    }
    std::sort(notes.begin(), notes.end());
    float largest = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (i > 0 && notes[i].first > notes[i - 1].first && notes[i].second < largest + 0.1f) return true;
      largest = i == 0 ? notes[i].second : std::max(largest, notes[i].second);
    }
  }
  return false;
}

SymbolCopies RecomputePartBar(PDFDocument* document, long part, long barIndex, int32_t expected) {
  // The other parts keep their symbols and what they give the bar.
  struct Kept {
    long part;
    SymbolCopies symbols;
    int32_t physical;
    uint8_t measureRest;
  };
  std::vector<Kept> kept;
  for (long p = 0; p < PartCount(document); ++p) {
    RecBar* bar = PartBar(document, p, barIndex);
    if (p != part && bar) kept.push_back({p, CopyBarSymbols(*bar), bar->physicalDuration, bar->hasMeasureRest});
  }
  ComputeBarVoices(document, barIndex, expected);
  for (const Kept& k : kept) {
    RecBar* bar = PartBar(document, k.part, barIndex);
    PutBarSymbols(bar, k.symbols);
    bar->physicalDuration = k.physical;
    bar->hasMeasureRest = k.measureRest;
  }
  RecBar* bar = PartBar(document, part, barIndex);
  return bar ? CopyBarSymbols(*bar) : SymbolCopies();
}

float SolveBarRhythm(PDFDocument* document, long p, long barIndex) {
  RecBar* bar = PartBar(document, p, barIndex);
  if (!bar || CountSymbols(bar->symbols) == 0 || !document->options.enhancedChords) return 0;
  const auto keep = [&](const SymbolCopies& symbols) { PutBarSymbols(PartBar(document, p, barIndex), symbols); };

  Trial first = RunTrial(document, p, barIndex, 0.01f, 0.3f, 0.5f);
  if (first.score >= kCorrect) {
    keep(first.symbols);
    return first.score;
  }
  if (first.count > kManySymbols) {
    Trial narrow = RunTrial(document, p, barIndex, 0.01f, 0.2f, 0.3f);
    if (narrow.score < first.score) {
      Trial again = RunTrial(document, p, barIndex, 0.01f, 0.3f, 0.5f);
      keep(again.symbols);
      return again.score;
    }
    keep(narrow.symbols);
    return first.score;
  }

  // Columns taken wider crowd the bar's notes into fewer onsets. A first
  // bar whose notes overran its metre in their own columns holds a whole
  // bar: crowded below the metre, it must not pass for a pickup.
  const int32_t metre = Part(document, p)->measureDuration;
  const bool wholeBar = barIndex == 0 && metre > 0 && first.physical > metre;
  Trial wide = RunTrial(document, p, barIndex, 2.4f, 0.6f, 0.7f, wholeBar);
  if (wide.score >= kCorrect) {
    keep(wide.symbols);
    return wide.score;
  }
  document->options.enhancedChords = 0;
  Trial best = RunTrial(document, p, barIndex, 0.01f, 0.3f, 0.5f, wholeBar);
  document->options.enhancedChords = 1;
  // Bisection over the first factor: wider while the bar comes out too long.
  float lo = 0.01f, hi = 3.0f;
  while (lo + 0.05f < hi) {
    const float mid = (lo + hi) / 2;
    Trial trial = RunTrial(document, p, barIndex, mid, 0.6f, 0.7f, wholeBar);
    if (trial.score > best.score) best = std::move(trial);
    bar = PartBar(document, p, barIndex);
    if (bar->expectedDuration < bar->physicalDuration)
      lo = mid;
    else
      hi = mid;
  }
  if (best.score > 0) {
    keep(best.symbols);
    bar = PartBar(document, p, barIndex);
    ScoreBarRhythm(document, p, barIndex, best.symbols, bar->expectedDuration);
  }
  return wide.score;
}

bool SameRhythm(RecBar* a, const RecBar& b, bool copy) {
  const std::vector<RecSymbol*> left = TimedNotesByStaff(*a), right = TimedNotesByStaff(b);
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (left[i]->displayedDuration != right[i]->displayedDuration || left[i]->dots != right[i]->dots) return false;
  if (!copy) return true;
  for (size_t i = 0; i < left.size(); ++i) {
    RecSymbol* to = left[i];
    const RecSymbol* from = right[i];
    to->tupletState = from->tupletState;
    to->multiplicateur = from->multiplicateur;
    to->diviseur = from->diviseur;
    to->dots = from->dots;
    to->compatibleDuration = from->compatibleDuration;
    to->realDuration = from->realDuration;
    to->TimeInBar = from->TimeInBar;
    to->absoluteTime = from->absoluteTime;
  }
  return true;
}

bool CopyRhythmFromSimilarBar(PDFDocument* document, RecBar* bar, long* sourceIndex) {
  for (long p = 0; p < PartCount(document); ++p) {
    Handle bars = Part(document, p)->bars;
    for (long b = 0; b < CountBarRecords(bars); ++b) {
      RecBar* other = BarAt(bars, b);
      if (other == bar || !SameRhythm(bar, *other, false)) continue;
      SameRhythm(bar, *other, true);
      *sourceIndex = b;
      return true;
    }
  }
  return false;
}

void CarryTiedVoices(RecPart* part, long barIndex) {
  if (barIndex < 0 || barIndex >= CountBarRecords(part->bars)) return;
  const long count = CountSymbols(BarAt(part->bars, barIndex)->symbols);
  for (long i = 0; i < count; ++i) {
    const RecSymbol start = *SymbolAt(BarAt(part->bars, barIndex)->symbols, i);
    if (start.kind != kSymbolNote) continue;
    for (long e = 0; e < CountSlurEnds(start.slurs); ++e) {
      const SlurEnd slur = *SlurEndAt(start.slurs, e);
      if (!slur.isStart) continue;
      long endBar = -1;
      RecSymbol* end = FindSlurEndNote(part, barIndex, slur.slurId, &endBar);
      if (!end || endBar <= barIndex || end->staff != start.staff) continue;
      if (start.note.hasStem && end->note.hasStem && start.note.stemDown != end->note.stemDown) continue;
      // Where a tie and a slur end on one head, the tie says its voice.
      const bool tie = end->note.PosVerticale == start.note.PosVerticale;
      if (!tie && end->tiedVoice >= 0) continue;
      end->tiedVoice = start.voice;
    }
  }
}

bool CorrigeSequenceRythmique(PDFDocument* document) {
  PrepareRhythmSymbols(document);
  long barCount = 0;
  for (long p = 0; p < PartCount(document); ++p) barCount = std::max(barCount, CountBarRecords(Part(document, p)->bars));
  int32_t running = 0;
  bool force = false;
  bool stopped = false;
  for (long b = 0; b < barCount && !stopped; ++b) {
    ShowProgressPageCount(kPhaseRhythm, BarPage(document, b) + 1, CountPageRecords(document->pages));
    DrawProgressBar(b + barCount, 2 * barCount);
    int32_t barDuration = 0;
    ApplyTimeSignatures(document, b, &running, &barDuration);
    SplitNotesHeldOverBarLines(document, b, barDuration);
    AlignBarOnsets(document, b, -1, document->options.enhancedChords ? 2.0f : 0.01f, 0.3f, 0.5f);
    ComputeBarVoices(document, b, running);
    KeepOverlongBar(document, b, running);
    if (running == 0 && PartCount(document) > 0 && PartBar(document, 0, b))
      running = barDuration = PartBar(document, 0, b)->physicalDuration;

    // Parts that agree, with notes in time order, are left as they are.
    const bool shortcut =
        PartCount(document) >= 2 && !force && PartsAgree(document, b) && !HasTimeOrderConflict(document, b);
    if (!shortcut) {
      force = false;
      for (long p = 0; p < PartCount(document) && !stopped; ++p) {
        RecBar* bar = PartBar(document, p, b);
        if (bar && CountSymbols(bar->symbols) > 0 &&
            ScoreBarRhythm(document, p, b, CopyBarSymbols(*bar), bar->expectedDuration) < kCorrect)
          CorrectPartBar(document, p, b, &force);
        bar = PartBar(document, p, b);
        if (bar) ScoreBarRhythm(document, p, b, CopyBarSymbols(*bar), bar->expectedDuration);
        stopped = UserStopped();
      }
    }
    for (long p = 0; p < PartCount(document); ++p) CarryTiedVoices(Part(document, p), b);
    if (stopped) break;
    CheckBarDurations(document, b);
    if ((stopped = UserStopped())) break;
    AlignTimesAcrossParts(document, b);
    TimeNonNoteSymbols(document, b);
  }
  ComputeStartTimes(document);
  DrawProgressBar(1, 1);
  return !stopped;
}
