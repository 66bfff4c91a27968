// The staff kinds that are not five-line note staves: the single-line step
// staff (2), whose objects fill grid steps on one line; the lyrics staff
// (3), which holds no notes; the tablature staff (7), placed by its
// instrument family; and the audio-track staff (10).
#include <algorithm>
#include <cstring>

#include "engine/layout/drawing_scale.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/layout_units.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/staff_heights.h"
#include "engine/layout/staff_kind_slots.h"
#include "engine/layout/staff_kinds.h"
#include "engine/layout/staff_positions.h"
#include "engine/model/score_model.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int16_t kUnscaledLabelWidth = 59;
constexpr int32_t kTrackRate = 44100;
constexpr int16_t kTrackLabelSize = 9;

int32_t ReturnZero(Portee, int32_t, int32_t, PorteeObjet*, uint8_t*) { return 0; }

// The slots every one of these kinds writes alike.
void InstallCommonSlots(Portee staff) {
  PorteeKindHandlers& h = (*staff)->handlers;
  h.drawLinesProc = DrawNothing;
  h.stepToPitchProc = nullptr;
  h.queryProc = DrawNothing;
  h.drawObjetsProc = DrawNothing;
  h.spare10Proc = IgnoreCallback;
  h.spare11Proc = nullptr;
  h.spare12Proc = ReturnFalse;
}

// ---- Kind 2 ----

int32_t Kind2Y(Portee staff, int32_t, int32_t, PorteeObjet*, uint8_t* display) {
  if (display) *display = 2;
  const PorteeMetrics& m = (*staff)->metrics;
  return TruncToInt32(static_cast<float>(m.top + m.bottomLine.device) - m.lineSpacing);
}

int32_t Kind2Y2(Portee staff, int32_t, int32_t, PorteeObjet*, uint8_t* display) {
  if (display) *display = 2;
  const PorteeMetrics& m = (*staff)->metrics;
  return TruncToInt32(static_cast<float>(m.topLayout + m.bottomLine.layout) - m.lineSpacingLayout);
}

int32_t Kind2Pitch(Portee, int32_t, int32_t, uint8_t code, PorteeObjet* object, uint8_t) {
  if (!object) return 0;
  object->pitch = code == kRestCode ? kRestPitch : 0;
  ObjetDisplayByte(*object) = 2;
  return object->pitch;
}

// The grid steps per beat group at a bar: the change record's count when
// one in force gives it (never on a percussion staff), else the staff's.
int32_t StepCountAt(Portee staff, int bar) {
  if ((*staff)->kind != kPorteePercussion) {
    int k = FindPorteeChange(staff, bar);
    if (k >= 0 && PorteeChanges(staff)[k].stepCount != 0) return PorteeChanges(staff)[k].stepCount;
  }
  return (*staff)->stepCount;
}

// A step count of 0 read from a file counts as one step.
int32_t StepLength(int32_t barLength, int32_t steps, int32_t grouping) {
  int64_t d = int64_t{std::max(steps, 1)} * std::max(grouping, 1);
  return static_cast<int32_t>(barLength / d);
}

uint8_t Kind2Box(Portee staff, int32_t i, int32_t box[4]) {
  if (!staff || i < 0 || i >= (*staff)->objectCount) return 0;
  const PorteeObjet object = Objets(staff)[i];
  if (object.pitch < 0) return 0;
  Partition score = (*staff)->score;
  if (!score) return 0;
  const int32_t t = GetObjetTime(staff, i);
  const int bar = GetMesureAtTime(score, t);
  const int32_t step =
      StepLength(GetMesureLength(score, bar), StepCountAt(staff, bar), GetMesureBeatGrouping(score, bar));
  PorteeObjet probe{};
  uint8_t display = 0;
  const float y = static_cast<float>((*staff)->handlers.objetY2Proc(staff, 0, i, &probe, &display));
  const float s = (*staff)->metrics.lineSpacingLayout;
  box[0] = TimeToX(score, t) + 1;
  box[1] = TimeToX(score, t + step - 4);
  box[2] = TruncToInt32(y - s);
  box[3] = TruncToInt32(y + s);
  return 1;
}

// The name after its format marker (byte 1 ... byte 2).
const char* PlainName(const char* name) {
  if (name[0] != 1) return name;
  const char* end = std::strchr(name, 2);
  return end ? end + 1 : name + std::strlen(name);
}

void LayoutKind2(Portee staff) {
  MeasuringPort measuring;
  ComputePorteeGlyphMetrics(staff);
  int16_t w = 0;
  if (const PorteeHeader* header = GetPorteeHeader(staff)) {
    TextFont(header->nameFont.font);
    TextSize(header->nameFont.size);
    TextFace(header->nameFont.style);
    const char* name = PlainName((*staff)->name);
    w = TextWidth(name, 0, static_cast<int32_t>(strnlen(name, sizeof((*staff)->name))), false);
  }
  (*staff)->metrics.labelWidth = w + 4 == 0 ? 0 : ToDevice(w + 4);
}

