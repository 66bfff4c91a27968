// Staff heights and the other vertical quantities of a staff, with the
// room the lines of an instrument family (tablature strings) take.
#include "engine/layout/staff_heights.h"

#include <algorithm>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/layout_units.h"
#include "engine/model/score_model.h"

namespace {

// Nominal heights, converted with ToDevice or ToLayout where another unit is needed.
constexpr int16_t kLyricsHeight = 24;
constexpr int16_t kAudioTrackHeight = 64;
constexpr int16_t kTempoStaffHeight = 32;
constexpr int16_t kTextGap = 4;

PorteeMetrics& M(Portee staff) { return (*staff)->metrics; }
Partition ScoreOf(Portee staff) { return (*staff)->score; }

// The score needs a new page layout.
void MarkForPages(Portee staff) { RequestUpdate(ScoreOf(staff), kUpdatePages); }

int16_t Truncate(float v) { return To16(TruncToInt32(v)); }

int16_t ClampPoints(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, INT16_MAX)); }

// The zoom of the score's resolution and scale: 72 without a score, 1 for 0.
int32_t ScoreZoom(Portee staff) {
  Partition score = ScoreOf(staff);
  // The product is clamped first because converting a float outside the int range is undefined. A
  // resolution of 144 at scale 0.5 gives 72.
  int32_t z = score ? static_cast<int32_t>(std::clamp((*score)->hResolution * (*score)->scale, -1e9f, 1e9f)) : 72;
  return z == 0 ? 1 : z;
}

// The nominal value is the source and the other two are derived from it, so they agree after
// rounding. ToDevice is given no score, which is why some callers set gDrawingZoom around this
// call.
void StoreFromNominal(Portee staff, PorteeLength* q, int16_t nominal) {
  q->nominal = nominal;
  q->layout = ToLayout(ScoreOf(staff), nominal);
  q->device = ToDevice(nominal);
}

int32_t LayoutAtLeastOne(Partition score, int32_t points) {
  int32_t r = ToLayout(score, points);
  return r < 1 ? 1 : r;
}

FamilyRecord* Family(Portee staff) { return GetPorteeFamilyHandlers(staff); }

// The device height of the family's lines (and half a spacing); 0 without
// a family or a set that answers it.
int16_t FamilyLinesHeight(Portee staff, const FamilyRecord* f, int32_t half) {
  return f && f->handlers && f->handlers->linesHeight ? f->handlers->linesHeight(staff, half) : 0;
}

// The nominal bottom of the family's lines: the area offset and the lines.
int16_t FamilyNeededHeight(Portee staff, const FamilyRecord* f) {
  // The lines come in device units and go back to nominal before the sum: an offset of 40 and
  // lines worth 48 need 88. The caller has to make sure there is a family.
  int16_t lines = FamilyLinesHeight(staff, f, 1);
  return To16(f->areaOffset + (lines == 0 ? 0 : UnscaleByResolution(lines)));
}

}  // namespace

// Answers in device units. Each active lyric line adds four line heights, except on a tablature
// staff, whose height is its family's lines alone. A default staff with spacing 8, no lyrics and
// no family gets 12 * 8 = 96.
int16_t ComputePorteeBaseHeight(Portee staff) {
  const PorteeMetrics& m = M(staff);
  int32_t t = 0;
  if (m.lowerLyricLine) t += 4 * ToDevice(m.lowerLineHeight);
  if (m.upperLyricLine) t += 4 * ToDevice(m.upperLineHeight);
  float text = To16(t);
  float s = m.lineSpacing;
  switch ((*staff)->kind) {
    case kPorteeGrid:
      return Truncate(text + 2 * s + ToDevice(2));
    case 3:
      return Truncate(ToDevice(kLyricsHeight) + text);
    case kPorteeAudioTrack:
      return Truncate(ToDevice(kAudioTrackHeight) + text);
    case kPorteeTablature:
      return FamilyLinesHeight(staff, Family(staff), 1);
    case kPorteeVoice:
      return Truncate(text + 8 * s + FamilyLinesHeight(staff, Family(staff), 1));
    default:
      return Truncate(text + 12 * s + FamilyLinesHeight(staff, Family(staff), 1));
  }
}

