// Once the parts are built: the halves of slurs broken by system ends are
// joined, and slurs between two notes that sound as one become ties.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "recognition/records/document_messages.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/slurs/slurs.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"

namespace {

constexpr char kModule[] = "pdfslur";
constexpr int16_t kSlurMessageKind = 2;
constexpr int16_t kRecognitionTexts = 131;
constexpr int16_t kTextStartWithoutEnd = 1;
constexpr int16_t kTextEndWithoutStart = 2;

// A half waiting for its other half, with the part's system it lies in
// and the staff step of its note.
struct PendingHalf {
  SlurEnd* end;
  long system;
  int32_t step;
};

// The pending half nearest in height to the end: same staff, another note,
// at most one page earlier, within the tolerance; -1 when none. A slur
// broken at a system's end goes on at the start of the next system only: a
// half left open further back (its other half never drawn) is no partner.
// A half whose note stands on the end note's step goes first: the halves
// of a chord's ties lie closer together than a tie's own height, and each
// carries its own head's tie over the break.
long JoinBrokenSlur(const std::vector<PendingHalf>& pending, const SlurEnd& end, int32_t step, long system,
                    bool wantStart, float tolerance) {
  long best = -1;
  float bestGap = 0;
  bool bestSameStep = false;
  for (size_t k = 0; k < pending.size(); ++k) {
    const SlurEnd* p = pending[k].end;
    if (p->staff != end.staff || p->notePdfIndex == end.notePdfIndex || bool(p->isStart) != wantStart) continue;
    if (pending[k].system != system - 1) continue;
    if (p->pageIndex > end.pageIndex || p->pageIndex < end.pageIndex - 1) continue;
    const float gap = std::fabs(p->offset - end.offset);
    if (!(gap <= tolerance)) continue;
    const bool sameStep = pending[k].step == step;
    if (best >= 0 && (bestSameStep > sameStep || (bestSameStep == sameStep && !(gap < bestGap)))) continue;
    best = static_cast<long>(k);
    bestGap = gap;
    bestSameStep = sameStep;
  }
  return best;
}

void ReportLostSlurs(PDFDocument* document, const std::vector<PendingHalf>& lost) {
  LogError(kModule, __LINE__, "%ld slur(s) lost", static_cast<long>(lost.size()));
  for (const PendingHalf& half : lost) {
    const SlurEnd* end = half.end;
    if (end->drawingKind == 1) continue;
    RecSymbol* note = FindSymbolById(document, end->notePdfIndex);
    const char* text =
        InterfaceString(kRecognitionTexts, end->isStart ? kTextStartWithoutEnd : kTextEndWithoutStart);
    std::string message = text ? text : "";
    if (DebugSwitchOn(kDebugMode)) {
      char id[32];
      std::snprintf(id, sizeof id, " ID#%ld", static_cast<long>(end->slurId));
      message += id;
    }
    AddDocumentMessage(document, kSlurMessageKind, end->pageIndex, (end->box.left + end->box.right) / 2,
                       (end->box.top + end->box.bottom) / 2, message.c_str(), note ? note->pdfIndex : 0);
  }
}

// True when the note carries the drawn second half of a slur broken at the
// previous system's end.
bool HasBrokenEnd(const RecSymbol& note) {
  for (long e = 0; e < CountSlurEnds(note.slurs); ++e) {
    const SlurEnd* end = SlurEndAt(note.slurs, e);
    if (end->broken && !end->isStart) return true;
  }
  return false;
}

void JoinPartSlurs(PDFDocument* document, RecPart* part, float tolerance) {
  std::vector<PendingHalf> pending;
  long system = -1;
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    RecBar* bar = BarAt(part->bars, b);
    if (b == 0 || bar->newSystem) ++system;
    // The drawn second halves first: a slur from the system's first note
    // stands in for an open half only when no drawn half carries it on
    // (a tie over the break beside a tie that starts on another voice's
    // first note).
    for (const bool standIns : {false, true})
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* note = SymbolAt(bar->symbols, i);
      if (note->kind != kSymbolNote) continue;
      for (long e = 0; e < CountSlurEnds(note->slurs); ++e) {
        SlurEnd* end = SlurEndAt(note->slurs, e);
        end->staff = note->staff;
        end->pageIndex = static_cast<int16_t>(bar->pageIndex);
        if (bool(end->fromSystemStart) != standIns) continue;
        if (end->fromSystemStart) {
          // A slur starting on the system's first note stands for the
          // previous system's open half only when that half's own
          // continuation was not drawn: a tie carried over the break and
          // tied on again starts a slur of its own there.
          if (HasBrokenEnd(*note)) continue;
          const long k = JoinBrokenSlur(pending, *end, note->note.PosVerticale, system, true, tolerance);
          if (k >= 0) {
            end->crossLinked = 1;
            pending[k].end->slurId = end->slurId;
            pending[k].end->joined = 1;
            pending.erase(pending.begin() + k);
          }
          continue;
        }
        if (!end->broken) continue;
        if (end->isStart) {
          pending.push_back({end, system, note->note.PosVerticale});
          continue;
        }
        const long k = JoinBrokenSlur(pending, *end, note->note.PosVerticale, system, true, tolerance);
        if (k < 0) {
          pending.push_back({end, system, note->note.PosVerticale});
          continue;
        }
        SlurEnd* start = pending[k].end;
        start->isStart = 1;
        start->broken = 0;
        start->joined = 1;
        start->partnerBox = end->box;
        end->broken = 0;
        end->slurId = start->slurId;
        pending.erase(pending.begin() + k);
      }
    }
  }
  if (!pending.empty() && document->captureSettings.errorSlur) ReportLostSlurs(document, pending);
}

