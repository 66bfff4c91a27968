// Onset alignment: notes and rests that sound together are rarely engraved
// at exactly the same x; each is moved onto the x of an earlier symbol it
// is taken to sound with, the strongest reason winning.
#include <algorithm>
#include <cmath>

#include "recognition/beams/beams.h"
#include "recognition/records/effect_records.h"
#include "recognition/rhythm/rhythm.h"
#include "recognition/systems/systems.h"

namespace {

constexpr float kDefaultInterline = 10;
constexpr float kExtentSlack = 0.75f;
// Spaces between two heads beyond which the later one is no chord partner.
constexpr float kClearGap = 0.5f;
// Spaces between two heads of one staff beyond which they do not touch.
constexpr float kTouchGap = 0.25f;
// Proposal priorities, strongest last.
constexpr int kNearRest = 2, kNear = 3, kDoubleStem = 5, kSameStem = 10;

bool IsBeamed(const RecSymbol& s) { return s.kind == kSymbolNote && s.beamState != 0; }
bool IsNote(const RecSymbol& s) { return s.kind == kSymbolNote; }
bool IsRest(const RecSymbol& s) { return s.kind == kSymbolRest; }

float CentreDistance(const RecSymbol& a, const RecSymbol& b) {
  return std::fabs((a.boxLeft + a.boxRight) - (b.boxLeft + b.boxRight)) / 2;
}

float BoxGap(const RecSymbol& a, const RecSymbol& b) {
  return std::max(0.0f, std::max(a.boxLeft, b.boxLeft) - std::min(a.boxRight, b.boxRight));
}

// The room between two heads, boxes trimmed to the heads their stems show.
float HeadGap(const RecSymbol& a, const RecSymbol& b) {
  const float ma = HeadBoxMargin(a), mb = HeadBoxMargin(b);
  return std::max(0.0f, std::max(a.boxLeft + ma, b.boxLeft + mb) - std::min(a.boxRight - ma, b.boxRight - mb));
}

bool CentreInside(const RecSymbol& inner, const RecSymbol& outer) {
  const float x = (inner.boxLeft + inner.boxRight) / 2, y = (inner.boxTop + inner.boxBottom) / 2;
  return x > outer.boxLeft && x < outer.boxRight && y > outer.boxTop && y < outer.boxBottom;
}

// Another note of p's beam group already stands at x.
bool BeamGroupAt(const SymbolCopies& work, const RecSymbol& p, long self, float x) {
  if (!IsBeamed(p)) return false;
  for (long k = 0; k < static_cast<long>(work.size()); ++k)
    if (k != self && IsBeamed(work[k]) && work[k].beamUniqueId == p.beamUniqueId && work[k].XBar == x) return true;
  return false;
}

// A note of p's staff stemmed the other way stands nearer p than q does,
// beamed to a note in q's column: that voice has moved on from q's onset
// by p's column, so p sounds with its note, not with q.
bool OtherVoiceNearer(const SymbolCopies& work, const RecSymbol& p, const RecSymbol& q) {
  const float distance = CentreDistance(p, q);
  for (const RecSymbol& r : work) {
    if (!IsBeamed(r) || !r.note.hasStem || r.note.stemDown == p.note.stemDown || r.partOfSymbol != p.partOfSymbol ||
        r.staff != p.staff || r.XBar == q.XBar || CentreDistance(p, r) >= distance)
      continue;
    for (const RecSymbol& o : work)
      if (IsBeamed(o) && o.beamUniqueId == r.beamUniqueId && o.XBar == q.XBar) return true;
  }
  return false;
}

bool BeamEndsAt(const SymbolCopies& work, float x) {
  for (const RecSymbol& s : work)
    if (IsBeamed(s) && s.beamState == 3 && s.XBar == x) return true;
  return false;
}

// A rest of p's staff stands at x wholly left of p: p is what follows it,
// not a note sounding with the column's heads.
bool RestBefore(const SymbolCopies& work, const RecSymbol& p, float x) {
  for (const RecSymbol& r : work)
    if (IsRest(r) && r.XBar == x && r.StaffLine == p.StaffLine && r.boxRight < p.boxLeft) return true;
  return false;
}

bool DiffersInStemOrPlace(const RecSymbol& p, const RecSymbol& q) {
  return p.partOfSymbol != q.partOfSymbol || p.staff != q.staff || p.note.hasStem != q.note.hasStem ||
         p.note.stemDown != q.note.stemDown || p.compatibleDuration != q.compatibleDuration;
}

// A single voice's stems turn with its heads' height: an unbeamed note
// stemmed the other way after the last, undotted note of a beam follows
// the beam; a voice sounding with that note would stand beside its head.
bool FollowsBeamEnd(const RecSymbol& p, const RecSymbol& q) {
  return IsBeamed(q) && q.beamState == 3 && q.dots == 0 && !IsBeamed(p);
}

// A tremolo's note: strokes on its stem, or one of two notes with a
// tremolo between them, each sounding half its value.
bool InTremolo(const RecSymbol& s) { return HasTremoloStrokes(s) || (s.multiplicateur == 2 && s.diviseur == 1); }

// Two voices in one column stem the upper voice up: a plain up-stem head
// below a plain down-stem one is a single voice whose stem turned as it
// moved. A beam or a tremolo's strokes say more than the stems.
bool StemTurnsWithHeight(const RecSymbol& p, const RecSymbol& q) {
  if (p.note.stemDown == q.note.stemDown || IsBeamed(p) || IsBeamed(q)) return false;
  if (InTremolo(p) || InTremolo(q)) return false;
  const RecSymbol& up = p.note.stemDown ? q : p;
  const RecSymbol& down = p.note.stemDown ? p : q;
  return up.YBar > down.YBar;
}

// A stemless head (a whole note) clear of a stemmed one before it on the
// same staff follows it: sounding together, the two heads would touch or
// one would stand aside by its width at most.
bool StemlessClearAfter(const RecSymbol& p, const RecSymbol& q, float g) {
  return !p.note.hasStem && q.note.hasStem && p.partOfSymbol == q.partOfSymbol && p.staff == q.staff &&
         HeadGap(p, q) > kClearGap * g;
}

// A head clear of the one before it, stemmed the same way on the same
// staff (or turned as one voice turns), follows it: two voices sounding
// together would share the stem's side or push one head aside by no more
// than its width. A chord struck again on a bare stem prints no head to
// measure from.
bool ClearAfter(const RecSymbol& p, const RecSymbol& q, float g, float clear = kClearGap) {
  return !q.struckAgain && p.partOfSymbol == q.partOfSymbol && p.staff == q.staff &&
         (p.note.stemDown == q.note.stemDown || FollowsBeamEnd(p, q) || StemTurnsWithHeight(p, q)) &&
         HeadGap(p, q) > clear * g;
}

// Another part's note q stands in the column of a stemmed head of p's own
// staff that p follows: q sounds with that head, before p. On a tight line
// the next column stands within reach of q, its heads less than half a
// space clear of the column before; a head pushed aside by a voice
// sounding with it touches that voice's head.
bool FollowsOwnHeadInColumnOf(const SymbolCopies& work, long i, const RecSymbol& q, float g) {
  const RecSymbol& p = work[static_cast<size_t>(i)];
  if (p.partOfSymbol == q.partOfSymbol) return false;
  for (long k = 0; k < i; ++k) {
    const RecSymbol& r = work[static_cast<size_t>(k)];
    if (IsNote(r) && r.note.hasStem && !r.isGrace && r.page == p.page && r.StaffLine == p.StaffLine &&
        CentreDistance(r, q) < kClearGap * g && ClearAfter(p, r, g, kTouchGap))
      return true;
  }
  return false;
}

// Both stemmed: the same stem, a double stem, or a note at D whose height
// overlaps p's.
void ProposeBetweenStems(SymbolCopies* work, long i, long j, float tb, float tc, float g, int* best) {
  const RecSymbol& p = (*work)[i];
  const RecSymbol& q = (*work)[j];
  const float d = q.XBar;
  if (OnOneStem(p, q)) return MoveToOnset(work, i, d, best, kSameStem);
  if (p.isGrace) return;
  if ((IsBeamed(q) && BeamGroupAt(*work, p, i, d)) || (IsBeamed(p) && p.beamState == 1 && BeamEndsAt(*work, d)) ||
      OtherVoiceNearer(*work, p, q))
    return;
  const float distance = CentreDistance(p, q);
  if (DiffersInStemOrPlace(p, q) && distance < tb && !ClearAfter(p, q, g) && !FollowsOwnHeadInColumnOf(*work, i, q, g))
    MoveToOnset(work, i, d, best, kNear);
  if (distance >= tc) return;
  if (q.inDoubleStem) return MoveToOnset(work, i, d, best, kDoubleStem);
  float top = 0, bottom = 0;
  NoteVerticalExtent((*work)[i], &top, &bottom);
  for (long k = j; k >= 0 && (*work)[k].XBar == d; --k) {
    if (!IsNote((*work)[k])) continue;
    float otherTop = 0, otherBottom = 0;
    NoteVerticalExtent((*work)[k], &otherTop, &otherBottom);
    if (otherTop < bottom + kExtentSlack * g && otherBottom > top - kExtentSlack * g)
      MoveToOnset(work, i, d, best, kNear);
  }
}

// The system a symbol was printed in, as page index x 1000 + system index.
long SystemKey(PDFDocument* document, const RecSymbol& s) {
  if (s.page < 0 || s.page >= CountPageRecords(document->pages)) return -1;
  return s.page * 1000L + FindSystemIndexOfStaff(PageAt(document->pages, s.page)->systems, s.StaffLine);
}

void ProposeFor(SymbolCopies* work, const std::vector<long>& systems, long i, float tb, float tc, float td, float g) {
  int best = 0;
  for (long j = 0; j < i; ++j) {
    RecSymbol& p = (*work)[i];
    RecSymbol& q = (*work)[j];
    // A bar broken at a system's end holds both systems' symbols, each box
    // in its own system: a staff's note of one system never sounds with
    // its notes of the other.
    if (p.partOfSymbol == q.partOfSymbol && p.staff == q.staff &&
        systems[static_cast<size_t>(i)] != systems[static_cast<size_t>(j)])
      continue;
    const float d = q.XBar;
    const float distance = CentreDistance(p, q);
    if (IsRest(p)) {
      if (!IsMeasureRest(p) && (IsNote(q) || IsRest(q)) && distance < td) MoveToOnset(work, i, d, &best, kNear);
      continue;
    }
    if (!IsNote(p) || p.XBar == d) continue;
    if (IsRest(q)) {
      if (distance < td) MoveToOnset(work, i, d, &best, kNearRest);
      continue;
    }
    if (!IsNote(q)) continue;
    // A small note over a full-size one of the same part is a cue note.
    if (p.isGrace != q.isGrace && p.partOfSymbol == q.partOfSymbol && CentreInside(q, p)) {
      p.isCue = p.isGrace;
      p.isGrace = 0;
      q.isCue = q.isGrace;
      q.isGrace = 0;
    }
    if (p.note.hasStem && q.note.hasStem) {
      ProposeBetweenStems(work, i, j, tb, tc, g, &best);
      continue;
    }
    const float gap = BoxGap(p, q);
    const float reach = std::max(tb, tc);
    if (!p.note.hasStem && !q.note.hasStem && gap < reach) MoveToOnset(work, i, d, &best, kNearRest);
    if (d == q.XBarInitial && p.StaffLine == q.StaffLine && gap < reach && !RestBefore(*work, p, d) &&
        !StemlessClearAfter(p, q, g))
      MoveToOnset(work, i, d, &best, kNearRest);
    if (distance < td) MoveToOnset(work, i, d, &best, kNear);
  }
}

}  // namespace

