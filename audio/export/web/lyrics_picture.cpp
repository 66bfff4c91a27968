// The lyrics picture of a staff: its text laid out in a column 600 points
// wide, written as SVG, with one area and one time per sung syllable.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/export/web/web_areas.h"
#include "audio/playback/tempo_map.h"
#include "audio/voice/lyrics_text.h"
#include "engine/model/played_order.h"
#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/extended_textedit.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/svg.h"

namespace {

// Builds the lyric text of one staff, lays it out off screen, draws the lines as SVG and writes
// the picture's chunks. The same layout then serves a walk over the played ticks, which measures
// each new syllable in it. Times and areas are appended in pairs, so the two lists stay in step; a
// change that appends one must append the other.
constexpr int16_t kColumnWidth = 600;
constexpr int16_t kColumnDepth = 32000;
// A sixteenth of a quarter note (40320 / 16). A syllable that sounds wholly between two steps is
// not seen.
constexpr int32_t kWalkStep = 2520;      // ticks
constexpr int32_t kLongestQuiet = 40320;  // a quarter note: a longer silence gets a pause area

// The text laid out in the column, measured in a port of its own.
struct LyricsLayout {
  GWorldPtr port = nullptr;
  GrafPtr savedPort = nullptr;
  ExtendedTEHandle te = nullptr;
  int32_t height = 0;

  // Also runs after a LayOut that failed half way, hence the null tests. The text record goes
  // before the port it was made in, and the caller's port comes back last.
  ~LyricsLayout() {
    if (te) Extended_TEDispose(te);
    if (port) DisposeGWorld(port);
    SetPort(savedPort);
  }
};

// The first run's font serves the whole text, at size 12 when its own is 0 or less. On false,
// whatever was already made is left to the destructor of LyricsLayout.
bool LayOut(const LyricTextRecord& text, LyricsLayout* layout) {
  layout->savedPort = GetPort();
  layout->port = NewGWorld(1, 1, 32);
  if (!layout->port) return false;
  SetPort(layout->port);
  if (!text.runs.empty()) {
    TextFont(text.runs[0].font.font);
    TextSize(text.runs[0].font.size > 0 ? text.runs[0].font.size : 12);
    TextFace(text.runs[0].font.style);
  }
  const Rect column{0, 0, kColumnDepth, kColumnWidth};
  layout->te = Extended_TENew(&column, &column);
  if (!layout->te) return false;
  Extended_TESetText(text.text.data(), static_cast<int32_t>(text.text.size()), layout->te);
  Extended_TECalText(-1, -1, 0, layout->te, nullptr, nullptr);
  ExtendedTEPoint end{};
  Extended_TEGetPoint((*layout->te)->teLength, layout->te, &end);
  // The height comes from the point at the end of the text, held to 0..32000 whatever the layout
  // reports.
  layout->height = std::clamp<int32_t>(end.v, 0, kColumnDepth);
  return true;
}

int32_t LineTop(ExtendedTEHandle te, int32_t line) { return line * std::max<int32_t>((*te)->lineHeight, 0); }

// The bounding rectangle of the bytes from a to b.
Rect SelectionRect(ExtendedTEHandle te, int32_t a, int32_t b) {
  const int32_t first = Extended_TELineOfOffset(te, a);
  // The end b is exclusive, so its line is that of byte b - 1. The max keeps an empty selection on
  // the line of a.
  const int32_t last = Extended_TELineOfOffset(te, std::max(a, b - 1));
  ExtendedTEPoint start{}, end{};
  Extended_TEGetPoint(a, te, &start);
  Extended_TEGetPoint(b, te, &end);
  int32_t left = start.h, right = end.h;
  // A selection over several lines takes the full column, since start.h and end.h belong to
  // different lines.
  if (first != last) {
    left = 0;
    right = kColumnWidth;
  }
  const int32_t bottom = LineTop(te, last) + (*te)->lineHeight;
  // Rect holds 16-bit fields, so a coordinate beyond them is clamped instead of wrapping to the
  // other sign.
  auto s = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
  return Rect{s(LineTop(te, first)), s(left), s(bottom), s(std::max(left, right))};
}

// The SVG document of the laid-out text; none when it cannot be made.
Handle DrawLyricsSVG(const LyricTextRecord& text, const LyricsLayout& layout) {
  Handle svg = NewHandle(0);
  if (!svg) return nullptr;
  BeginSVGOutput(svg);
  gSVGState.quickDrawPen = false;
  gSVGState.opacity = 1.0f;
  const ExtendedTERecord* r = *layout.te;
  SVGFontFamily(text.runs.empty() ? 0 : text.runs[0].font.font);
  gSVGState.textSize = text.runs.empty() || text.runs[0].font.size <= 0 ? 12.0f : text.runs[0].font.size;
  gSVGState.textFace = text.runs.empty() ? 0 : text.runs[0].font.style;
  for (int32_t line = 0; line < r->nLines; ++line) {
    const int32_t start = r->lineStarts[line];
    const int32_t count = TrimLineBreaks(start, layout.te, r->lineStarts[line + 1] - start);
    // An empty line draws nothing but keeps its place, because the height below is computed from
    // the line number.
    if (count <= 0) continue;
    const std::string piece = text.text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
    gSVGState.textX = static_cast<float>(Extended_TELineLeft(layout.te, line));
    // SVG places text by its baseline, so the ascent is added to the top of the line.
    gSVGState.textY = static_cast<float>(LineTop(layout.te, line)) + r->fontAscent;
    SVGText(piece.c_str(), true, nullptr);
  }
  SVGPrintf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<svg xml:space=\"preserve\" xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"%ld\" height=\"%ld\" "
            "viewBox=\"0,0,%ld,%ld\">\n",
            long{kColumnWidth}, long{layout.height}, long{kColumnWidth}, long{layout.height});
  SVGPrependLineToDefs();
  WriteSVGFontDefs();
  // Empty output counts as failure. Otherwise the caller owns the handle and must dispose of it.
  if (GetHandleSize(svg) <= 0) {
    DisposeHandle(svg);
    return nullptr;
  }
  return svg;
}

