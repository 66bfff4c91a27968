/*
 * Reshapes the ties and slurs of a staff so that they keep clear of notes, stems and attached
 * symbols, by rewriting the offsets and curvature stored with the link's first note.
 * AdjustAllSlurs and AdjustStaffSlurs walk the objects and pass link starts to
 * AdjustSlurCurvature, which gives a tie a fixed shape; for a slur it first calls PlaceSlurEnds,
 * then sets the apex from the notes in between. Measuring is done at 200 dpi between
 * BeginSlurAdjust and EndSlurAdjust, which must pair and may nest. Heights grow downwards, so a
 * curve above has negative offsets. Stored offsets are points, boxes and curve points layout
 * units.
 */
#include "engine/layout/slur_adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/layout/note_figures.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/slur_geometry.h"
#include "engine/layout/slur_shapes.h"
#include "engine/layout/staff_geometry.h"
#include "engine/layout/stems_and_offsets.h"
#include "engine/layout/symbol_geometry.h"
#include "engine/model/attached_items.h"
#include "engine/model/score_model.h"
#include "engine/model/ties_and_slurs.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"

uint8_t gMusicXMLImportRunning = 0;

namespace {

constexpr uint16_t kAdjustUpdates = kUpdateMesures | kUpdatePages | kUpdateTimes;
constexpr int32_t kWholeNote = 161280;
// The adjustment's own values when a score leaves its settings at 0.
constexpr int16_t kDefaultLowerLift = 15;
constexpr int16_t kDefaultUpperLift = 45;

bool StemDown(Portee staff, int i) { return (Objets(staff)[i].flags & kStemDown) != 0; }

// A null staff means all staves of the score, which is how AdjustAllSlurs prepares them in one go.
void ComputeMetrics(Partition score, Portee staff) {
  if (staff) {
    ComputePorteeMetrics(score, staff);
    return;
  }
  for (int s = 0; s < (*score)->porteeCount; ++s) ComputePorteeMetrics(score, (*score)->portees[s]);
}

// The 200 dpi layout for the length of one step, put back on every return.
class SlurAdjustLayout {
 public:
  SlurAdjustLayout(Partition score, Portee staff) : score_(score), staff_(staff) {
    saved_ = BeginSlurAdjust(score, staff);
  }
  ~SlurAdjustLayout() { EndSlurAdjust(score_, staff_, saved_); }
  SlurAdjustLayout(const SlurAdjustLayout&) = delete;
  SlurAdjustLayout& operator=(const SlurAdjustLayout&) = delete;

