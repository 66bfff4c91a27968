// Beams: every free oblique line thick enough for one is matched to the
// stems of the notes in the bars it overlaps. A matched line halves the
// durations of the notes it reaches, gives them a common group and their
// place in it, and makes them a tuplet when a number lies along it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "recognition/beams/beams.h"
#include "recognition/records/document_messages.h"
#include "recognition/records/symbol_lists.h"
#include "recognition/staves/page_geometry.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"

namespace {

constexpr char kModule[] = "pdfbeam";
constexpr int32_t kHalf = 80640, kWhole = 161280;
constexpr float kNoSlope = -9999;
constexpr int16_t kRecognitionTexts = 131, kTextTupletDuration = 10;

float Parameter(ExpertParameterIndex index) { return gExpertParameters[index]; }

// Counters that a hostile page could drive past their width stop there.
void CountUp(int16_t* counter) {
  if (*counter < INT16_MAX) ++*counter;
}

void JoinTuplet(RecSymbol* symbol, const TupletRecord& tuplet, int32_t state) {
  symbol->multiplicateur = tuplet.actual;
  symbol->diviseur = tuplet.normal;
  symbol->ratioWritten = tuplet.ratioWritten;
  symbol->tupletState = state;
}

// The tuplet number a beam carries, once found.
struct BeamTuplet {
  RecWord* word = nullptr;
  TupletRecord record{};
  float left = 0, right = 0;
  RecBar* lastBar = nullptr;  // where a note last joined it
  bool anyJoined = false;
  bool byHeads = false;            // found on the heads' side of the beam
  std::vector<RecSymbol*> joined;  // the notes and rests it marked
  std::vector<int32_t> stems;      // the stems of its notes, a chord once
  long stemlessNotes = 0;
};

void JoinBeamTuplet(BeamTuplet* tuplet, RecSymbol* symbol, int32_t state) {
  JoinTuplet(symbol, tuplet->record, state);
  tuplet->joined.push_back(symbol);
  tuplet->anyJoined = true;
  if (symbol->kind != kSymbolNote) return;
  const int32_t stem = symbol->note.stemUniqueId;
  if (stem == 0)
    ++tuplet->stemlessNotes;
  else if (std::find(tuplet->stems.begin(), tuplet->stems.end(), stem) == tuplet->stems.end())
    tuplet->stems.push_back(stem);
}

// The notes and rests the tuplet marked are given back.
void GiveBackTuplet(BeamTuplet* tuplet) {
  for (RecSymbol* s : tuplet->joined) {
    s->multiplicateur = 0;
    s->diviseur = 0;
    s->ratioWritten = 0;
    s->tupletState = 0;
  }
}

// The digit stands nearer the first or last of the notes it marked than
// the middle of them, where a tuplet's number is centred: over one note,
// as its fingering is.
bool StandsOffCentre(const BeamTuplet& tuplet) {
  float left = 0, right = 0;
  bool any = false;
  for (const RecSymbol* s : tuplet.joined) {
    const float x = (s->boxLeft + s->boxRight) / 2;
    left = any ? std::min(left, x) : x;
    right = any ? std::max(right, x) : x;
    any = true;
  }
  const float cx = (tuplet.word->box.left + tuplet.word->box.right) / 2;
  return any && right > left && std::fabs(cx - (left + right) / 2) > (right - left) / 4;
}

// A digit that neither counts the group's notes nor times them as a tuplet
// of its number is a fingering when it stands by the heads and counts
// fewer (a 2 by a group of three eighths), or stands off the group's
// middle (a 4 over the first of three): the notes and rests it marked are
// given back. A 2 or a 4 times any group of plain length, so off the
// middle it is a fingering whatever the time (a 4 under the first of two
// eighths). True when it was.
bool DropFingeringTuplet(BeamTuplet* tuplet, int64_t sum) {
  const int16_t actual = tuplet->record.actual;
  const long notes = tuplet->stemlessNotes + static_cast<long>(tuplet->stems.size());
  if (notes == actual) return false;
  const bool offCentre = StandsOffCentre(*tuplet);
  const bool timesAnyGroup = (actual & (actual - 1)) == 0;
  if (IsDureeTupletCorrecte(sum, actual) && !(offCentre && timesAnyGroup)) return false;
  if (!(tuplet->byHeads && notes > actual) && !offCentre) return false;
  GiveBackTuplet(tuplet);
  return true;
}

// A number found along the beam that stands on the side of the notes'
// heads, where fingerings stand.
bool StandsByHeads(const BeamTuplet& tuplet, const ObliqueLine& line) {
  const float cx = (tuplet.word->box.left + tuplet.word->box.right) / 2;
  const float side = (tuplet.word->box.top + tuplet.word->box.bottom) / 2 - LineYAt(line, cx);
  for (const RecSymbol* s : tuplet.joined)
    if (s->kind == kSymbolNote) return (s->yPage - LineYAt(line, s->xPage) > 0) == (side > 0);
  return false;
}

// A digit by a line that reaches one note alone (the sixteenth's stub
// beside a dotted eighth) times no tuplet: it is that note's fingering,
// which no other line takes for its number either. True when it was.
bool DropOneNoteTuplet(BeamTuplet* tuplet) {
  if (tuplet->stemlessNotes + static_cast<long>(tuplet->stems.size()) != 1 || tuplet->joined.size() != 1)
    return false;
  GiveBackTuplet(tuplet);
  tuplet->word->category = kWordFingering;
  return true;
}

void FindNumberAtStem(PDFDocument* document, RecPage* page, const ObliqueLine& line, const RecSymbol& note,
                      BeamTuplet* tuplet) {
  // The number of a tuplet beamed on the stem side stands near the heads.
  ObliqueLine moved = line;
  const float shift = note.note.stemDown ? -note.note.stemLength : note.note.stemLength;
  moved.y1 += shift;
  moved.y2 += shift;
  TupletRecord record;
  RecWord* word = FindTupletNumberOverBeam(document, page, moved, &record, Parameter(DistanceMaxHorizLigneTuplet),
                                           Parameter(DistanceMaxVertLigneTuplet));
  if (!word) return;
  const float cx = (word->box.left + word->box.right) / 2, cy = (word->box.top + word->box.bottom) / 2;
  if (!(std::fabs(cy - LineYAt(moved, cx)) < DistanceToNearestBeam(page, cx, cy))) return;
  tuplet->word = word;
  tuplet->record = record;
  tuplet->byHeads = true;
  TupletSpan(page, *word, line, &tuplet->left, &tuplet->right);
}

// A tuplet that opens or closes with a rest is printed centred over the
// rest and the beamed notes beside it, further from the beam's middle than
// the search along the beam reaches. The group: the stems of the bar that
// the line reaches, widened by the rest standing next to the first of them,
// or the last, or both. Its number must count the group (a chord once): a
// digit over one of the notes, a fingering, names no such count.
void FindNumberOverRestAndBeam(PDFDocument* document, RecPage* page, const ObliqueLine& line, const RecBar& bar,
                               float a, BeamTuplet* tuplet) {
  const float reach = a * Parameter(DistanceMaxHorizTigeAccrocheTremolo);
  const float beyondEnd = a * Parameter(DistanceMaxVertTigeAccroche);
  const long count = CountSymbols(bar.symbols);
  std::vector<bool> beamed(static_cast<size_t>(count), false);
  std::vector<int32_t> stems;
  long notes = 0;
  bool any = false;
  float left = 0, right = 0;
  for (long i = 0; i < count; ++i) {
    const RecSymbol& s = *SymbolAt(bar.symbols, i);
    if (s.kind != kSymbolNote || s.isGrace || !s.note.hasStem) continue;
    const float x = s.note.stemX;
    if (!(x >= line.x1 - reach && x <= line.x2 + reach)) continue;
    if (!LineMeetsStem(line, s.note, beyondEnd)) continue;
    beamed[static_cast<size_t>(i)] = true;
    left = any ? std::min(left, s.boxLeft) : s.boxLeft;
    right = any ? std::max(right, s.boxRight) : s.boxRight;
    any = true;
    const int32_t stem = s.note.stemUniqueId;
    if (stem == 0)
      ++notes;
    else if (std::find(stems.begin(), stems.end(), stem) == stems.end())
      stems.push_back(stem);
  }
  notes += static_cast<long>(stems.size());
  if (!any) return;
  // The nearest note or rest on each side of the group, of any voice.
  const RecSymbol* before = nullptr;
  const RecSymbol* after = nullptr;
  for (long i = 0; i < count; ++i) {
    const RecSymbol& s = *SymbolAt(bar.symbols, i);
    if (beamed[static_cast<size_t>(i)]) continue;
    if (!((s.kind == kSymbolNote && !s.isGrace) || (s.kind == kSymbolRest && s.measureRestKind == 0))) continue;
    const float centre = (s.boxLeft + s.boxRight) / 2;
    if (centre < left && (!before || s.boxRight > before->boxRight)) before = &s;
    if (centre > right && (!after || s.boxLeft < after->boxLeft)) after = &s;
  }
  const bool restBefore = before && before->kind == kSymbolRest, restAfter = after && after->kind == kSymbolRest;
  // The rest before, the rest after, then both.
  for (int sides = 1; sides <= 3; ++sides) {
    const bool withBefore = (sides & 1) != 0, withAfter = (sides & 2) != 0;
    if ((withBefore && !restBefore) || (withAfter && !restAfter)) continue;
    const float groupLeft = withBefore ? before->boxLeft : left, groupRight = withAfter ? after->boxRight : right;
    const float x = (groupLeft + groupRight) / 2;
    TupletRecord record;
    RecWord* word = FindTupletNumber(document, page, x, LineYAt(line, x), line.slope,
                                     Parameter(DistanceMaxHorizLigneTuplet), Parameter(DistanceMaxVertLigneTuplet),
                                     page->meanInterline, &record, false);
    if (!word || record.actual != notes + (withBefore ? 1 : 0) + (withAfter ? 1 : 0)) continue;
    ObliqueLine group = line;
    group.x1 = std::min(line.x1, groupLeft);
    group.x2 = std::max(line.x2, groupRight);
    tuplet->word = word;
    tuplet->record = record;
    TupletSpan(page, *word, group, &tuplet->left, &tuplet->right);
    return;
  }
}

void ShortenBeamedNote(RecSymbol* note, bool tremolo) {
  if (note->tremoloHits == 0) {
    if (note->inDoubleStem && note->compatibleDuration == kHalf) {
      note->compatibleDuration = 20160;
      note->realDuration /= 4;
      note->displayedDuration /= 4;
      note->dots = 0;
    } else if (note->compatibleDuration < kHalf) {
      note->compatibleDuration /= 2;
      note->realDuration /= 2;
      note->displayedDuration /= 2;
    }
  }
  if (tremolo) CountUp(&note->tremoloHits);
}

void GroupBeamedNote(RecBar* bar, RecSymbol* note, const ObliqueLine& line, int position) {
  if (note->beamUniqueId != 0)
    RenameBeamGroup(bar, note->beamUniqueId, line.obliqueId);
  else
    note->beamUniqueId = line.obliqueId;
  if (note->beamState == 0)
    note->beamState = position;
  else if (position == kBeamContinue)
    note->beamState = kBeamContinue;
}

// A tuplet whose notes do not add up may have a rest under or beside its
// beam: of those that complete it, the one nearest its number joins (the
// number stands over the middle of the tuplet, rests included). Not the
// first of the bar, which can open another tuplet beside this one.
void CompleteTupletWithRest(RecBar* bar, const ObliqueLine& line, BeamTuplet* tuplet, int64_t* sum) {
  const float reach = 2 * (line.x2 - line.x1);
  const float number = (tuplet->word->box.left + tuplet->word->box.right) / 2;
  const auto distance = [number](const RecSymbol& rest) { return std::fabs(rest.xPage - number); };
  RecSymbol* best = nullptr;
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* rest = SymbolAt(bar->symbols, i);
    if (rest->kind != kSymbolRest || rest->tupletState != 0) continue;
    if (!(rest->xPage >= line.x1 - reach && rest->xPage <= line.x2 + reach)) continue;
    if (!IsDureeTupletCorrecte(*sum + rest->displayedDuration, tuplet->record.actual)) continue;
    if (!best || distance(*rest) < distance(*best)) best = rest;
  }
  if (!best) return;
  JoinBeamTuplet(tuplet, best, kBeamContinue);
  *sum += best->displayedDuration;
}

