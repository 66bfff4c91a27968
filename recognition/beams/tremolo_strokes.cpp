// Tremolo strokes: short strokes rising to the right across a note's stem,
// or above a note without one. On a grace note the stroke is its slash.
#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/records/effect_records.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/rhythm/rhythm.h"

namespace {

// A stroke between two notes is no longer than this many interlines.
constexpr float kTwoNoteTremoloLength = 16;

bool StrokeCrossesNote(const RecSymbol& note, const ObliqueLine& line, float s) {
  const float x = (line.x1 + line.x2) / 2, y = (line.y1 + line.y2) / 2;
  const NoteArea& n = note.note;
  if (n.hasStem)
    return n.stemTop <= y && y <= n.stemBottom && std::fabs(n.stemX - x) <= 2 * s && line.x1 < n.stemX - s / 2 &&
           line.x2 > n.stemX + s / 2;
  const float below = note.yPage - y;
  return below >= 0 && below <= 6 * s && std::fabs(note.xPage - x) <= 2 * s;
}

// A stroke as thick as a beam (a ledger line across a stem is thin), clear
// of the stem's end, where its beams are, and no other stem of the bar
// stands within its extent: a line through one stem alone, past it on both
// sides, joins no stems as a beam does, and a hook starts at its stem.
bool CrossesOneStemOnly(const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float s) {
  if (!note.note.hasStem || !(line.thickness >= 0.3f * s)) return false;
  const float y = line.y1 + (note.note.stemX - line.x1) * line.slope;
  if (!(std::fabs(y - FarEnd(note.note)) >= s)) return false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (other.kind != kSymbolNote || !other.note.hasStem || std::fabs(other.note.stemX - note.note.stemX) < s / 4)
      continue;
    if (line.x1 - s / 4 <= other.note.stemX && other.note.stemX <= line.x2 + s / 4) return false;
  }
  return true;
}

// A line whose two ends lie at two other stems of the bar joins them as a
// beam does, however steep: a stroke crosses its own stem and ends in the
// air on both sides.
bool JoinsStemsAtBothEnds(const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float s) {
  bool first = false, last = false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (other.kind != kSymbolNote || !other.note.hasStem || std::fabs(other.note.stemX - note.note.stemX) < s / 4)
      continue;
    first = first || std::fabs(other.note.stemX - line.x1) <= s / 4;
    last = last || std::fabs(other.note.stemX - line.x2) <= s / 4;
  }
  return first && last;
}

// The x of a note's stem, or of its head's middle when it has none.
float NoteAxis(const RecSymbol& note) {
  return note.note.hasStem ? note.note.stemX : (note.boxLeft + note.boxRight) / 2;
}

// The two notes of a tremolo between them, and every head on their stems,
// each sound half the value it shows: the pair lasts the value of one.
void MakeTremoloPair(RecBar* bar, float firstAxis, float secondAxis, float s) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* note = SymbolAt(bar->symbols, i);
    if (note->kind != kSymbolNote || note->isGrace) continue;
    const float axis = NoteAxis(*note);
    if (!(std::fabs(axis - firstAxis) <= s / 8 || std::fabs(axis - secondAxis) <= s / 8)) continue;
    note->multiplicateur = 2;
    note->diviseur = 1;
  }
}

// Calls `visit` on each bar of a staff of notes that spans x, until one
// returns true; true when one did.
template <class Visit>
bool VisitNoteBarsAt(RecPage* page, float x, Visit visit) {
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      if (bar->xLeft <= x && x <= bar->xRight && visit(bar)) return true;
    }
  }
  return false;
}

// A stem of any staff that meets the line within its extent: the line is
// a beam of that stem (the outer beam ends it, the others cross it); a
// tremolo's strokes stand clear of every stem. Over a note on a ledger line
// a piano's lower staff beams level with the upper staff's stems, between
// two of its notes.
bool StemMeetsLine(RecPage* page, const ObliqueLine& line, float s) {
  return VisitNoteBarsAt(page, (line.x1 + line.x2) / 2, [&](RecBar* bar) {
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& note = *SymbolAt(bar->symbols, i);
      if (note.kind != kSymbolNote || !note.note.hasStem) continue;
      const float x = note.note.stemX;
      if (line.x1 - s / 8 <= x && x <= line.x2 + s / 8 && LineMeetsStem(line, note.note, line.thickness / 2 + s / 8))
        return true;
    }
    return false;
  });
}

}  // namespace

