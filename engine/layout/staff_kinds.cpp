// The kind handler tables: which routine every kind puts in which slot, the
// layout metrics of slot 1 and the object box of slot 13.
#include "engine/layout/staff_kinds.h"

#include "engine/layout/page_layout.h"

#include <cstdio>
#include <cstring>

#include "engine/layout/bar_layout.h"
#include "engine/layout/chord_grid.h"
#include "engine/layout/graphic_objects.h"
#include "engine/layout/link_chains.h"
#include "engine/layout/drawing_scale.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/page_layout.h"
#include "engine/layout/page_view.h"
#include "engine/layout/plainchant_staff.h"
#include "engine/layout/staff_geometry.h"
#include "engine/layout/staff_heights.h"
#include "engine/layout/staff_kind_slots.h"
#include "engine/layout/staff_positions.h"
#include "engine/layout/stems_and_offsets.h"
#include "engine/model/object_positions.h"
#include "engine/model/score_model.h"
#include "toolbox/core/log.h"

void DrawNothing(Portee) {}
void IgnoreCallback(Portee) {}
uint8_t ReturnFalse(Portee) { return 0; }

// lineSpaces counts the gaps between lines, not the lines: the normal and percussion kinds pass 4
// for a five-line staff.
void SetKindFields(Portee staff, int32_t kind, uint8_t pitched, int16_t lineSpaces) {
  (*staff)->kind = kind;
  (*staff)->pitched = pitched;
  (*staff)->metrics.lineSpaceCount = lineSpaces;
}

namespace {

constexpr int32_t kLyricsKind = 3;
constexpr int16_t kLabelWidth = 59;
// Ordered from long to short, so a rest below one threshold is below all the earlier ones too, and
// each one passed adds a step to its box in GetObjetBox.
constexpr int32_t kRestThresholds[] = {20160, 10080, 5040, 2520};


// The slot set that the normal and percussion kinds share. Slots not named here keep what they
// held, so a staff that changes kind is not cleared first.
void InstallNormalSlots(Portee staff) {
  PorteeKindHandlers& h = (*staff)->handlers;
  h.layoutProc = LayoutPorteeMetrics;
  h.drawLinesProc = DrawNothing;
  h.drawMesureStartProc = DrawNothing;
  h.objetYProc = GetObjetY;
  h.objetY2Proc = GetObjetY2;
  h.stepToPitchProc = StepToPitch;
  h.pointToPitchProc = PointToPitch;
  h.queryProc = DrawNothing;
  h.drawObjetsProc = DrawNothing;
  h.objetBoxProc = GetObjetBox;
}

// The score is tested before it is followed, so a staff outside any score answers false instead of
// reading through null.
bool HasDocument(Portee staff) {
  Partition score = (*staff)->score;
  return score && (*score)->document;
}

}  // namespace

// The table starts zeroed, so an entry without an assignment here reaches the score model empty
// rather than undefined.
void InstallLayoutServices() {
  PorteeLayoutServices services{};
  services.installKind = InstallPorteeKindHandlers;
  services.updateSizes = UpdatePorteeSizes;
  // Adapts the one-argument service to the longer layout call: the whole base table, barTables[0],
  // from bar 0 over barTableCount at the score's horizontal resolution, and then the vertical
  // placing of the staves. It captures nothing, so it can stand where a plain function pointer is
  // wanted.
  services.layoutMesures = [](Partition score) {
    LayoutMesures(score, nullptr, (*score)->barTables[0], 0, (*score)->barTableCount, (*score)->hResolution, -1);
    LayoutPorteesVertically(score);
  };
  services.objetXOffset = GetObjetXOffset;
  services.layoutPages = LayoutDocumentViews;
  services.freePages = FreePageLayout;
  services.preserveGraphics = PreserveGraphicObjects;
  services.restoreGraphics = RestoreGraphicObjects;
  services.deleteGraphicsInRange = DeleteGraphicObjectsInRange;
  services.sortGraphics = SortGraphicObjects;
  services.deleteGraphicByKey = DeleteGraphicObjectByKey;
  services.deleteObjetGraphics = DeleteObjetGraphics;
  services.deleteChordGridLines = DeleteChordGridLines;
  services.freeChordGrid = FreeChordGrid;
  services.lastUsedGridLine = GetLastUsedGridLine;
  services.sortLinkChain = SortLinkChain;
  services.computeChainLevels = ComputeChainLevels;
  services.collectLyricSlots = CollectBarSlotsForLyrics;
  SetPorteeLayoutServices(services);
}