void ReportTupletDuration(PDFDocument* document, RecPage* page, const ObliqueLine& line, const TupletRecord& t,
                          int64_t sum) {
  const char* text = InterfaceString(kRecognitionTexts, kTextTupletDuration);
  if (!text) text = "";
  AddDocumentMessage(document, 0, page->pageIndex, line.x1, line.y1, text);
  const double ratio = t.normal != 0 ? double(t.actual) * double(sum) / t.normal : 0.0;
  LogError(kModule, __LINE__, "Tuplet duration %ld %d/%d = %.2f", long(sum), int(t.actual), int(t.normal),
                  ratio);
}

}  // namespace

float FarEnd(const NoteArea& stem) { return stem.stemDown ? stem.stemBottom : stem.stemTop; }

float HeadBoxMargin(const RecSymbol& note) {
  if (!note.note.hasStem || note.note.stemNotFound) return 0;
  const float margin = note.note.stemDown ? note.note.stemX - note.boxLeft : note.boxRight - note.note.stemX;
  return std::clamp(margin, 0.0f, (note.boxRight - note.boxLeft) / 4);
}

bool IsDureeTupletCorrecte(int64_t sum, int64_t actual) {
  const int64_t unit = actual != 0 ? sum / actual : 0;
  if (sum == 0 || unit == 0) {
    LogError(kModule, __LINE__, "IsDureeTupletCorrecte : div by zero");
    return false;
  }
  const uint64_t bits = static_cast<uint64_t>(kWhole / unit) & 0xFFFF;
  return (bits & (bits - 1)) == 0;
}

