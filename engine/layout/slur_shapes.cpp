/*
 * Writes and tests the shape fields kept in an object's tie or slur record. InitSlurShape computes
 * a tie's shape from side and stems, AdjustSlur copies in the process-wide defaults, and the
 * SetLiaisonCoule setters store values given by the caller. The defaults live in one shared set
 * that is built on first use by AdjustSlur or by a call to ResetSlurScratch. The tie tests build
 * on each other: IsLinkTiedToNext finds the link's end and passes it to IsTieLink, which relies on
 * IsTiePair.
 */
#include "engine/layout/slur_shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/model/engine_messages.h"
#include "engine/model/staff_objects.h"
#include "engine/model/ties_and_slurs.h"
#include "engine/model/time_model.h"

namespace {

constexpr const char* kShapeModule = "NerLiaisonCoule";
constexpr int16_t kDefaultSecondEndValues[2] = {12, 6};

struct SlurDefaults {
  LiaisonRecord link;
  TieRecord secondEnd;
};

SlurDefaults gDefaults{};
SlurDefaults gSaved{};
bool gDefaultsSet = false;

// The object's extension record, or the report of the setter's line.
ParamEffet* ShapeRecord(Portee staff, int i, int line) {
  ParamEffet* r = IsStaffObjet(staff, i) ? GetObjetParamEffet(staff, i) : nullptr;
  if (!r) ReportBigBadError(kShapeModule, line);
  return r;
}

// Fills the shape values and extras only; keys and partners stay, so it can be used on a record
// already linked.
void KeepSecondEndDefaults(TieRecord* r) {
  const int16_t values[5] = {50, 1, 1, kDefaultSecondEndValues[0], kDefaultSecondEndValues[1]};
  std::copy(values, values + 5, r->shape);
  r->extraValue = 0;
  r->extraByte = 0;
}

}  // namespace

// Offsets are points, the apex sits at half the span, and keys are untouched. It also marks the
// link as a tie and clears the bow flag.
void InitSlurShape(LiaisonRecord* record, bool above, bool startStemDown, bool endStemDown, bool startInChord,
                   int p) {
  if (!record) return;
  int startH, endH, vertical, curvature;
  if (above) {
    startH = startStemDown ? (startInChord ? 9 : 5) : 8;
    endH = startInChord ? -2 : 2;
    vertical = -4;
    // The stronger bow above needs an even p from -10 to -2: -4 gives -700, while -3 or 10 gives
    // -460.
    curvature = (p < 0 && p % 2 == 0 && -p >= 2 && -p <= 10) ? -700 : -460;
  } else {
    startH = startStemDown ? (startInChord ? 9 : 5) : (startInChord ? 8 : 4);
    endH = endStemDown ? -2 : (startInChord ? -1 : 3);
    vertical = 5;
    // Below, the even steps -4, -2, 0 and 2 give 750; others give 490.
    curvature = (p % 2 == 0 && p >= -5 && p <= 2) ? 750 : 490;
  }
  record->startPoint[0] = ShapeByte(startH);
  record->startPoint[1] = ShapeByte(vertical);
  record->endPoint[0] = ShapeByte(endH);
  record->endPoint[1] = ShapeByte(vertical);
  record->shapeHeight = static_cast<int16_t>(curvature);
  record->shapeWidth = 500;
  record->style = kLinkTypeTie;
  record->bowFlag = 0;
}

// Only the side counts for a second-end record; it is kept in tieFlag, and stems, chord and step
// are ignored.
void InitSlurShape(TieRecord* record, bool above, bool, bool, bool, int) {
  if (!record) return;
  KeepSecondEndDefaults(record);
  record->tieFlag = above ? 1 : 0;
}

// True when both indices lie in the staff and j comes after i; pitch and time are not looked at.
bool GetTieSpan(Portee staff, int i, int j) {
  return staff && i >= 0 && j > i && j < (*staff)->objectCount;
}

void ResetSlurScratch(Portee) {
  // Staves keep no tie settings of their own here: every staff has the
  // values a staff without settings has.
  LiaisonRecord& l = gDefaults.link;
  l = LiaisonRecord{};
  const int32_t zoom = gDrawingZoom > 0 ? gDrawingZoom : 72;
  // The horizontal offset shrinks as the zoom grows: 432 / 72 = 6 points, 432 / 144 = 3, and at
  // least 1. An unset zoom counts as 72.
  l.startPoint[0] = ShapeByte(std::max(1, static_cast<int>(std::lround(432.0 / zoom))));
  // The signs of the vertical defaults do not matter to AdjustSlur, which takes their size and
  // sets the sign by the stem.
  l.startPoint[1] = -8;
  l.shapeWidth = 500;
  l.shapeHeight = 1000;
  l.slurFlag = 10;
  l.endPoint[1] = 8;
  gDefaults.secondEnd = TieRecord{};
  KeepSecondEndDefaults(&gDefaults.secondEnd);
  gDefaultsSet = true;
}

bool SlurDefaultsInitialised() { return gDefaultsSet; }
// There is one place to save to, so a second save replaces the first. Save before restoring.
void SaveSlurDefaults() { gSaved = gDefaults; }
void RestoreSlurDefaults() { gDefaults = gSaved; }
const LiaisonRecord& SlurDefaultLink() { return gDefaults.link; }
const TieRecord& SlurDefaultSecondEnd() { return gDefaults.secondEnd; }