// True says that kind has an installer and that it ran, not that the staff changed: a tablature
// staff that still has no family table after EnsureFamilyHandlers is left as it was. A null staff
// answers false.
bool InstallPorteeKindHandlers(int32_t kind, Portee staff) {
  if (!staff) return false;
  switch (kind) {
    case kPorteeNormal:
      InstallNormalPorteeKind(staff);
      return true;
    case kPorteePercussion:
      InstallPercussionPorteeKind(staff);
      return true;
    case kPorteeGrid:
      InstallPorteeKind2(staff);
      return true;
    case kLyricsKind:
      InstallPorteeKind3(staff);
      return true;
    case kPorteeTablature:
      // A new tablature staff gets its fretted table first.
      if (!GetPorteeFamilyHandlers(staff)) EnsureFamilyHandlers(staff);
      InstallTablaturePorteeKind(staff);
      return true;
    case kPorteeVoice:
      InstallPorteeKind9(staff);
      return true;
    case kPorteeAudioTrack:
      InstallFlxStaff(staff);
      return true;
    default:
      return false;
  }
}

void InstallNormalPorteeKind(Portee staff) {
  InstallNormalSlots(staff);
  SetKindFields(staff, kPorteeNormal, 1, 4);
}

// The shared slots go in first because they fill stepToPitchProc, which this kind then empties;
// the other order would bring the handler back. Callers must test that slot before they call it on
// a percussion staff.
void InstallPercussionPorteeKind(Portee staff) {
  InstallNormalSlots(staff);
  (*staff)->handlers.stepToPitchProc = nullptr;
  SetKindFields(staff, kPorteePercussion, 0, 4);
}

void LayoutPorteeMetrics(Portee staff) {
  if (!staff) return;
  // The port lives until the function returns, so the metrics and the text size below are all
  // worked out while it exists.
  MeasuringPort measuring;
  ComputePorteeGlyphMetrics(staff);
  int32_t size = (*staff)->musicSize;
  // The global takes the size already scaled by the resolution, while SetScaledTextSize is handed
  // the unscaled one; the two arguments are not interchangeable.
  gScaledTextSize = ScaleByResolution(size);
  SetScaledTextSize(size);
  (*staff)->metrics.labelWidth = ToDevice(kLabelWidth);
}