void RenameBeamGroup(RecBar* bar, int32_t oldId, int32_t newId) {
  for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
    RecSymbol* s = SymbolAt(bar->symbols, i);
    if (s->kind == kSymbolNote && s->beamUniqueId == oldId) s->beamUniqueId = newId;
  }
}

void TupletSpan(RecPage* page, const RecWord& number, const ObliqueLine& line, float* left, float* right) {
  const float afterNumber = line.x2 - number.box.right, beforeNumber = number.box.left - line.x1;
  float d = 2 * std::min(afterNumber, beforeNumber);
  if (3 * page->meanInterline > d) d = 2 * std::max(afterNumber, beforeNumber);
  *left = number.box.left - d;
  *right = number.box.right + d;
}

namespace {

// A short level line a whole number of spacings beyond the staff's edge: a
// ledger line, which on a small staff is as thick as its beams' share of
// the page's spacing.
bool LedgerLike(const RecStaff& staff, const ObliqueLine& line) {
  const float s = staff.interline;
  const float y = (line.y1 + line.y2) / 2;
  if (!(std::fabs(line.y2 - line.y1) < 0.1f * s && line.x2 - line.x1 < 2.5f * s)) return false;
  if (y >= staff.top && y <= staff.bottom) return false;
  const float rest = std::fmod(y < staff.top ? staff.top - y : y - staff.bottom, s);
  return rest <= 0.1f * s || s - rest <= 0.1f * s;
}

}  // namespace