// Without the cast, bytes from 128 up would be negative where char is signed, and would count as
// blank.
bool IsBlank(char c) { return static_cast<uint8_t>(c) <= 32; }

// One area and one time per sung syllable, a pause area before a syllable
// that follows a long silence, and the end.
void WalkSyllables(Partition score, Portee staff, int32_t staffIndex, const LyricTextRecord& text,
                   const LyricBarTable& bars, ExtendedTEHandle te) {
  // One past the end, so that the last tick is walked too: an end of 40320 gives the steps 0 to
  // 40320. An end of -1 gives no step.
  const int64_t played = static_cast<int64_t>(std::max(GetPlayedEndTime(score), -1)) + 1;
  const auto length = static_cast<int32_t>(text.text.size());
  int32_t last = -1, silence = -1;
  Rect syllable{0, 0, 0, 0};
  for (int64_t step = 0; step < played; step += kWalkStep) {
    const auto t = static_cast<int32_t>(step);
    int32_t n = 0;
    const int32_t offset = GetLyricSyllableAt(staff, t, &n, bars);
    if (offset < 0) {
      if (silence < 0) silence = t;
      continue;
    }
    // The same offset means that the syllable of an earlier step still sounds.
    if (offset == last || n == 0) continue;
    last = offset;
    int32_t a = offset, b = std::min(offset + n, length);
    while (a < b && IsBlank(text.text[static_cast<size_t>(a)])) ++a;
    while (b > a && IsBlank(text.text[static_cast<size_t>(b - 1)])) --b;
    if (a >= b) continue;
    // The right edge is measured at b. When b already lies on another line than a, one byte less
    // brings a one-line syllable back to its own line.
    if (Extended_TELineOfOffset(te, b) != Extended_TELineOfOffset(te, a)) --b;
    syllable = SelectionRect(te, a, b);
    // Silence from 40320 to 80640 is exactly a quarter and gets no pause; up to 83160 it does. The
    // pause area is an empty rectangle at the top left of the coming syllable.
    if (silence >= 0 && t - silence > kLongestQuiet) {
      AppendLyricTime(staffIndex, TicksToMilliseconds(score, silence, true));
      const Rect pause{syllable.top, syllable.left, syllable.top, syllable.left};
      AppendTabArea(0, &pause, 1.0f);
    }
    silence = -1;
    AppendLyricTime(staffIndex, TicksToMilliseconds(score, t, true));
    AppendTabArea(0, &syllable, 1.0f);
  }
  // Ending on a sounding syllable, the end is the end of the music.
  const auto musicEnd = static_cast<int32_t>(std::min<int64_t>(played, INT32_MAX));
  // A trailing silence puts the end where that silence began. This pair is appended even when
  // nothing was sung, with an area of zeros.
  AppendLyricTime(staffIndex, TicksToMilliseconds(score, silence >= 0 ? silence : musicEnd, true));
  const Rect end{syllable.top, syllable.right, syllable.bottom, syllable.right};
  AppendTabArea(0, &end, 1.0f);
}

}  // namespace

bool WriteLyricsPicture(void* context, TlvWebOptions*, int32_t staffIndex) {
  auto* document = static_cast<MusicDocument*>(context);
  if (!document || !document->currentScore) return false;
  Partition score = document->currentScore;
  if (staffIndex < 0 || staffIndex >= (*score)->porteeCount) return false;
  Portee staff = (*score)->portees[staffIndex];
  LyricBarTable bars;
  std::unique_ptr<LyricTextRecord> text = BuildStaffLyricsText(1, staff, false, false, &bars, 0, 0, 0);
  if (!text) return false;
  LyricsLayout layout;
  if (!LayOut(*text, &layout)) return false;
  InitTabAreas();
  bool ok = false;
  if (Handle svg = DrawLyricsSVG(*text, layout)) {
    ok = WritePairChunk("Range", 1, 1) && WriteFrameChunk(0, 0, kColumnWidth, layout.height) &&
         WriteHandleChunk("SvgFile", svg);
    DisposeHandle(svg);
  }
  // The walk runs even if a chunk failed; the result tells of the chunks alone. The layout must
  // live until here, as the walk measures in it.
  WalkSyllables(score, staff, staffIndex, *text, bars, layout.te);
  return ok;
}