void AdjustSlur(Portee staff, int i, bool secondEnd) {
  ParamEffet* r = ShapeRecord(staff, i, 257);
  if (!r) return;
  if (!gDefaultsSet) ResetSlurScratch(staff);
  if (secondEnd) {
    // Starts from the defaults and carries over the keys, partners and sounding tie; without them
    // the record would lose its link.
    TieRecord shaped = gDefaults.secondEnd;
    shaped.startKey = r->tie.startKey;
    shaped.startPartner = r->tie.startPartner;
    shaped.endKey = r->tie.endKey;
    shaped.endPartner = r->tie.endPartner;
    shaped.soundingTie = r->tie.soundingTie;
    r->tie = shaped;
    return;
  }
  // The shape only: keys, link type and style stay the link's own.
  const LiaisonRecord& d = gDefaults.link;
  // Stem down gives offsets of -8 and curvature -1000, a curve above; stem up gives 8 and 1000, a
  // curve below.
  const int sign = (Objets(staff)[i].flags & kStemDown) ? -1 : 1;
  LiaisonRecord& l = r->slur;
  l.startPoint[0] = d.startPoint[0];
  l.startPoint[1] = ShapeByte(sign * std::abs(d.startPoint[1]));
  l.shapeWidth = d.shapeWidth;
  l.shapeHeight = static_cast<int16_t>(sign * std::abs(d.shapeHeight));
  l.slurFlag = d.slurFlag;
  l.slurValue = d.slurValue;
  l.endPoint[0] = d.endPoint[0];
  l.endPoint[1] = ShapeByte(sign * std::abs(d.endPoint[1]));
  l.bowFlag = d.bowFlag;
}

// The four offsets are clamped to a signed byte, so 200 is stored as 127. Apex and curvature are
// cast without a clamp and must fit 16 bits.
void SetLiaisonCoule(Portee staff, int i, int startH, int startV, int apex, int curvature, int endH, int endV) {
  ParamEffet* r = ShapeRecord(staff, i, 256);
  if (!r) return;
  r->slur.startPoint[0] = ShapeByte(startH);
  r->slur.startPoint[1] = ShapeByte(startV);
  r->slur.shapeWidth = static_cast<int16_t>(apex);
  r->slur.shapeHeight = static_cast<int16_t>(curvature);
  r->slur.endPoint[0] = ShapeByte(endH);
  r->slur.endPoint[1] = ShapeByte(endV);
}

// Changes the start offsets only; SetLiaisonCouleEnd does the same for the other end, and the apex
// values stay as they are.
void SetLiaisonCouleStart(Portee staff, int i, int startH, int startV) {
  ParamEffet* r = ShapeRecord(staff, i, 259);
  if (!r) return;
  r->slur.startPoint[0] = ShapeByte(startH);
  r->slur.startPoint[1] = ShapeByte(startV);
}

void SetLiaisonCouleEnd(Portee staff, int i, int endH, int endV) {
  ParamEffet* r = ShapeRecord(staff, i, 260);
  if (!r) return;
  r->slur.endPoint[0] = ShapeByte(endH);
  r->slur.endPoint[1] = ShapeByte(endV);
}

void SetLiaisonCouleValue(Portee staff, int i, int value) {
  if (ParamEffet* r = ShapeRecord(staff, i, 257)) r->slur.slurValue = static_cast<uint16_t>(value);
}

void SetLiaisonCouleFlag(Portee staff, int i, int flag) {
  if (ParamEffet* r = ShapeRecord(staff, i, 257)) r->slur.slurFlag = static_cast<uint8_t>(flag);
}

// The times must meet exactly: a note at 0 lasting 40320 pairs with one of the same pitch at
// 40320, not at 40321. Negative pitches do not pair. The sum is 64 bits wide so a late, long note
// cannot overflow.
bool IsTiePair(Portee staff, int a, int b) {
  if (!IsStaffObjet(staff, a) || !IsStaffObjet(staff, b)) return false;
  const PorteeObjet& first = Objets(staff)[a];
  const PorteeObjet& second = Objets(staff)[b];
  if (first.pitch < 0 || second.pitch < 0 || first.pitch != second.pitch) return false;
  return static_cast<int64_t>(GetObjetTime(staff, a)) + first.duration == GetObjetTime(staff, b);
}

int FindLinkEndOnStaff(Portee staff, int i) {
  Portee partner = nullptr;
  const int32_t key = GetObjetLiaisonStartKey(staff, i, &partner, kSlurSlot);
  if (key <= 0) return -1;
  // Searches the start note's own staff whatever partner the key names, so a link that ends on
  // another staff is not followed there.
  return FindLinkedObjetEnd(staff, key, staff, kSlurSlot);
}

bool IsTieLink(Portee staff, int i, Portee endStaff, int j) {
  const ParamEffet* r = IsStaffObjet(staff, i) ? GetObjetParamEffet(staff, i) : nullptr;
  if (!r || r->slur.startKey <= 0 || r->slur.style != kLinkTypeTie || r->slur.styleExtra != 0) return false;
  // An end index of -1 is fine here, as IsTiePair rejects indices outside the staff.
  return endStaff == staff && IsTiePair(staff, i, j);
}

bool IsLinkTiedToNext(Portee staff, int i) {
  const ParamEffet* r = IsStaffObjet(staff, i) ? GetObjetParamEffet(staff, i) : nullptr;
  // Repeats the type and style test of IsTieLink to skip the search for the end on links that
  // cannot be ties. Keep the two conditions the same.
  if (!r || r->slur.startKey <= 0 || r->slur.style != kLinkTypeTie || r->slur.styleExtra != 0) return false;
  return IsTieLink(staff, i, staff, FindLinkEndOnStaff(staff, i));
}