float MinimumBeamThickness(const PDFDocument* document, RecPage* page, const ObliqueLine& line) {
  if (document->options.thinBeams) return 0.0f;
  float spacing = page->meanInterline;
  const RecStaff* staff = FindStaffAtY(page, (line.y1 + line.y2) / 2);
  if (staff && staff->interline > 0 && staff->interline < spacing && !LedgerLike(*staff, line))
    spacing = staff->interline;
  return spacing * Parameter(EpaisseurMinimaleAccroche);
}

float DistanceToNearestBeam(RecPage* page, float x, float y) {
  float best = 10000;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    if (line.state != OBLIC_LINE_NOT_PROCESSED) continue;
    if (!(line.thickness >= MinimumBeamThickness(page->document, page, line))) continue;
    if (!(line.x1 <= x && x <= line.x2)) continue;
    const float distance = std::fabs(y - LineYAt(line, x));
    if (distance < best) best = distance;
  }
  return best;
}

namespace {

bool BeamThick(RecPage* page, const ObliqueLine& line) {
  const float minThickness = MinimumBeamThickness(page->document, page, line);
  const float maxThickness = page->meanInterline * Parameter(EpaisseurMaximaleAccroche);
  if (!(line.thickness >= minThickness && line.thickness < maxThickness)) return false;
  return line.state == OBLIC_LINE_NOT_PROCESSED || line.state == OBLIC_LINE_PROCESSED_AS_BEAM;
}

// A line that a stem reaches only beyond its end, while the end already
// lies inside another beam: the stem ends at that beam, and this line (a
// beam of the other voice stacked on it) is not the stem's.
bool StemEndsInOtherBeam(RecPage* page, const RecSymbol& note, const ObliqueLine& line) {
  const NoteArea& stem = note.note;
  const float y = LineYAt(line, stem.stemX);
  if (stem.stemTop <= y && y <= stem.stemBottom) return false;
  const float farEnd = y < stem.stemTop ? stem.stemTop : stem.stemBottom;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& other = *ObliqueLineAt(page->obliqueLines, i);
    if (other.obliqueId == line.obliqueId || !BeamThick(page, other)) continue;
    if (!(other.x1 <= stem.stemX && stem.stemX <= other.x2)) continue;
    if (std::fabs(farEnd - LineYAt(other, stem.stemX)) <= other.thickness / 2) return true;
  }
  return false;
}

// The y at the stem of every beam line the stem's x reaches.
std::vector<std::pair<float, int32_t>> BeamLinesAtStem(RecPage* page, const NoteArea& stem, float a) {
  const float reach = a * Parameter(DistanceMaxHorizTigeAccroche);
  std::vector<std::pair<float, int32_t>> found;
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    const ObliqueLine& line = *ObliqueLineAt(page->obliqueLines, i);
    if (!BeamThick(page, line) || !(line.x1 - reach <= stem.stemX && stem.stemX <= line.x2 + reach)) continue;
    found.emplace_back(LineYAt(line, std::min(std::max(stem.stemX, line.x1), line.x2)), line.obliqueId);
  }
  return found;
}

// The id of the beam line nearest to a stem's end (the one it ends in),
// 0 when no beam line lies near it.
int32_t BeamAtStemEnd(RecPage* page, const NoteArea& stem, float a) {
  const float farEnd = FarEnd(stem);
  float best = a * Parameter(DistanceMaxVertTigeAccroche);
  int32_t found = 0;
  for (const auto& [y, id] : BeamLinesAtStem(page, stem, a)) {
    if (std::fabs(farEnd - y) < best) {
      best = std::fabs(farEnd - y);
      found = id;
    }
  }
  return found;
}

// Whether the line is one of the stack of beams that starts in the stem's
// end and goes on toward the head, each less than an interline from the
// one before.
bool InBeamStack(RecPage* page, const NoteArea& stem, float a, int32_t own, int32_t lineId) {
  std::vector<std::pair<float, int32_t>> lines = BeamLinesAtStem(page, stem, a);
  // From the far end toward the head.
  std::sort(lines.begin(), lines.end());
  if (stem.stemDown) std::reverse(lines.begin(), lines.end());
  bool inStack = false;
  float last = 0;
  for (const auto& [y, id] : lines) {
    if (id == own) {
      inStack = true;
    } else if (inStack) {
      if (!(std::fabs(y - last) <= a)) return false;
    } else {
      continue;
    }
    if (id == lineId) return true;
    last = y;
  }
  return false;
}