// Takes x from the object's time and y from the staff's own objetY2Proc, then chooses the shape by
// pitch: two-bar repeat, note, one-bar repeat or rest. A null staff or an index out of range
// returns 0 with the box zeroed.
uint8_t GetObjetBox(Portee staff, int32_t i, int32_t box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (!staff || i < 0 || i >= (*staff)->objectCount) return 0;
  bool document = HasDocument(staff);
  // A missing document is reported, but the box is still worked out: current stays null below, and
  // the branches that need a view are passed over.
  if (!document) ReportAlert("GetDialogPortee");
  Partition score = (*staff)->score;
  const PorteeMetrics& m = (*staff)->metrics;
  int32_t w = m.headWidthBase;
  float s = m.lineSpacingLayout;
  // A copy, so whatever the position handler writes into the object does not reach the staff.
  PorteeObjet object = Objets(staff)[i];
  int32_t x = score ? GetObjetX(staff, i) : 0;
  // A shifted head lies on the other side of its stem. With x = 100 and w = 10, a stem down gives
  // 90 and a stem up 110.
  if ((object.flags & kHeadShifted) || (object.flags2 & 0x01)) x += (object.flags & kStemDown) ? -w : w;
  uint8_t scratch;
  int32_t start = GetObjetTime(staff, i);
  int32_t y = static_cast<int16_t>((*staff)->handlers.objetY2Proc(staff, start, 0, &object, &scratch));
  int32_t left = x, right = x + w, top, bottom;
  Partition current = document ? (*score)->document->currentScore : nullptr;
  // This sign is centred on the start of the next bar, so the object's own x is dropped: with that
  // bar at 500 and w = 10 the box runs from 490 to 510. Without a current score it takes the note
  // branch below.
  if (object.pitch == kTwoBarRepeatPitch && current) {
    int32_t end = ViewXToLayoutX(current, GetMesureX(current, GetMesureAtTime(score, start) + 1));
    left = end - w;
    right = end + w;
    top = TruncToInt32(y - 2 * s);
    bottom = y;
  } else if (object.pitch >= 0 || object.pitch == kTwoBarRepeatPitch) {
    // A third of a spacing and a small margin each way: y = 100 and s = 7 give 96 and 104 after
    // truncation.
    top = TruncToInt32((y - 1) - s * 0.33333334f);
    bottom = TruncToInt32((y + 2) + s * 0.33333334f);
  } else if (object.pitch == kOneBarRepeatPitch) {
    right = x + 2 * w;
    top = TruncToInt32(y - 2 * s);
    bottom = y;
  } else {
    int32_t u = ToDevice(1);
    top = static_cast<int16_t>(TruncToInt32(y - s - u));
    bottom = static_cast<int16_t>(TruncToInt32(s + y + u));
    // Shorter rests carry more flags above and spread wider.
    for (int32_t threshold : kRestThresholds) {
      // A duration of 2520 is below three of the four thresholds, not below 2520 itself, so the
      // top rises by three spacings. The right edge grows by 3 * (w / 3), which is 9 for w = 10
      // because the division is whole.
      if (object.duration >= threshold) continue;
      top = static_cast<int16_t>(TruncToInt32(top - s));
      right += w / 3;
    }
  }
  // Two different extents mean a stretched object. Its right edge is then measured from the bar's
  // x in the view, converted to layout units, and replaces the one set above; this must therefore
  // follow the shape branches.
  if (ObjetExtent(object, 0) != ObjetExtent(object, 1) && current) {
    int bar = GetMesureAtTime(score, start);
    right = ViewXToLayoutX(current, GetMesureX(current, bar) + ObjetExtent(object, 1)) + w;
  }
  if (!document) ReportAlert("GetDialogPortee");
  box[0] = left;
  box[1] = right;
  box[2] = top;
  box[3] = bottom;
  return 1;
}

// The sign is used only for a plain 4/4 or 2/2 with symbol set; 3/4 with symbol still gives "3"
// over "4". A numerator or denominator of 0 or less leaves its text empty.
bool FormatTimeSignature(const TimeSignatureText& signature, char upper[16], char lower[16]) {
  upper[0] = 0;
  lower[0] = 0;
  if (signature.denominator > 0) std::snprintf(lower, 16, "%hd", signature.denominator);
  if (signature.symbol && signature.addedNumerator == 0 && signature.numerator == signature.denominator &&
      (signature.numerator == 4 || signature.numerator == 2)) {
    std::snprintf(upper, 16, "%s", signature.numerator == 4 ? "c" : "C");
    // The denominator was written before the sign was decided on, so it is taken back here.
    lower[0] = 0;
    return true;
  }
  if (signature.numerator > 0) std::snprintf(upper, 16, "%hd", signature.numerator);
  if (signature.addedNumerator > 0) {
    size_t used = std::strlen(upper);
    // Appended after the first number, so 3 and 2 give "3+2". The longest case, "32767+32767", has
    // 11 characters and fits the 16 bytes.
    std::snprintf(upper + used, 16 - used, "+%hd", signature.addedNumerator);
  }
  return false;
}