// Answers in layout units, unlike ComputePorteeBaseHeight, and so uses the layout spacing.
int32_t GetPorteeTopMargin(Portee staff) {
  Partition score = ScoreOf(staff);
  float s = M(staff).lineSpacingLayout;
  switch ((*staff)->kind) {
    case kPorteeGrid:
      return Truncate(2 * s + LayoutAtLeastOne(score, 2));
    case 3:
      return LayoutAtLeastOne(score, kLyricsHeight);
    case kPorteeAudioTrack:
      return LayoutAtLeastOne(score, kAudioTrackHeight);
    case kPorteeVoice:
      return Truncate(5 * s);
    case kPorteeTablature: {
      int16_t lines = FamilyLinesHeight(staff, Family(staff), 1);
      // The family answers in device units, so the value passes through nominal to reach layout
      // units.
      return lines == 0 ? 0 : ToLayout(score, UnscaleByResolution(lines));
    }
    default:
      return Truncate(6 * s);
  }
}

// Each step builds on the one before: the height gives the bottom line, that gives the family's
// area and the text lines, and the last call raises the height if these need more room.
void UpdatePorteeSizes(Portee staff) {
  if (!staff) return;
  const PorteeMetrics& m = M(staff);
  SetPorteeHeightFromDevice(staff, ComputePorteeBaseHeight(staff));
  float s = m.lineSpacing;
  int32_t a;
  switch ((*staff)->kind) {
    case kPorteeGrid:
      a = Truncate(2 * s);
      break;
    case 3:
    case kPorteeAudioTrack:
      a = 16;
      break;
    case kPorteeTempo:
      a = 0;
      break;
    case kPorteeVoice:
      a = Truncate(8 * s);
      break;
    default:
      a = Truncate(10 * s - ToDevice(11));
  }
  // Setting the height may have raised it above the base height; half of that surplus goes above
  // the staff. With a 69, base 96 and height 120 the bottom line lands at 69 + 12 = 81.
  SetPorteeBottomLineFromDevice(staff, a + (m.height.device - ComputePorteeBaseHeight(staff)) / 2);
  if ((*staff)->kind == kPorteeTablature)
    SetPorteeLinesFromDevice(staff, To16(m.bottomLine.device + ToDevice(16)));
  else if (const FamilyRecord* f = Family(staff))
    SetPorteeLinesFromDevice(staff, TruncToInt32(m.height.device + f->spacingDevice));
  UpdatePorteeTop(staff);
  UpdatePorteeBottom(staff);
  UpdatePorteeHeight(staff);
}

void UpdatePorteeTop(Portee staff) {
  if (!staff) return;
  const FamilyRecord* f = Family(staff);
  if ((*staff)->kind == kPorteeTablature && f) {
    SetPorteeUpperTextFromDevice(staff, To16(FamilyLinesHeight(staff, f, 1) + f->areaOffsetDevice));
    return;
  }
  int16_t m = ToDevice(kTextGap);
  // Six spaces above the bottom line, less the gap: 81 - 48 - 4 = 29. When there is not that much
  // room, the gap alone is used.
  int16_t c = Truncate(M(staff).bottomLine.device - 6 * M(staff).lineSpacing - m);
  if (c < 0) c = m;
  SetPorteeUpperTextFromDevice(staff, c);
}

void UpdatePorteeBottom(Portee staff) {
  if (!staff) return;
  int32_t kind = (*staff)->kind;
  const FamilyRecord* f = Family(staff);
  // Tested before the family, so these kinds get 0 even when they have one; SetImportedStaffHeight
  // takes 0 as no text line.
  if (kind == 3 || kind == kPorteeAudioTrack)
    SetPorteeBottomFromDevice(staff, 0);
  else if (f)
    SetPorteeBottomFromDevice(
        staff, Truncate(FamilyLinesHeight(staff, f, 1) + f->areaOffsetDevice + 3 * M(staff).lineSpacing));
  else
    SetPorteeBottomFromDevice(staff, Truncate(M(staff).bottomLine.device + 2 * M(staff).lineSpacing));
}