// Two voices stemmed the same way at one x draw two stems over each other,
// each ending in its own beams: the longer stem passes through the beams of
// the shorter one. The line in which the shorter stem ends, and those
// nearer the heads that the longer stem's own stack of beams does not
// reach, are the shorter stem's beams, not further beams of the longer one
// (which would halve its notes again). Nor is a line the longer stem's
// when that stem passes right through it, ending past its far edge and
// clearly (a quarter of the line's thickness) past the end of the shorter
// one, which ends in it: an unbeamed stem drawn along a beamed one of the
// other voice.
bool LineEndsOtherStem(RecPage* page, const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float a) {
  const NoteArea& stem = note.note;
  if (stem.stemUniqueId == 0) return false;
  const float reach = a * Parameter(DistanceMaxHorizTigeAccroche);
  const float y = LineYAt(line, std::min(std::max(stem.stemX, line.x1), line.x2));
  const bool through = stem.stemDown ? FarEnd(stem) > y + line.thickness / 2 : FarEnd(stem) < y - line.thickness / 2;
  // Whether the stem itself ends in another beam.
  const int32_t own = BeamAtStemEnd(page, stem, a);
  const bool endsElsewhere = own != 0 && own != line.obliqueId;
  if (!endsElsewhere && !through) return false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (other.kind != kSymbolNote || !other.note.hasStem || other.note.stemUniqueId == 0 ||
        other.note.stemUniqueId == stem.stemUniqueId || other.note.stemDown != stem.stemDown)
      continue;
    if (!(std::fabs(other.note.stemX - stem.stemX) <= reach)) continue;
    // The other stem is the shorter one.
    const float end = FarEnd(other.note);
    if (!(stem.stemDown ? end < FarEnd(stem) : end > FarEnd(stem))) continue;
    const int32_t theirs = BeamAtStemEnd(page, other.note, a);
    if (theirs == 0) continue;
    const bool passesTheirs = std::fabs(FarEnd(stem) - end) > line.thickness / 4;
    if (theirs == line.obliqueId && (endsElsewhere || passesTheirs)) return true;
    if (!endsElsewhere) continue;
    const bool nearerHead = stem.stemDown ? y < end : y > end;
    if (nearerHead && !InBeamStack(page, stem, a, own, line.obliqueId)) return true;
  }
  return false;
}

// The stem's own beam at its far end when the stem passes right through the
// line between its head and that end and the line is not that beam; 0
// otherwise. y is where the line meets the stem.
int32_t OwnBeamPastLine(RecPage* page, const RecSymbol& note, const ObliqueLine& line, float a, float* y) {
  const NoteArea& stem = note.note;
  *y = LineYAt(line, stem.stemX);
  const float margin = line.thickness / 2;
  const float head = note.yPage, end = FarEnd(stem);
  const bool through =
      stem.stemDown ? head + margin < *y && *y < end - margin : end + margin < *y && *y < head - margin;
  if (!through) return 0;
  const int32_t own = BeamAtStemEnd(page, stem, a);
  return own == line.obliqueId ? 0 : own;
}

// A beam of another voice's group that the stem crosses on its way to its
// own beams (MuseScore's dense voices beamed over one another): the stem
// ends in a beam of its own and passes right through the line nearer its
// head, more than an interline and a half from every beam between the line
// and the stem's end (a stem's own beams stack closer), and the line goes
// on well past the stem (a tremolo stroke stays by its stem).
bool CrossesOtherGroup(RecPage* page, const RecSymbol& note, const ObliqueLine& line, float a) {
  const NoteArea& stem = note.note;
  // The geometric tests first: the beam search below walks every line of
  // the page, too dear to run for every line that meets a stem.
  if (!(line.x1 < stem.stemX - 2 * a || line.x2 > stem.stemX + 2 * a)) return false;
  float y = 0;
  if (OwnBeamPastLine(page, note, line, a, &y) == 0) return false;
  for (const auto& [other, id] : BeamLinesAtStem(page, stem, a)) {
    if (id == line.obliqueId) continue;
    const bool towardEnd = stem.stemDown ? other > y : other < y;
    if (towardEnd && !(std::fabs(other - y) > 1.5f * a)) return false;
  }
  return true;
}

// Whether the line ends another stem of the bar, one standing away from the
// note's own stem.
bool AnotherStemEndsIn(const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float reach) {
  const float margin = line.thickness / 2;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (other.kind != kSymbolNote || !other.note.hasStem || other.isGrace ||
        std::fabs(other.note.stemX - note.note.stemX) <= reach)
      continue;
    if (!(line.x1 - reach <= other.note.stemX && other.note.stemX <= line.x2 + reach)) continue;
    if (std::fabs(FarEnd(other.note) - LineYAt(line, other.note.stemX)) <= margin) return true;
  }
  return false;
}