struct PendingStart {
  SlurEnd* end;
  RecSymbol* note;
  int64_t onset;
  long bar;
};

// The voices need not agree: where one voice's head stands in the other's
// chord column, the voices read on either side of the tie can differ.
bool MatchTie(const PendingStart& start, const SlurEnd& end, const RecSymbol& note, int64_t onset, float i) {
  const RecSymbol& first = *start.note;
  if (start.end->slurId != end.slurId || first.staff != note.staff || first.note.PosVerticale != note.note.PosVerticale)
    return false;
  if (note.accidental != -1 && note.accidental != first.accidental) return false;
  if (start.onset + first.realDuration != onset) return false;
  // A slur joined across a system break ends in its second half's drawing.
  const FloatRect& slur = start.end->box;
  const float h = gExpertParameters[DistanceMinHorizLieNote] * i, v = gExpertParameters[DistanceMinVertLieNote] * i;
  return std::fabs(slur.left - first.boxRight) <= h && std::fabs(end.box.right - note.boxLeft) <= h &&
         std::fabs((slur.top + slur.bottom) / 2 - (first.boxTop + first.boxBottom) / 2) <= v;
}

// The chord of a note: the heads of its voice and staff at its onset.
bool SameChord(const RecSymbol& s, const RecSymbol& note) {
  return s.kind == kSymbolNote && !s.isGrace && s.staff == note.staff && s.voice == note.voice &&
         s.TimeInBar == note.TimeInBar;
}

// The onset in its bar at which a tied note sounds when a hidden rest
// stands before it, not after: a tie joins a note to the next of its voice,
// so the note ends where the second starts, in the second's voice (a voice
// of its own, that note alone, joins it). Only where the print agrees: the
// second's voice is silent from there on, a note or rest of another voice
// that then sounds before it stands left of it (pushed aside by the
// engraver), none that sounds after stands left of it nor any before it
// right of it. -1 when the note keeps its onset.
int64_t TiedOnsetAfterHiddenRest(const RecBar& bar, const RecSymbol& first, const RecSymbol& second, float i) {
  const int64_t from = first.TimeInBar, to = int64_t{second.TimeInBar} - first.realDuration;
  if (first.voice < 0 || second.voice < 0 || first.staff != second.staff || to < 0 || to == from) return -1;
  const float x = (first.boxLeft + first.boxRight) / 2, aside = i / 2;
  bool pushedAside = false;
  for (long k = 0; k < CountSymbols(bar.symbols); ++k) {
    const RecSymbol& s = *SymbolAt(bar.symbols, k);
    if ((s.kind != kSymbolNote && s.kind != kSymbolRest) || s.isGrace || s.staff != first.staff || &s == &second ||
        SameChord(s, first))
      continue;
    const int64_t onset = s.TimeInBar;
    if (s.voice == first.voice && first.voice != second.voice) return -1;
    if (s.voice == second.voice) {
      if (onset < second.TimeInBar && (onset + s.realDuration > to || onset > from)) return -1;
      continue;
    }
    const float sx = (s.boxLeft + s.boxRight) / 2;
    if ((onset >= to && sx < x - aside) || (onset < to && sx > x + aside)) return -1;
    if (onset < to && sx < x - aside) pushedAside = true;
  }
  return pushedAside ? to : -1;
}

// The tied note and the heads of its chord move to the onset and voice.
void MoveChord(RecBar* bar, const RecSymbol& first, int32_t onset, int16_t voice) {
  const int16_t staff = first.staff, fromVoice = first.voice;
  const int32_t from = first.TimeInBar;
  for (long k = 0; k < CountSymbols(bar->symbols); ++k) {
    RecSymbol* s = SymbolAt(bar->symbols, k);
    if (s->kind != kSymbolNote || s->isGrace || s->staff != staff || s->voice != fromVoice || s->TimeInBar != from)
      continue;
    s->TimeInBar = onset;
    s->voice = voice;
  }
}

// A tie made: its two notes and their bars.
struct TiedNotes {
  RecSymbol* first;
  RecSymbol* second;
  long firstBar, bar;
};

// The voice a note of bar `bar` would have once voices a and b trade, on
// `staff`, every note and rest from `time` to the bar's end.
int VoiceAfterTrade(const RecSymbol& s, long bar, long tradeBar, int32_t staff, int32_t time, int a, int b) {
  if (bar != tradeBar || s.staff != staff || s.TimeInBar < time) return s.voice;
  return s.voice == a ? b : s.voice == b ? a : s.voice;
}

