// How large a dynamics record is drawn: its music-font glyphs measured at
// the staff's music size, or its text in its own font.
#include <algorithm>
#include <cstring>

#include "engine/model/dynamics_records.h"
#include "engine/model/time_model.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int kNominalMusicSize = 72;
constexpr int kOctaveLineGap = 16;  // points at 72 dpi between the figure and its line

int MusicSizeOf(Portee staff) { return staff && (*staff)->musicSize > 0 ? (*staff)->musicSize : kNominalMusicSize; }

// The widths of the packed codes, high byte first; the current port's font
// and an open picture are left as they were.
int MeasureGlyphs(Portee staff, const uint8_t* codes, int count) {
  TextState saved;
  SaveTextState(&saved);
  TextFont(static_cast<int16_t>(kMusicFontId));
  TextSize(static_cast<int16_t>(MusicSizeOf(staff)));
  TextFace(0);
  int width = 0;
  for (int i = 0; i < count; ++i) width += CharWidth(codes[i]);
  RestoreTextState(&saved);
  return width;
}

int OctaveLineGap() {
  int gap = static_cast<int>(kOctaveLineGap * (gDrawingZoom > 0 ? gDrawingZoom : 72) / 72.0f + 0.5f);
  return std::max(gap, 1);
}

}  // namespace

int GetDynamicGlyphWidth(Portee staff, int32_t kind) {
  if (kind == kDynamicCrescendo || kind == kDynamicDiminuendo) return 0;
  if (kind == 16) {
    const uint8_t codes[] = {122, 102, 83};
    return MeasureGlyphs(staff, codes, 3);
  }
  if (kind == 20 || kind == 21) {
    const uint8_t codes[] = {193, 176};
    return MeasureGlyphs(staff, codes, 2) + OctaveLineGap();
  }
  int32_t packed = GetDynamicGlyphs(kind);
  if (packed < 0) return 0;
  uint8_t codes[3];
  int count = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    uint8_t code = static_cast<uint8_t>(packed >> shift);
    if (code || count) codes[count++] = code;
  }
  int width = MeasureGlyphs(staff, codes, count);
  if (kind == 18 || kind == 19) width += OctaveLineGap();
  return width;
}

void ComputeDynamicExtent(Portee staff, const DynamicRecord* record, int16_t extent[4]) {
  extent[0] = extent[1] = 0;
  if (record->kind == kDynamicCrescendo || record->kind == kDynamicDiminuendo) {
    extent[2] = 12;
    extent[3] = 50;
    return;
  }
  if (record->kind == kDynamicTempoMark) {
    TextState saved;
    SaveTextState(&saved);
    TextFont(record->font.font);
    TextSize(record->font.size);
    TextFace(record->font.style);
    size_t length = strnlen(record->text, sizeof record->text);
    FontInfo info{};
    FetchFontInfo(record->font.font, record->font.size, &info);
    extent[2] = static_cast<int16_t>(info.ascent + info.descent);
    extent[3] = TextWidth(record->text, 0, static_cast<int32_t>(length), false);
    RestoreTextState(&saved);
    return;
  }
  float s = MusicSizeOf(staff) / static_cast<float>(kNominalMusicSize);
  extent[2] = static_cast<int16_t>(20 * s + 0.5f);
  extent[3] = static_cast<int16_t>(GetDynamicGlyphWidth(staff, record->kind) + static_cast<int>(12 * s + 0.5f));
}