// A stem's own beams lie one beam pitch apart from its far end toward the
// head. A line the stem passes right through on its way to its own beams,
// going on past the stem on both sides, that lies off that pitch from the
// stack's beam next to it (nearer than the interline and a half the test
// above asks for: MuseScore's strums stack a voice's beams close under
// another's), while another stem of the bar ends in it, is that stem's
// beam: a 128th's stem crossing the beam of the chord under its hook
// would read as a 256th.
bool CrossesOffOwnStack(RecPage* page, const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float a) {
  const NoteArea& stem = note.note;
  const float reach = a * Parameter(DistanceMaxHorizTigeAccroche);
  if (!(line.x1 < stem.stemX - reach && line.x2 > stem.stemX + reach)) return false;
  // The bar's stems first: the stack below walks the page's lines, too dear
  // for every stroke of a dense tremolo.
  if (!AnotherStemEndsIn(bar, note, line, reach)) return false;
  float y = 0;
  const int32_t own = OwnBeamPastLine(page, note, line, a, &y);
  if (own == 0) return false;
  const float margin = line.thickness / 2;
  // The stack from the far end toward the line, each beam once.
  std::vector<std::pair<float, int32_t>> lines = BeamLinesAtStem(page, stem, a);
  std::sort(lines.begin(), lines.end());
  if (stem.stemDown) std::reverse(lines.begin(), lines.end());
  std::vector<float> stack;
  for (const auto& [ly, id] : lines) {
    if (stack.empty()) {
      if (id == own) stack.push_back(ly);
      continue;
    }
    const bool beforeLine = stem.stemDown ? ly > y + margin : ly < y - margin;
    if (!beforeLine) break;
    // Closer than a beam's thickness the bands overlap: one beam drawn in
    // pieces, or another voice's beam crossing this stack.
    if (std::fabs(ly - stack.back()) < line.thickness) continue;
    if (!(std::fabs(ly - stack.back()) <= a)) break;
    stack.push_back(ly);
  }
  if (stack.size() < 2) return false;
  const float pitch = std::fabs(stack[1] - stack[0]);
  const float gap = std::fabs(y - stack.back());
  return !(std::fabs(gap - pitch) <= pitch / 4);
}

// Whether the line runs into the stem between its head and its far end
// (its edge counts), not only past the end.
bool LineAlongStem(const NoteArea& stem, const ObliqueLine& line) { return LineMeetsStem(line, stem, line.thickness / 2); }

// A dense staff's beams can stand high over it, close under the staff
// above: a line that a stem reaches only past its end, while stems of
// another staff run into it and none of the note's own staff does, is that
// staff's beam, not the beam of a stem drawn short.
bool BeamOfAnotherStaff(RecPage* page, long staffIndex, const RecSymbol& note, const ObliqueLine& line) {
  if (LineAlongStem(note.note, line)) return false;
  bool others = false;
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      const RecBar& bar = *BarAt(staff->bars, b);
      if (!(bar.xLeft <= line.x2 && line.x1 <= bar.xRight)) continue;
      for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
        const RecSymbol& s = *SymbolAt(bar.symbols, i);
        if (&s == &note || s.kind != kSymbolNote || !s.note.hasStem || s.isGrace) continue;
        if (!(line.x1 <= s.note.stemX && s.note.stemX <= line.x2) || !LineAlongStem(s.note, line)) continue;
        if (st == staffIndex) return false;
        others = true;
      }
    }
  }
  return others;
}

// A partial beam (a hook) reaches one stem and stops short of the next: a
// line that meets this stem only within the tremolo reach, while another
// stem of the bar stands within the line's own extent and meets it there,
// is that stem's hook, not a beam joining the two.
bool HookOfNeighbour(const RecBar& bar, const RecSymbol& note, const ObliqueLine& line, float a) {
  const float near = a * Parameter(DistanceMaxHorizTigeAccroche);
  const float x = note.note.stemX;
  if (line.x1 - near <= x && x <= line.x2 + near) return false;
  for (long i = 0; i < CountSymbols(bar.symbols); ++i) {
    const RecSymbol& other = *SymbolAt(bar.symbols, i);
    if (other.kind != kSymbolNote || !other.note.hasStem || std::fabs(other.note.stemX - x) <= near) continue;
    const float ox = other.note.stemX;
    if (!(line.x1 - near <= ox && ox <= line.x2 + near)) continue;
    if (LineMeetsStem(line, other.note, a * Parameter(DistanceMaxVertTigeAccroche))) return true;
  }
  return false;
}

// The beam levels already counted on each stem of the page: the y at the
// stem and the thickness of every line that shortened a note there.
struct CountedLevel {
  const RecSymbol* note;
  float y, thickness;
  float x1, x2, slope;  // the line's extent: the same line drawn again counts again
};
using BeamLevels = std::vector<CountedLevel>;

// A beam line that reaches a stem where a line already counted on it lies
// (their bands overlap there) adds no beam level to it: two voices' beams
// crossing at the stem, or ending together at a stem both voices share,
// or one beam drawn in pieces.
bool AddsNoLevel(const BeamLevels& levels, const RecSymbol& note, const ObliqueLine& line) {
  const float x = std::min(std::max(note.note.stemX, line.x1), line.x2);
  const float y = LineYAt(line, x);
  return std::any_of(levels.begin(), levels.end(), [&](const CountedLevel& level) {
    const bool sameLine = level.x1 == line.x1 && level.x2 == line.x2 && level.slope == line.slope;
    return level.note == &note && !sameLine && std::fabs(level.y - y) < (level.thickness + line.thickness) / 2;
  });
}

void CountLevel(BeamLevels* levels, const RecSymbol& note, const ObliqueLine& line) {
  const float x = std::min(std::max(note.note.stemX, line.x1), line.x2);
  levels->push_back({&note, LineYAt(line, x), line.thickness, line.x1, line.x2, line.slope});
}