 private:
  Partition score_;
  Portee staff_;
  int16_t saved_ = 0;
};

// The object's box through its staff kind's box handler.
void ObjetBoxOf(Portee staff, int k, int32_t box[4]) {
  // The box is zeroed first, so a staff kind without a box handler yields an empty box instead of
  // stray values.
  box[0] = box[1] = box[2] = box[3] = 0;
  if ((*staff)->handlers.objetBoxProc) (*staff)->handlers.objetBoxProc(staff, k, box);
}

// The extents of a note's attached symbols, in points, above (zero or
// negative) and below (zero or positive).
struct SymbolExtent {
  int16_t above = 0;
  int16_t below = 0;
};

SymbolExtent ExtentOf(Portee staff, int i) {
  SymbolExtent e;
  GetObjetSymbolsExtent(staff, i, &e.above, &e.below);
  return e;
}

// How high (above) or low (below) a note reaches with its stem and its
// symbols, in layout units.
bool ObstacleOf(Portee staff, int k, bool above, int64_t* xc, int64_t* height) {
  if (!IsStaffObjet(staff, k) || Objets(staff)[k].pitch < 0) return false;
  int32_t box[4];
  ObjetBoxOf(staff, k, box);
  Partition score = (*staff)->score;
  *xc = (int64_t{box[0]} + box[1]) / 2;
  const int64_t h = (int64_t{box[3]} - box[2]) / 2;
  const SymbolExtent e = ExtentOf(staff, k);
  // The extents are points; the boxes are layout units.
  if (above) {
    *height = ScaleToDpi(score, e.above) + box[2] - h;
    if (!StemDown(staff, k)) *height -= GetStemAllowance(staff, k);
  } else {
    *height = ScaleToDpi(score, e.below) + h + box[3];
    if (StemDown(staff, k)) *height += GetStemAllowance(staff, k) + 4;
  }
  return true;
}

// Treats the curve as two straight lines, from p1 to pm and from pm to p2. With p1 at (0,100) and
// pm at (50,60), x 25 gives 80. An x outside the ends is extrapolated along the nearer line, which
// matters for the end notes.
int64_t CurveHeightAt(const SlurPoint& p1, const SlurPoint& pm, const SlurPoint& p2, int64_t x) {
  const SlurPoint& a = x <= pm.x ? p1 : pm;
  const SlurPoint& b = x <= pm.x ? pm : p2;
  if (b.x == a.x) return a.y;
  return a.y + (int64_t{b.y} - a.y) * (x - a.x) / (int64_t{b.x} - a.x);
}

// Inverse of the apex formula in GetSlurGeometry: thousandths of a line spacing from the midpoint
// of the two end heights. An apex at 60 with both ends at 100 and spacing 20 gives -2000. The
// result is kept at -1 or less above and 1 or more below, because AdjustStaffSlurs reads the side
// from its sign.
int16_t Curvature(double apex, int64_t y1, int64_t y2, float spacing, bool above) {
  if (spacing <= 0.0f) spacing = 1.0f;
  double c = std::trunc((apex - static_cast<double>((y1 + y2) / 2)) * 1000.0 / spacing);
  c = std::clamp(c, -32768.0, 32767.0);
  if (above) c = std::min(c, -1.0);
  else c = std::max(c, 1.0);
  return static_cast<int16_t>(c);
}

}  // namespace

int16_t GetStemAllowance(Portee staff, int i) {
  if (!IsStaffObjet(staff, i)) return 0;
  Partition score = (*staff)->score;
  const int32_t tick = GetObjetTime(staff, i);
  const int bar = score ? GetMesureAtTime(score, tick) : 0;
  // The bar index is held within 16 bits for this call. The figures come back in a handle that
  // this method owns and must dispose of on the way out.
  Handle figures = GetObjetFigures(staff, i, tick, static_cast<int16_t>(std::clamp(bar, 0, 32767)));
  bool stemmed = false;
  if (figures && FigureCount(figures) > 0)
    stemmed = reinterpret_cast<const NoteFigure*>(*figures)[0].plainValue < kWholeNote;
  if (figures) DisposeHandle(figures);
  if (!stemmed) return 0;
  // For example 21 stem units with a line spacing of 20 give 21 * 20 / 6.2 = 67.7, cut to 67.
  const int16_t units = ComputeStemEnd(staff, &Objets(staff)[i], i, false);
  // Stem units count 6.2 to the line spacing.
  const double length = units * static_cast<double>((*staff)->metrics.lineSpacingLayout) / 6.2;
  return static_cast<int16_t>(std::clamp(std::trunc(length), -32768.0, 32767.0));
}

// Bars and times are updated straight away because positions are read right after; the lock is
// raised only once that update is done. The caller must hand the returned resolution to
// EndSlurAdjust. In a nested call it is already 200, so only the outermost pair brings back the
// score's own value.
int16_t BeginSlurAdjust(Partition score, Portee staff) {
  if (!score) return 0;
  const int16_t saved = (*score)->hResolution;
  (*score)->hResolution = kSlurAdjustResolution;
  ComputeMetrics(score, staff);
  RequestUpdate(score, kAdjustUpdates);
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  ++(*score)->lock;
  return saved;
}

// Undoes BeginSlurAdjust in reverse order. Metrics must be computed after the resolution is back,
// as they depend on it. The update is only requested here, not run.
void EndSlurAdjust(Partition score, Portee staff, int16_t savedResolution) {
  if (!score) return;
  if ((*score)->lock > 0) --(*score)->lock;
  (*score)->hResolution = savedResolution;
  ComputeMetrics(score, staff);
  RequestUpdate(score, kAdjustUpdates);
}