void NoteVerticalExtent(const RecSymbol& note, float* top, float* bottom) {
  const float y = note.YBar;
  *top = *bottom = y;
  if (!note.note.hasStem) return;
  if (note.note.stemDown)
    *bottom = y + note.note.stemLength;
  else
    *top = y - note.note.stemLength;
}

bool CompareSymbolsByPosition(const RecSymbol& a, const RecSymbol& b) {
  if (a.XBar != b.XBar) return a.XBar < b.XBar;
  if (a.YBar != b.YBar) return a.YBar < b.YBar;
  return a.pdfIndex < b.pdfIndex;
}

void MoveToOnset(SymbolCopies* work, long index, float x, int* bestPriority, int priority) {
  if (priority < *bestPriority) return;
  RecSymbol& p = (*work)[index];
  if (IsBeamed(p)) {
    bool sameBeam = false;
    for (long k = 0; k < index; ++k) {
      const RecSymbol& other = (*work)[k];
      if (!IsNote(other) || other.XBar != x) continue;
      if (OnOneStem(other, p)) {
        p.XBar = x;  // a chord note follows its stem whatever was proposed before
        return;
      }
      if (IsBeamed(other) && other.beamUniqueId == p.beamUniqueId) sameBeam = true;
    }
    if (sameBeam) return;
  }
  p.XBar = x;
  *bestPriority = priority;
}