bool ProcessBeamLineCounting(PDFDocument* document, RecPage* page, ObliqueLine* line, BeamLevels* levels) {
  const float vTol = Parameter(DistanceMaxVertLigneTuplet), hTol = Parameter(DistanceMaxHorizLigneTuplet);
  const bool searchNumbers = !document->digitsAreFingerings && document->options.tuplets;
  BeamTuplet tuplet;
  if (searchNumbers) {
    tuplet.word = FindTupletNumberOverBeam(document, page, *line, &tuplet.record, hTol, vTol);
    if (tuplet.word) TupletSpan(page, *tuplet.word, *line, &tuplet.left, &tuplet.right);
  }
  bool searchedFromStem = false;
  bool seen[4] = {};
  std::vector<RecSymbol*> touched;
  // The sum of the bar the tuplet's notes are in: the bars of the other
  // staves under the same x range add nothing to it.
  int64_t tupletSum = 0;

  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    const float a = staff->interline;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      if (!(line->x1 >= bar->xLeft - a && line->x1 <= bar->xRight && line->x2 >= bar->xLeft &&
            line->x2 <= bar->xRight + a))
        continue;
      int64_t sum = 0;
      // The heads of a chord share one stem and count once in the sum.
      std::vector<int32_t> countedStems;
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        RecSymbol* note = SymbolAt(bar->symbols, i);
        if (tuplet.word && bar == tuplet.lastBar && note->kind == kSymbolRest && note->tupletState == 0 &&
            note->xPage >= line->x1 && note->xPage <= line->x2) {
          JoinBeamTuplet(&tuplet, note, kBeamContinue);
          sum += note->displayedDuration;
          continue;
        }
        if (note->kind != kSymbolNote || !note->note.hasStem || note->flagAttached) continue;
        bool tremolo = false;
        const float stemLength = note->note.stemLength;
        const int position = MatchBeamToStemAnyDirection(note, *line, a, &tremolo);
        if (position == kBeamNoMatch) continue;
        if (StemEndsInOtherBeam(page, *note, *line) || LineEndsOtherStem(page, *bar, *note, *line, a) ||
            CrossesOtherGroup(page, *note, *line, a) || CrossesOffOwnStack(page, *bar, *note, *line, a) ||
            (tremolo && HookOfNeighbour(*bar, *note, *line, a)) ||
            BeamOfAnotherStaff(page, st, *note, *line)) {
          note->note.stemLength = stemLength;
          continue;
        }
        if (AddsNoLevel(*levels, *note, *line)) {
          // The line still ends where the note stands; only a beam going on
          // through the note (a piece of its own beam drawn apart) groups it.
          note->note.stemLength = stemLength;
          seen[position] = true;
          const bool continues = (position == kBeamBegin && note->beamState == kBeamEnd) ||
                                 (position == kBeamEnd && note->beamState == kBeamBegin);
          if (continues) {
            GroupBeamedNote(bar, note, *line, position);
            note->beamState = kBeamContinue;
          }
          continue;
        }
        CountLevel(levels, *note, *line);
        document->beamWidthSum.sum += line->thickness;
        document->beamWidthSum.count += 1;
        seen[position] = true;
        if (!tuplet.word && !searchedFromStem && searchNumbers) {
          searchedFromStem = true;
          FindNumberAtStem(document, page, *line, *note, &tuplet);
          if (!tuplet.word) FindNumberOverRestAndBeam(document, page, *line, *bar, a, &tuplet);
        }
        line->stemPosition = position;
        ShortenBeamedNote(note, tremolo);
        note->beamSlope = line->slope;
        touched.push_back(note);
        const float reach = 1.1f * a;
        if (tuplet.word && note->tupletState == 0 && note->boxRight >= tuplet.left - reach &&
            note->boxLeft <= tuplet.right + reach) {
          JoinBeamTuplet(&tuplet, note, position);
          const int32_t stem = note->note.stemUniqueId;
          if (stem == 0 || std::find(countedStems.begin(), countedStems.end(), stem) == countedStems.end()) {
            sum += note->displayedDuration;
            if (stem != 0) countedStems.push_back(stem);
          }
          tuplet.lastBar = bar;
        }
        GroupBeamedNote(bar, note, *line, position);
      }
      if (tuplet.word && sum != 0 && !IsDureeTupletCorrecte(sum, tuplet.record.actual))
        CompleteTupletWithRest(bar, *line, &tuplet, &sum);
      if (tuplet.lastBar == bar) tupletSum = sum;
    }
  }

  if (tuplet.anyJoined && StandsByHeads(tuplet, *line)) tuplet.byHeads = true;
  if (tuplet.anyJoined && !DropFingeringTuplet(&tuplet, tupletSum) && !DropOneNoteTuplet(&tuplet)) {
    tuplet.word->category = kWordTupletNumber;
    if (!IsDureeTupletCorrecte(tupletSum, tuplet.record.actual))
      ReportTupletDuration(document, page, *line, tuplet.record, tupletSum);
  }

  // A line that reaches the group at one end only, or only inside it, is a
  // stub or a tremolo: counted, and corrected after the page.
  const bool open = (seen[kBeamBegin] && !seen[kBeamEnd]) || (!seen[kBeamBegin] && (seen[kBeamContinue] || seen[kBeamEnd]));
  const float top = std::min(line->y1, line->y2), bottom = std::max(line->y1, line->y2);
  for (RecSymbol* note : touched) {
    const bool down = note->note.stemDown != 0;
    if (open) {
      CountUp(&note->openLineCount);
      note->openLineY = down ? bottom : top;
      note->beamSlope = kNoSlope;
    } else {
      CountUp(&note->beamCount);
      if (down ? note->openLineY < bottom : note->openLineY > top) note->openLineCount = 0;
    }
  }
  return !touched.empty();
}

}  // namespace