// Works in nominal units so that UpdatePorteeHeight can compare the result with height.nominal.
// The kind gives a minimum, and lyric lines and bar numbers can only raise it.
int16_t ComputePorteeNeededHeight(Portee staff) {
  const PorteeMetrics& m = M(staff);
  int16_t n;
  switch ((*staff)->kind) {
    case kPorteeGrid:
      n = To16(m.bottomLine.nominal + 2);
      break;
    case 3:
      n = kLyricsHeight;
      break;
    case kPorteeTempo:
      n = kTempoStaffHeight;
      break;
    case kPorteeAudioTrack:
      n = 2;
      break;
    case kPorteeTablature:
      n = Family(staff) ? FamilyNeededHeight(staff, Family(staff)) : 0;
      break;
    default:
      n = To16(m.bottomLine.nominal + 4);
      if (Family(staff)) n = std::max(n, FamilyNeededHeight(staff, Family(staff)));
  }
  if (m.lowerLyricLine) n = std::max(n, To16(m.lowerText.nominal + m.lowerLineHeight));
  if (m.upperLyricLine) n = std::max(n, To16(m.upperLineCount * m.upperLineHeight + m.upperText.nominal));
  if (m.barNumberMode != 0) n = std::max(n, To16(m.barNumberOffset + m.barNumberSize));
  return n;
}

bool UpdatePorteeHeight(Portee staff) {
  if (!staff) return false;
  const FamilyRecord* f = Family(staff);
  // Runs before the need is measured, as that asks the same handler set for the height of its
  // lines.
  if (f && f->handlers && f->handlers->metrics) f->handlers->metrics(staff);
  int16_t n = ComputePorteeNeededHeight(staff);
  PorteeLength& h = M(staff).height;
  // The height only ever grows here: 60 with a need of 88 becomes 88 and answers true, while 100
  // stays and answers false. The layout value follows when ComputePorteeGlyphMetrics next runs.
  if (h.nominal >= n) return false;
  h.nominal = n;
  h.device = ToDevice(n);
  return true;
}

// A true result means that the staff needed more than the height asked for, and got it.
bool SetPorteeHeightFromDevice(Portee staff, int32_t d) {
  if (!staff) return false;
  StoreFromNominal(staff, &M(staff).height, ToNominal(d));
  MarkForPages(staff);
  return UpdatePorteeHeight(staff);
}

void SetImportedStaffHeight(Portee staff, int32_t band, int32_t lines) {
  if (!staff) return;
  PorteeMetrics& m = M(staff);
  StoreFromNominal(staff, &m.height, ClampPoints(band));
  const int16_t bottom = ClampPoints(lines);
  // Taken before the bottom line is overwritten. The text lines move by the same amount: a bottom
  // line going from 50 to 62 takes an upper text at 20 to 32.
  const int32_t moved = bottom - m.bottomLine.nominal;
  StoreFromNominal(staff, &m.bottomLine, bottom);
  // A kind without a text line (0) keeps none.
  for (PorteeLength* q : {&m.upperText, &m.lowerText})
    if (q->nominal != 0) StoreFromNominal(staff, q, ClampPoints(q->nominal + moved));
  MarkForPages(staff);
  UpdatePorteeHeight(staff);
}

int16_t PorteeLinesHeight(Portee staff) {
  if (!staff) return 0;
  // Nominal height of the staff lines: 4 spaces at size 24 with a factor of 18 give 4 * 24 * 18 /
  // 72 = 24.
  return ClampPoints(RoundToInt32(M(staff).lineSpaceCount * (*staff)->musicSize * LineSpaceFactor(staff) / 72.0f));
}

int16_t GetPorteeSpaceAbove(Portee staff) {
  return staff ? To16(M(staff).bottomLine.nominal - PorteeLinesHeight(staff)) : 0;
}

int16_t GetPorteeSpaceBelow(Portee staff) {
  return staff ? To16(M(staff).height.nominal - M(staff).bottomLine.nominal) : 0;
}

// The reverse of GetPorteeSpaceAbove: the space above plus the lines gives the bottom line. A
// negative height, or zero for both values, leaves the staff as it is.
void RestoreStoredPorteeHeights(Portee staff, int16_t height, int16_t spaceAbove) {
  if (!staff || height < 0 || (height == 0 && spaceAbove == 0)) return;
  SetImportedStaffHeight(staff, height, spaceAbove + PorteeLinesHeight(staff));
}

void SetPorteeBottomLineFromDevice(Portee staff, int32_t d) {
  if (!staff) return;
  StoreFromNominal(staff, &M(staff).bottomLine, ToNominal(std::max(d, 0)));
  MarkForPages(staff);
}

void SetPorteeLinesFromDevice(Portee staff, int32_t d) {
  FamilyRecord* f = staff ? Family(staff) : nullptr;
  if (!f) return;
  // Device and layout offsets come from the rounded nominal value, not from d, so all three stay
  // in step.
  f->areaOffset = ToNominal(std::max(d, 0));
  f->areaOffsetDevice = ToDevice(f->areaOffset);
  f->areaOffsetLayout = ToLayout(ScoreOf(staff), f->areaOffset);
  MarkForPages(staff);
}