bool DetectTwoNoteTremolo(RecPage* page, ObliqueLine* line, float spacing) {
  const float s = spacing;
  const float length = line->x2 - line->x1;
  if (!(line->thickness >= 0.3f * s) || !(length >= s) || !(length <= kTwoNoteTremoloLength * s)) return false;
  const float middle = (line->x1 + line->x2) / 2, height = (line->y1 + line->y2) / 2;
  return VisitNoteBarsAt(page, middle, [&](RecBar* bar) {
    // The notes or rests nearest the line's middle on either side, grace
    // notes too.
    const RecSymbol* before = nullptr;
    const RecSymbol* after = nullptr;
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      const RecSymbol& n = *SymbolAt(bar->symbols, i);
      if (n.kind != kSymbolNote && n.kind != kSymbolRest) continue;
      const float axis = NoteAxis(n);
      if (axis < middle && (!before || axis > NoteAxis(*before))) before = &n;
      if (axis > middle && (!after || axis < NoteAxis(*after))) after = &n;
    }
    if (!before || !after || before->kind != kSymbolNote || after->kind != kSymbolNote || before->isGrace ||
        after->isGrace)
      return false;
    // Clear of both stems (a beam or a hook meets one), or past the
    // middle of a head without one, and near both notes. Between two heads
    // without stems the strokes take a share of the room between them
    // however wide it is, away from the second head: they reach over half
    // of it at least.
    const float first = NoteAxis(*before), second = NoteAxis(*after);
    const float clearFirst = before->note.hasStem ? s / 4 : 0, clearSecond = after->note.hasStem ? s / 4 : 0;
    const bool nearBoth = line->x1 - first <= 2 * s && second - line->x2 <= 2 * s;
    const bool overHalf = !before->note.hasStem && !after->note.hasStem && 2 * length >= second - first;
    if (!(line->x1 > first + clearFirst && line->x2 < second - clearSecond && (nearBoth || overHalf)))
      return false;
    // Level with the notes: between their heads and stems' ends. Heads
    // without stems off the staff have their strokes toward its middle
    // line, where a stem of theirs would reach.
    const float middleLine = (bar->yTop + bar->yBottom) / 2;
    const auto top = [&](const RecSymbol& n) {
      return n.note.hasStem ? std::min(n.boxTop, n.note.stemTop) : std::min(n.boxTop, middleLine);
    };
    const auto bottom = [&](const RecSymbol& n) {
      return n.note.hasStem ? std::max(n.boxBottom, n.note.stemBottom) : std::max(n.boxBottom, middleLine);
    };
    if (!(height >= std::min(top(*before), top(*after)) - 2 * s &&
          height <= std::max(bottom(*before), bottom(*after)) + 2 * s))
      return false;
    if (StemMeetsLine(page, *line, s)) return false;
    MakeTremoloPair(bar, first, second, s);
    line->state = OBLIC_LINE_PROCESSED_AS_TREMOLO;
    return true;
  });
}

void MarkBeamedOpenHeadTremolos(RecPage* page) {
  const float s = page->meanInterline;
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        const RecSymbol& first = *SymbolAt(bar->symbols, i);
        if (first.kind != kSymbolNote || first.beamUniqueId == 0 || first.beamState != kBeamBegin) continue;
        // A beam joining two stems of open heads, and no other.
        std::vector<float> stems;
        bool open = true;
        for (long j = 0; j < CountSymbols(bar->symbols); ++j) {
          const RecSymbol& n = *SymbolAt(bar->symbols, j);
          if (n.kind != kSymbolNote || n.beamUniqueId != first.beamUniqueId) continue;
          if (n.headDuration < kHalfTicks) open = false;
          if (std::none_of(stems.begin(), stems.end(), [&](float x) { return std::fabs(x - n.note.stemX) <= s / 8; }))
            stems.push_back(n.note.stemX);
        }
        if (open && stems.size() == 2) MakeTremoloPair(bar, stems[0], stems[1], s);
      }
    }
  }
}

bool DetectTremoloStroke(RecPage* page, ObliqueLine* line, float spacing) {
  const float s = spacing;
  if (!(line->x2 - line->x1 >= s)) return false;
  // Strokes rise to the right, except on a beamed stem, where some
  // engravers draw them parallel to the beam.
  const bool rising = line->slope < -0.3f;
  const float middle = (line->x1 + line->x2) / 2;
  return VisitNoteBarsAt(page, middle, [&](RecBar* bar) {
    for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
      RecSymbol* note = SymbolAt(bar->symbols, i);
      if (note->kind != kSymbolNote || !StrokeCrossesNote(*note, *line, s)) continue;
      if (!rising && !CrossesOneStemOnly(*bar, *note, *line, s)) continue;
      if (rising && JoinsStemsAtBothEnds(*bar, *note, *line, s)) continue;
      // A slash head crossed by a stroke is a repeat sign, not a note.
      if (note->glyphCode == CORPS_FRITE_NOIRE) {
        UnclassifySymbol(note);
        continue;
      }
      if (note->isGrace)
        note->graceSlash = 1;
      else
        AddTremoloStroke(note, FloatRect{line->x1, std::min(line->y1, line->y2), line->x2,
                                         std::max(line->y1, line->y2)});
      line->state = OBLIC_LINE_PROCESSED_AS_TREMOLO;
      return true;
    }
    return false;
  });
}