bool ProcessBeamLine(PDFDocument* document, RecPage* page, ObliqueLine* line) {
  BeamLevels levels;
  return ProcessBeamLineCounting(document, page, line, &levels);
}

void DetectBeams(PDFDocument* document, RecPage* page) {
  BeamLevels levels;
  const float maxThickness = page->meanInterline * Parameter(EpaisseurMaximaleAccroche);
  for (long i = 0; i < CountObliqueLines(page->obliqueLines); ++i) {
    ObliqueLine* line = ObliqueLineAt(page->obliqueLines, i);
    if (line->state != OBLIC_LINE_NOT_PROCESSED) continue;
    if (!(line->thickness >= MinimumBeamThickness(document, page, *line) && line->thickness < maxThickness)) continue;
    if (!ProcessBeamLineCounting(document, page, line, &levels)) continue;
    line = ObliqueLineAt(page->obliqueLines, i);
    line->state = OBLIC_LINE_PROCESSED_AS_BEAM;
    DeactivateLinesOfObject(page, line->pdfIndex);
  }
  ApplyOpenLineCounts(page);
}

void ApplyOpenLineCounts(RecPage* page) {
  const bool debug = DebugSwitchOn(kDebugMode);
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      for (long i = 0; i < CountSymbols(bar->symbols); ++i) {
        RecSymbol* note = SymbolAt(bar->symbols, i);
        if (note->kind != kSymbolNote || note->openLineCount <= 0 || note->headDuration >= kHalf) continue;
        // The line count comes from the PDF: a product that does not fit
        // leaves the duration as it was.
        const int64_t factor = 2 * int64_t(note->openLineCount);
        for (int32_t* duration : {&note->compatibleDuration, &note->realDuration, &note->displayedDuration}) {
          const int64_t product = int64_t(*duration) * factor;
          if (product >= INT32_MIN && product <= INT32_MAX) *duration = static_cast<int32_t>(product);
        }
        if (note->beamCount == 0) {
          note->beamState = 0;
          note->beamUniqueId = 0;
        }
        if (debug) LogPrintf(2, "Correction du beam note #%ld", long(note->pdfIndex));
      }
    }
  }
}

void SplitOpenHeadsOnBeams(RecPage* page) {
  for (long st = 0; st < CountStaves(page->staves); ++st) {
    RecStaff* staff = StaffAt(page->staves, st);
    if (staff->isTablature) continue;
    std::vector<RecSymbol> halves;
    for (long b = 0; b < CountBarRecords(staff->bars); ++b) {
      RecBar* bar = BarAt(staff->bars, b);
      const long count = CountSymbols(bar->symbols);
      const auto black = [&](int32_t beam, const RecSymbol* stemOf) {
        for (long k = 0; k < count; ++k) {
          const RecSymbol& o = *SymbolAt(bar->symbols, k);
          if (o.kind == kSymbolNote && o.headDuration < kHalf &&
              (stemOf ? OnOneStem(o, *stemOf) : o.beamUniqueId == beam))
            return true;
        }
        return false;
      };
      for (long i = 0; i < count; ++i) {
        RecSymbol* note = SymbolAt(bar->symbols, i);
        if (note->kind != kSymbolNote || note->isGrace || note->inDoubleStem || note->headDuration != kHalf ||
            note->compatibleDuration != kHalf || note->beamCount <= 0 || note->beamCount > 6 ||
            note->tremoloHits != 0 || note->multiplicateur > 0)
          continue;
        // Only beside black heads of its beam, and alone on its stem: a
        // beam of open heads alone is a tremolo, an open head on one stem
        // with black ones a harmonic's.
        if (!black(note->beamUniqueId, nullptr) || black(0, note)) continue;
        RecSymbol half = *note;
        ForgetOwnedHandles(&half);
        half.note.hasStem = 0;
        half.note.masterStem = 0;
        half.note.stemUniqueId = 0;
        half.beamState = 0;
        half.beamUniqueId = 0;
        half.beamCount = 0;
        half.beamSlope = kNoSlope;
        half.StaffLine = static_cast<int16_t>(st);
        halves.push_back(half);
        const int32_t divisor = 2 << note->beamCount;
        note->compatibleDuration /= divisor;
        note->realDuration /= divisor;
        note->displayedDuration /= divisor;
        note->dots = 0;
      }
    }
    for (const RecSymbol& half : halves) InsertSymbolInBar(page, st, half);
  }
}