void SetPorteeUpperTextFromDevice(Portee staff, int32_t d) {
  if (!staff) return;
  // gDrawingZoom is shared by all drawing, so it is put back at the end. The height update has to
  // come before that, since its device value belongs to the score's zoom too.
  int32_t saved = gDrawingZoom;
  gDrawingZoom = ScoreZoom(staff);
  StoreFromNominal(staff, &M(staff).upperText, ToNominal(std::max(d, 0)));
  MarkForPages(staff);
  // The text line above is measured again by the staff's lyric lines.
  if (M(staff).upperLyricLine) M(staff).upperLineCount = 1;
  UpdatePorteeHeight(staff);
  gDrawingZoom = saved == 0 ? 1 : saved;
}

void SetPorteeTextOffsetFromDevice(Portee staff, int32_t d) {
  if (!staff) return;
  int32_t saved = gDrawingZoom;
  gDrawingZoom = ScoreZoom(staff);
  // Only the nominal offset is kept, so there is nothing else to derive and the height is not
  // checked.
  M(staff).textOffset = ToNominal(std::max(d, 0));
  MarkForPages(staff);
  gDrawingZoom = saved == 0 ? 1 : saved;
}

void SetPorteeBottomFromDevice(Portee staff, int32_t d) {
  if (!staff) return;
  float z = static_cast<float>(ScoreZoom(staff));
  d = std::max(d, 0);
  PorteeLength& q = M(staff).lowerText;
  int32_t nominal = 0;
  // A distance that is not 0 must not round to 0, which would mean no text line. At zoom 300, d 1
  // gives 0.24 and is stored as 1, whose device value is 4; at zoom 144, d 30 gives 15 and comes
  // back as 30.
  if (d != 0) {
    nominal = RoundToInt32(static_cast<float>(d) * 72.0f / z);
    if (nominal == 0) nominal = 1;
  }
  q.nominal = To16(nominal);
  int32_t device = 0;
  if (q.nominal != 0) {
    device = RoundToInt32(z * static_cast<float>(q.nominal) / 72.0f);
    if (device == 0) device = 1;
  }
  q.device = To16(device);
  q.layout = ToLayout(ScoreOf(staff), q.nominal);
  MarkForPages(staff);
  if (gDrawingZoom == 0) gDrawingZoom = 1;
}

void ComputePorteeGlyphMetrics(Portee staff) {
  if (!staff) return;
  Partition score = ScoreOf(staff);
  PorteeMetrics& m = M(staff);
  // The sizes at the score's resolution.
  float dpi = score ? (*score)->hResolution : 72.0f;
  // 5184 is 72 * 72: one 72 as in PorteeLinesHeight, the other to go from points to the score's
  // resolution. Size 24, factor 18 and 144 dpi give 12.
  m.lineSpacingLayout = static_cast<float>((*staff)->musicSize) * LineSpaceFactor(staff) * dpi / 5184.0f;
  // Derived afresh from the nominal values, which also brings back a layout height that
  // LayoutPorteesVertically set to 0 for a hidden staff.
  for (PorteeLength* q : {&m.height, &m.bottomLine, &m.upperText, &m.lowerText}) q->layout = ToLayout(score, q->nominal);
  SetPorteeFontMetrics(staff);
  // Brings the head width from the drawing zoom to the score's resolution: 20 at zoom 144 is 10 at
  // 72 dpi. It follows SetPorteeFontMetrics so that it uses the current font's width.
  m.headWidthBase = gDrawingZoom > 0 ? To16(RoundToInt32(m.headWidth * dpi / static_cast<float>(gDrawingZoom)))
                                     : m.headWidth;
  for (PorteeLength* q : {&m.height, &m.bottomLine, &m.upperText})
    q->device = To16(ScaleByResolution(q->nominal));
  if (FamilyRecord* f = Family(staff)) {
    // The family's offsets are refreshed before its metrics handler runs, so the handler finds
    // them at the current scale.
    f->areaOffsetLayout = ToLayout(score, f->areaOffset);
    f->areaOffsetDevice = To16(ScaleByResolution(f->areaOffset));
    if (f->handlers && f->handlers->metrics) f->handlers->metrics(staff);
  }
  m.lowerText.device = To16(ScaleByResolution(m.lowerText.nominal));
}