long AlignBarOnsets(PDFDocument* document, long barIndex, long part, float b, float c, float d) {
  const long parts = CountPartRecords(document->parts);
  SymbolCopies work;
  float g = 0;
  for (long p = 0; p < parts; ++p) {
    if (part != -1 && p != part) continue;
    RecBar* bar = barIndex < CountBarRecords(PartAt(document->parts, p)->bars)
                      ? BarAt(PartAt(document->parts, p)->bars, barIndex)
                      : nullptr;
    if (!bar) continue;
    if (bar->interline > 0 && (g == 0 || bar->interline < g)) g = bar->interline;
    const long count = CountSymbols(bar->symbols);
    for (long i = 0; i < count; ++i) {
      RecSymbol* s = SymbolAt(bar->symbols, i);
      s->XBar = s->XBarInitial;
      // Where the copy is written back: its part and its place in the bar.
      s->partOfSymbol = static_cast<int16_t>(p);
      s->indexInBar = s->selfRef = static_cast<int32_t>(i);
      work.push_back(*s);
    }
  }
  if (g == 0) g = kDefaultInterline;
  const float tb = g * std::max(0.0f, b), tc = g * std::max(0.0f, c), td = g * std::max(0.0f, d);
  std::stable_sort(work.begin(), work.end(), CompareSymbolsByPosition);
  std::vector<long> systems;
  for (const RecSymbol& s : work) systems.push_back(SystemKey(document, s));
  for (long i = 0; i < static_cast<long>(work.size()); ++i) ProposeFor(&work, systems, i, tb, tc, td, g);

  for (const RecSymbol& s : work) *SymbolAt(BarAt(PartAt(document->parts, s.partOfSymbol)->bars, barIndex)->symbols, s.selfRef) = s;
  for (long p = 0; p < parts; ++p) {
    if (part != -1 && p != part) continue;
    if (barIndex < CountBarRecords(PartAt(document->parts, p)->bars))
      ComputeProvisionalTimes(BarAt(PartAt(document->parts, p)->bars, barIndex), false);
  }
  return static_cast<long>(work.size());
}