void AdjustAllSlurs(Partition score) {
  if (!score) return;
  // Links are found through their records' owners, which object
  // insertions during the import leave behind.
  RenumberParamEffetOwners(score);
  // Holds 200 dpi across all staves, so the pair inside AdjustStaffSlurs saves and restores 200
  // and the score returns to its own resolution once, at the end.
  SlurAdjustLayout layout(score, nullptr);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    AdjustStaffSlurs(staff, (*staff)->objectCount);
  }
}

void AdjustStaffSlurs(Portee staff, int32_t objectCount) {
  if (!gMusicXMLImportRunning || !staff) return;
  Partition score = (*staff)->score;
  // A count larger than the staff's is cut down. The loop stops before the last object, which has
  // no later object to link to.
  const int32_t n = std::min(objectCount, (*staff)->objectCount);
  bool opened = false;
  int16_t saved = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const ParamEffet* r = GetObjetParamEffet(staff, i);
    if (!r || r->slur.startKey <= 0) continue;
    // The layout is switched at the first link found, so a staff without links costs no
    // recomputation.
    if (!opened) {
      saved = BeginSlurAdjust(score, staff);
      opened = true;
    }
    // The stored curvature's sign picks the side: negative means the curve lies above.
    AdjustSlurCurvature(staff, i, r->slur.shapeHeight < 0);
  }
  if (opened) EndSlurAdjust(score, staff, saved);
}

// Sets the four end offsets from stems, symbols and note size. The vertical ones follow the side
// where the curve starts now, the horizontal ones follow the above argument. A link whose end is
// not on this staff is left as it is.
void PlaceSlurEnds(Portee staff, int i, bool above) {
  const int j = IsStaffObjet(staff, i) ? FindLinkEndOnStaff(staff, i) : -1;
  if (j < 0) return;
  Partition score = (*staff)->score;
  SymbolExtent ei = ExtentOf(staff, i), ej = ExtentOf(staff, j);
  SlurPoint p1{0, 0}, pm{0, 0}, p2{0, 0};
  // Without geometry the side cannot be measured, so the link falls back to the default shape.
  if (!GetSlurGeometry(staff, i, &p1, &pm, &p2, nullptr, nullptr, nullptr)) {
    AdjustSlur(staff, i, false);
    return;
  }
  const bool tie = IsLinkTiedToNext(staff, i);
  const int size = ObjetSize(Objets(staff)[i]);
  int s, sti = 0, stj = 0;
  if (tie) {
    // Ties ignore symbols and stems and keep 5% of the note size as distance; slurs keep 8%, so
    // size 100 gives 5 or 8 points.
    ei = ej = SymbolExtent{};
    s = size * 5 / 100;
  } else {
    s = size * 8 / 100;
    if ((*staff)->kind != kPorteeTablature) {
      // Stem lengths are layout units and the offsets points, hence the conversion. Tablature
      // keeps 0 for both stems.
      sti = ScaleFromDpi(score, GetStemAllowance(staff, i));
      stj = ScaleFromDpi(score, GetStemAllowance(staff, j));
    }
  }
  const bool downI = StemDown(staff, i), downJ = StemDown(staff, j);
  int32_t box[4];
  ObjetBoxOf(staff, i, box);
  // With the stem down the start must lie under the box to count as below; with the stem up,
  // anything from the box top downwards does.
  const bool below = downI ? p1.y > box[3] : p1.y >= box[2];
  int startV, endV;
  // The larger demand wins at each end. At size 100, a stem-up note with symbols reaching 10
  // points down gets max(8, 12) = 12; a stem down of 30 points gets at least 34.
  if (below) {
    startV = downI ? std::max(ei.below + 2, sti + 4) : std::max(s, ei.below + 2);
    endV = downJ ? std::max(ej.below + 2, stj + 4) : std::max(s, ej.below + 2);
  } else if (downI) {
    startV = std::min(ei.above - 2, -s);
    endV = downJ ? std::min(ej.above - 2, -s) : std::min(ej.above - 2, -7 - stj);
  } else {
    // Above, the most negative value wins: a 20 point stem without symbols gives min(-2, -26) =
    // -26.
    startV = std::min(ei.above - 2, -6 - sti);
    endV = downJ ? std::min(ej.above - 2, -s) : std::min(ej.above - 2, -6 - stj);
  }
  ParamEffet* r = GetObjetParamEffet(staff, i);
  r->slur.startPoint[1] = ShapeByte(startV);
  r->slur.endPoint[1] = ShapeByte(endV);
  // Mixed cases (stem down and above, stem up and below) take 4.
  int startH, endH;
  if (downI && !above) startH = tie ? 4 : 0;
  else if (downI == above) startH = 4;
  else startH = tie ? 9 : 7;
  if (downJ && !above) endH = tie ? -2 : 0;
  else if (downJ == above) endH = 4;
  else endH = tie ? 5 : 7;
  r->slur.startPoint[0] = ShapeByte(startH);
  r->slur.endPoint[0] = ShapeByte(endH);
}