// ---- Kinds 3 and 10 ----

void LayoutWithFixedLabel(Portee staff) {
  LayoutPorteeMetrics(staff);
  (*staff)->metrics.labelWidth = kUnscaledLabelWidth;
}

void LayoutKind10(Portee staff) {
  LayoutWithFixedLabel(staff);
  if ((*staff)->track.stream != 0) gPlaybackServices.EnsureStreamFileOpen((*staff)->track.stream);
}

int32_t NoPitchHandler(Portee, int32_t, int32_t, uint8_t, PorteeObjet*, uint8_t) { return NoPitch(); }

}  // namespace

int32_t NoPitch() { return -2; }

int32_t GetBeatLength(Portee staff, int32_t tick) {
  Partition score = staff ? (*staff)->score : nullptr;
  if (!score) return 0;
  const int bar = GetMesureAtTime(score, tick);
  const int32_t length = GetMesureLength(score, bar);
  UpdatePartition(score, kUpdateTimes);
  const int grouping = (*score)->barTables[0] ? GetMesureBeatGrouping(score, bar) : 1;
  return StepLength(length, StepCountAt(staff, bar), grouping);
}

void InstallPorteeKind2(Portee staff) {
  InstallCommonSlots(staff);
  PorteeKindHandlers& h = (*staff)->handlers;
  h.layoutProc = LayoutKind2;
  h.drawMesureStartProc = nullptr;
  h.objetYProc = Kind2Y;
  h.objetY2Proc = Kind2Y2;
  h.pointToPitchProc = Kind2Pitch;
  h.objetBoxProc = Kind2Box;
  SetKindFields(staff, kPorteeGrid, 0, 1);
}

void InstallPorteeKind3(Portee staff) {
  InstallCommonSlots(staff);
  PorteeKindHandlers& h = (*staff)->handlers;
  h.layoutProc = LayoutWithFixedLabel;
  h.drawMesureStartProc = nullptr;
  h.objetYProc = ReturnZero;
  h.objetY2Proc = ReturnZero;
  h.pointToPitchProc = NoPitchHandler;
  SetKindFields(staff, kPorteeLyrics, 0, 1);
  PorteeRecord& p = **staff;
  p.instrument = -1;
  p.verseCount = 1;
  p.lyricLines = 1;
  p.lyricsByte2 = 1;
  p.metrics.lowerLyricLine = 1;
  EnsurePorteeVoiceParams(staff);
  LayoutLyricLines(staff, false);
  for (uint8_t& display : (*staff)->displaySwitches) display = 1;
  // A lyrics staff holds no notes.
  ClearPorteeObjets(staff);
}

void InstallTablaturePorteeKind(Portee staff) {
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  if (!family || !family->handlers) return;
  InstallCommonSlots(staff);
  PorteeKindHandlers& h = (*staff)->handlers;
  h.layoutProc = LayoutPorteeMetrics;
  h.drawMesureStartProc = DrawNothing;
  h.objetYProc = family->handlers->objetY;
  h.objetY2Proc = family->handlers->objetY2;
  h.pointToPitchProc = PointToPitch;
  // The family's box too, as installing a family read from a file gives:
  // the boxes must not change when the score is saved and opened again.
  h.objetBoxProc = family->handlers->objetBox ? family->handlers->objetBox : GetObjetBox;
  SetKindFields(staff, kPorteeTablature, 1, 3);
}

void InstallFlxStaff(Portee staff) {
  InstallCommonSlots(staff);
  PorteeKindHandlers& h = (*staff)->handlers;
  h.layoutProc = LayoutKind10;
  h.drawLinesProc = IgnoreCallback;
  h.objetYProc = ReturnZero;
  h.objetY2Proc = ReturnZero;
  h.pointToPitchProc = NoPitchHandler;
  SetKindFields(staff, kPorteeAudioTrack, 0, 1);
  (*staff)->instrument = -2;
  // Recorded tracks keep at least the quality rate, whatever the output's.
  const int32_t rate = std::max<int32_t>(static_cast<int32_t>(gPlaybackServices.DigitalOutputRate() >> 16), kTrackRate);
  const int16_t bits = gPlaybackServices.DigitalOutputBits();
  gPlaybackServices.ChangeDigitalTrackFormat(staff, rate, bits);
  (*staff)->volume = 127;
  (*staff)->pan = 64;
  AudioTrackFields& track = (*staff)->track;
  track.rate = rate;
  track.bits = bits;
  track.stream = gPlaybackServices.NewAudioStream("FlxStaff", staff, rate, bits);
  track.display[0] = 1;
  track.display[1] = 1;
  track.display[2] = 0;
  track.labelFont = GetThemeTextFont();
  track.labelSize = kTrackLabelSize;
  track.value = -1;
  track.staffSwitch = 0;
}