// Two voices of one staff can trade what follows `time` when neither holds
// a note or rest over it.
bool VoicesMeetAt(const RecBar& bar, int32_t staff, int32_t time, int a, int b) {
  for (long k = 0; k < CountSymbols(bar.symbols); ++k) {
    const RecSymbol* s = SymbolAt(bar.symbols, k);
    if ((s->kind != kSymbolNote && s->kind != kSymbolRest) || s->staff != staff || (s->voice != a && s->voice != b))
      continue;
    if (s->TimeInBar < time && int64_t{s->TimeInBar} + s->realDuration > time) return false;
  }
  return true;
}

// The voices are chosen bar by bar before the ties are read: where two
// voices of a staff swap their notes' stems or heads' sides, a tie can go
// from one voice into the other, and its second note is struck again. The
// two voices trade their notes from the tied note to the bar's end when
// they meet there and more of the bar's ties then stay in one voice.
void KeepTiesInTheirVoices(RecPart* part, std::vector<TiedNotes> ties) {
  std::stable_sort(ties.begin(), ties.end(), [](const TiedNotes& x, const TiedNotes& y) {
    return x.bar != y.bar ? x.bar < y.bar : x.second->TimeInBar < y.second->TimeInBar;
  });
  for (size_t k = 0; k < ties.size(); ++k) {
    const TiedNotes& tie = ties[k];
    const int a = tie.first->voice, b = tie.second->voice;
    const int32_t staff = tie.second->staff, time = tie.second->TimeInBar;
    if (a == b || a < 0 || b < 0 || tie.first->staff != staff) continue;
    RecBar* bar = BarAt(part->bars, tie.bar);
    if (!VoicesMeetAt(*bar, staff, time, a, b)) continue;
    // The bar's ties, the earlier ones included: a trade must not undo one.
    // A tie on into the next bar is that bar's to mend.
    long before = 0, after = 0;
    for (const TiedNotes& other : ties) {
      if (other.bar != tie.bar) continue;
      before += other.first->voice == other.second->voice;
      after += VoiceAfterTrade(*other.first, other.firstBar, tie.bar, staff, time, a, b) ==
               VoiceAfterTrade(*other.second, other.bar, tie.bar, staff, time, a, b);
    }
    if (after <= before) continue;
    for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
      RecSymbol* s = SymbolAt(bar->symbols, n);
      if (s->kind == kSymbolNote || s->kind == kSymbolRest)
        s->voice = static_cast<int16_t>(VoiceAfterTrade(*s, tie.bar, tie.bar, staff, time, a, b));
    }
  }
}

void TiePartNotes(RecPart* part, float i) {
  std::vector<PendingStart> pending;
  std::vector<TiedNotes> ties;
  for (long b = 0; b < CountBarRecords(part->bars); ++b) {
    RecBar* bar = BarAt(part->bars, b);
    for (long n = 0; n < CountSymbols(bar->symbols); ++n) {
      RecSymbol* note = SymbolAt(bar->symbols, n);
      if (note->kind != kSymbolNote) continue;
      const int64_t onset = int64_t{bar->startTime} + note->TimeInBar;
      for (long e = 0; e < CountSlurEnds(note->slurs); ++e) {
        SlurEnd* end = SlurEndAt(note->slurs, e);
        end->isTie = 0;
        end->noteIndex = static_cast<int32_t>(n);
        if (end->isStart) {
          if (!end->broken) pending.push_back({end, note, onset, b});
          continue;
        }
        for (size_t k = 0; k < pending.size(); ++k) {
          if (!MatchTie(pending[k], *end, *note, onset, i)) {
            if (pending[k].bar != b) continue;
            const int64_t moved = TiedOnsetAfterHiddenRest(*bar, *pending[k].note, *note, i);
            PendingStart delayed = pending[k];
            delayed.onset = int64_t{bar->startTime} + moved;
            if (moved < 0 || !MatchTie(delayed, *end, *note, onset, i)) continue;
            MoveChord(bar, *pending[k].note, static_cast<int32_t>(moved), note->voice);
          }
          SlurEnd* start = pending[k].end;
          const RecSymbol* first = pending[k].note;
          start->isTie = end->isTie = 1;
          const bool above = !((start->box.top + start->box.bottom) / 2 > (first->boxTop + first->boxBottom) / 2);
          start->placeAbove = end->placeAbove = above;
          note->accidentalShift = first->accidentalShift;
          ties.push_back({pending[k].note, note, pending[k].bar, b});
          pending.erase(pending.begin() + static_cast<long>(k));
          break;
        }
      }
    }
  }
  KeepTiesInTheirVoices(part, std::move(ties));
}

}  // namespace

void BuildSlurs(PDFDocument* document) {
  const float i = document->documentMeanInterline;
  const float tolerance = gExpertParameters[ImprecisionVerticaleRaboutageCoule] * i;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) JoinPartSlurs(document, PartAt(document->parts, p), tolerance);
}

void BuildTies(PDFDocument* document) {
  const float i = document->documentMeanInterline;
  for (long p = 0; p < CountPartRecords(document->parts); ++p) TiePartNotes(PartAt(document->parts, p), i);
}