// Links with the bow flag set keep their shape. A slur gets its ends first, then an apex lifted
// just enough for the notes in between but held within limits that depend on its span; if the
// limits leave it touching notes, the whole slur is shifted.
void AdjustSlurCurvature(Portee staff, int i, bool above) {
  if (!IsStaffObjet(staff, i)) return;
  ParamEffet* record = GetObjetParamEffet(staff, i);
  if (!record || record->slur.startKey <= 0 || record->slur.bowFlag) return;
  if (IsLinkTiedToNext(staff, i)) {
    const int j = FindLinkEndOnStaff(staff, i);
    LiaisonRecord link = record->slur;
    // Step 10 lies outside both ranges that select the stronger bow, so the tie gets -460 above or
    // 490 below.
    InitSlurShape(&link, above, StemDown(staff, i), StemDown(staff, j), false, 10);
    SetLiaison(staff, i, &link);
    return;
  }
  Partition score = (*staff)->score;
  SlurAdjustLayout layout(score, staff);
  const int32_t style = record->slur.styleExtra;
  if (style != 0 && style != 4 && style != 6 && style != 7) return;
  PlaceSlurEnds(staff, i, above);
  SlurPoint p1{0, 0}, pm{0, 0}, p2{0, 0};
  Portee endStaff = nullptr;
  int j = -1;
  if (!GetSlurGeometry(staff, i, &p1, &pm, &p2, nullptr, &endStaff, &j)) return;
  // These slurs keep the curvature they have. The next test wants the apex more than 4 units
  // inside both ends, which also keeps the divisions by span and by pm.x - p1.x away from zero.
  if (endStaff != staff || (*staff)->kind == kPorteeTablature || j < 0) return;
  if (!(int64_t{p1.x} + 4 < pm.x && int64_t{pm.x} < int64_t{p2.x} - 4)) return;
  const PorteeObjet& first = Objets(staff)[i];
  if (Objets(staff)[j].pitch == first.pitch &&
      GetObjetTime(staff, j) <= static_cast<int64_t>(GetObjetTime(staff, i)) + first.duration)
    return;

  const ScoreAppearance& settings = (*score)->appearance;
  const double a = settings.slurLowerLift ? settings.slurLowerLift : kDefaultLowerLift;
  const double b = settings.slurUpperLift ? settings.slurUpperLift : kDefaultUpperLift;
  const int64_t pct = 100 - settings.slurSpanAllowance;
  const int64_t span = int64_t{p2.x} - p1.x;
  const double denominator = static_cast<double>(pct * 8 + span);
  if (denominator <= 0.0) return;
  // The limits are the apex distance as a share of the span. With allowance 0, lifts 45 and 15 and
  // span 200, they are 270 / 1000 = 0.27 and 90 / 1000 = 0.09, so 54 and 18 units. At span 1200
  // the upper share falls to 0.135: longer slurs are relatively flatter.
  const double upper = pct * 10 * (b * 0.6 * 0.01) / denominator;
  const double lower = pct * 10 * (a * 0.6 * 0.01) / denominator;

  // The start value loses to a real obstacle. If no note lies in between, it yields a lift on the
  // wrong side, which is set to 0 and ends at the lower limit.
  int64_t t = above ? 99999 : -999999;
  for (int k = i + 1; k < j; ++k) {
    int64_t xc = 0, obstacle = 0;
    if (!ObstacleOf(staff, k, above, &xc, &obstacle)) continue;
    const SlurPoint& end = xc < pm.x ? p1 : p2;
    if (xc == end.x) continue;
    // Extends the line from the nearer end through the obstacle to the apex's x. End (0,100),
    // obstacle at x 25 and height 80, apex x 50: the apex must reach 60.
    const int64_t v = (obstacle - end.y) * (int64_t{pm.x} - end.x) / (xc - end.x) + end.y;
    t = above ? std::min(t, v) : std::max(t, v);
  }
  // f is the rise of the straight line between the ends up to the apex's x, so lift measures the
  // apex from that line and not from p1.
  const int64_t f = (int64_t{p2.y} - p1.y) * (int64_t{pm.x} - p1.x) / span;
  int64_t lift = t - p1.y - f;
  if ((above && lift > 0) || (!above && lift < 0)) lift = 0;
  const double ratio = static_cast<double>(std::llabs(lift)) / static_cast<double>(span);
  const double base = static_cast<double>(p1.y + f);
  double apex;
  bool limited = true;
  if (ratio > upper) {
    apex = base + (lift < 0 ? -1.0 : 1.0) * upper * static_cast<double>(span);
  } else if (ratio < lower) {
    // The side comes from above here, since lift may be 0 and has no usable sign.
    apex = base + (above ? -1.0 : 1.0) * lower * static_cast<double>(span);
  } else {
    apex = base + static_cast<double>(lift);
    limited = false;
  }
  const float spacing = (*staff)->metrics.lineSpacingLayout;
  record = GetObjetParamEffet(staff, i);
  record->slur.shapeHeight = Curvature(apex, p1.y, p2.y, spacing, above);

  // Only an apex moved to a limit can still cut into notes. The geometry is read again because the
  // curvature just changed, and the end notes are now included.
  if (limited && GetSlurGeometry(staff, i, &p1, &pm, &p2, nullptr, nullptr, nullptr)) {
    int64_t intrusion = 0;
    for (int k = i; k <= j; ++k) {
      int64_t xc = 0, obstacle = 0;
      if (!ObstacleOf(staff, k, above, &xc, &obstacle)) continue;
      const int64_t curve = CurveHeightAt(p1, pm, p2, xc);
      intrusion = std::max(intrusion, above ? curve - obstacle : obstacle - curve);
    }
    if (intrusion > 0) {
      // The intrusion is layout units, the offsets points. A curve at 95 over an obstacle reaching
      // 80 intrudes by 15 units, and both ends move by that much in points.
      const int32_t shift = ScaleFromDpi(score, static_cast<int32_t>(std::min<int64_t>(intrusion, INT32_MAX)));
      const int32_t moved = above ? -shift : shift;
      record = GetObjetParamEffet(staff, i);
      record->slur.startPoint[1] = ShapeByte(int64_t{record->slur.startPoint[1]} + moved);
      record->slur.endPoint[1] = ShapeByte(int64_t{record->slur.endPoint[1]} + moved);
      // The apex moves with the ends, so that the whole slur moves away
      // from the notes; kept where it was, the slur would only flatten.
      const int64_t y1 = p1.y;
      if (GetSlurGeometry(staff, i, &p1, &pm, &p2, nullptr, nullptr, nullptr)) {
        // The shift is taken from the start point as it now stands, so rounding to points and the
        // limit of ShapeByte are included.
        apex += static_cast<double>(p1.y - y1);
        record->slur.shapeHeight = Curvature(apex, p1.y, p2.y, spacing, above);
      }
    }
  }
}
