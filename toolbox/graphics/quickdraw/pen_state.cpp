// Setters and getters of the current port's pen, patterns, classic colours
// and text settings. Each setter records its opcode before changing the
// field, so that a picture replays the same state changes.
#include <cstring>

#include "toolbox/graphics/quickdraw/quickdraw_internal.h"

using namespace qd;

namespace {

// Changes, reads and saves the drawing state of the current port. PenNormal, SetPenState and
// RestoreTextState are built on the single setters and so are recorded like them, while
// SaveDrawState and RestoreDrawState copy fields directly and leave no trace in a picture. Each
// save must be paired with its restore while the same port is current, because the saved state
// does not hold the port it came from.
void RecordPenAlphaComment(uint8_t alpha) {
  uint8_t data[5];
  int16_t kind = 5480, length = 1;
  std::memcpy(data, &kind, 2);
  std::memcpy(data + 2, &length, 2);
  data[4] = alpha;
  Record(0xA1, data, sizeof data);
}

}  // namespace

void TextFont(int16_t font) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  // Replaced before recording, so that the picture and the port hold the same number.
  if (font == 1) font = 3;
  if (PortRecords(port)) {
    char name[256] = {0};
    if (gGraphicsServices.LookUpFontName(font, name) && name[0]) {
      size_t length = strnlen(name, 255);
      uint8_t data[2 + 2 + 1 + 255];
      // The length word counts what follows it: 2 bytes of font number, 1 count byte and the name.
      // A name of 6 characters gives 9, and 11 bytes are recorded in total.
      int16_t dataLength = int16_t(length + 3);
      std::memcpy(data, &dataLength, 2);
      std::memcpy(data + 2, &font, 2);
      data[4] = uint8_t(length);
      std::memcpy(data + 5, name, length);
      Record(0x2C, data, int32_t(5 + length));
    }
    Record(0x03, &font, 2);
  }
  port->txFont = font;
  // A negative answer is stored as 1.
  int16_t textFont = gGraphicsServices.FontTextFontByte(font);
  port->txTextFont = textFont < 0 ? 1 : uint8_t(textFont);
}

void TextSize(int16_t size) {
  if (!gCurrentPort) return;
  Record(0x0D, &size, 2);
  gCurrentPort->txSize = size;
}

void TextFace(uint8_t face) {
  if (!gCurrentPort) return;
  Record(0x04, &face, 1);
  gCurrentPort->txFace = face;
}

void TextMode(int16_t mode) {
  if (!gCurrentPort) return;
  Record(0x05, &mode, 2);
  gCurrentPort->txMode = mode;
}

void SpaceExtra(int32_t extra) {
  if (!gCurrentPort) return;
  Record(0x06, &extra, 4);
  gCurrentPort->spExtra = extra;
}

void SetTextHorizontalScale(float factor) {
  if (gCurrentPort && PortRecords(gCurrentPort)) {
    // Two points, numerator then denominator, vertical first: a factor of 1.5 is recorded as 1000,
    // 1500 over 1000, 1000.
    Point ratio[2] = {{1000, int16_t(int32_t(factor * 1000.0f))}, {1000, 1000}};
    Record(0x10, ratio, sizeof ratio);
  }
  // Zero stands for unscaled text, as in the global's initial value. It is set even without a
  // current port.
  TextHorizontalScale = factor == 1.0f ? 0.0f : factor;
}

void PenSize(int16_t width, int16_t height) {
  if (!gCurrentPort) return;
  Point size = {height, width};
  Record(0x07, &size, sizeof size);
  gCurrentPort->pnSize = size;
}

void PenMode(int16_t mode) {
  if (!gCurrentPort) return;
  Record(0x08, &mode, 2);
  gCurrentPort->pnMode = mode;
}

void PenPat(const Pattern* pat) {
  if (!gCurrentPort || !pat) return;
  Record(0x09, pat, 8);
  gCurrentPort->pnPat = *pat;
  // Drawing prefers a pixel pattern to pnPat, so the old one has to go for the new pattern to
  // show. The handle is dropped, not disposed.
  gCurrentPort->pnPixPat = nullptr;
}

void BackPat(const Pattern* pat) {
  if (!gCurrentPort || !pat) return;
  Record(0x02, pat, 8);
  gCurrentPort->bkPat = *pat;
  gCurrentPort->bkPixPat = nullptr;
}

void ForeColor(int32_t color) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  Record(0x0E, &color, 4);
  port->fgColor = color;
  int32_t index;
  RGBColor rgb;
  // When no entry is found, the index and RGB colour keep their old values although fgColor has
  // changed. Both are set because 8-bit ports draw with the index and 24-bit ports with the RGB
  // colour.
  if (gGraphicsServices.ClassicColorEntry(color, port->device == 255, &index, &rgb)) {
    port->fgIndex = index;
    port->rgbFgColor = rgb;
  }
}

void BackColor(int32_t color) {
  GrafPtr port = gCurrentPort;
  if (!port) return;
  Record(0x0F, &color, 4);
  port->bkColor = color;
  int32_t index;
  RGBColor rgb;
  if (gGraphicsServices.ClassicColorEntry(color, port->device == 255, &index, &rgb)) {
    port->bkIndex = index;
    port->rgbBkColor = rgb;
  }
}

void SetPenAlpha(GrafPtr port, uint8_t alpha) {
  if (!port) return;
  // While the current port records, the alpha goes into the picture alone and pnAlpha stays as it
  // was.
  if (port == gCurrentPort && PortRecords(port)) {
    RecordPenAlphaComment(alpha);
    return;
  }
  port->pnAlpha = alpha;
}

void PenNormal() {
  if (!gCurrentPort) return;
  PenSize(1, 1);
  PenMode(patCopy);
  PenPat(&qdBlack);
  SetPenAlpha(gCurrentPort, 255);
}

void HidePen() {
  // A counter, not a flag: after two calls from 0 it is -2, and two ShowPen calls are needed
  // before the pen draws again.
  if (gCurrentPort) --gCurrentPort->pnVis;
}

void ShowPen() {
  if (gCurrentPort) ++gCurrentPort->pnVis;
}

void MoveTo(int16_t h, int16_t v) {
  if (!gCurrentPort) return;
  Record(0x0AFE);
  gPolyPenMoved = true;
  gCurrentPort->pnLoc = Point{v, h};
}

void Move(int16_t dh, int16_t dv) {
  if (!gCurrentPort) return;
  Record(0x0AFE);
  gPolyPenMoved = true;
  gCurrentPort->pnLoc.h = Clamp16(int32_t(gCurrentPort->pnLoc.h) + dh);
  gCurrentPort->pnLoc.v = Clamp16(int32_t(gCurrentPort->pnLoc.v) + dv);
}

void GetPenState(PenState* state) {
  if (!state) return;
  GrafPtr port = gCurrentPort;
  if (!port) {
    std::memset(state, 0, sizeof *state);
    return;
  }
  state->pnLoc = port->pnLoc;
  state->pnSize = port->pnSize;
  state->pnMode = port->pnMode;
  state->pnPat = port->pnPat;
}

void SetPenState(const PenState* state) {
  if (!state || !gCurrentPort) return;
  MoveTo(state->pnLoc.h, state->pnLoc.v);
  PenSize(state->pnSize.h, state->pnSize.v);
  PenMode(state->pnMode);
  // PenPat also clears the pixel pattern, so an unchanged pattern is not set again.
  if (std::memcmp(&state->pnPat, &gCurrentPort->pnPat, sizeof(Pattern)) != 0) PenPat(&state->pnPat);
}

void SaveDrawState(DrawState* state) {
  if (!state) return;
  std::memset(state, 0, sizeof *state);
  GrafPtr port = gCurrentPort;
  if (!port) return;
  GetPenState(&state->pen);
  state->fgIndex = port->fgIndex;
  state->bkIndex = port->bkIndex;
  state->fgColor = port->fgColor;
  state->bkColor = port->bkColor;
  state->rgbFgColor = port->rgbFgColor;
  state->rgbBkColor = port->rgbBkColor;
  state->pnPixPat = port->pnPixPat;
  state->bkPixPat = port->bkPixPat;
}

void RestoreDrawState(const DrawState* state) {
  GrafPtr port = gCurrentPort;
  if (!state || !port) return;
  // Fields are written directly because PenPat and BackPat would clear the pixel patterns.
  // Visibility, alpha and fillPat are not part of the state.
  port->pnLoc = state->pen.pnLoc;
  port->pnSize = state->pen.pnSize;
  port->pnMode = state->pen.pnMode;
  port->pnPat = state->pen.pnPat;
  port->fgIndex = state->fgIndex;
  port->bkIndex = state->bkIndex;
  port->fgColor = state->fgColor;
  port->bkColor = state->bkColor;
  port->rgbFgColor = state->rgbFgColor;
  port->rgbBkColor = state->rgbBkColor;
  port->pnPixPat = state->pnPixPat;
  port->bkPixPat = state->bkPixPat;
}

void SaveTextState(TextState* state) {
  if (!state) return;
  std::memset(state, 0, sizeof *state);
  GrafPtr port = gCurrentPort;
  if (port) {
    state->font = port->txFont;
    state->size = port->txSize;
    state->face = port->txFace;
    state->mode = port->txMode;
    state->spExtra = port->spExtra;
    state->picSave = port->picSave;
    // Detaches the picture until RestoreTextState puts it back.
    port->picSave = nullptr;
    return;
  }
  state->font = -1;
  state->size = -1;
  GrafPtr temp = reinterpret_cast<GrafPtr>(NewPtrGuarded(Size(sizeof(GrafPort))));
  if (!temp) return;
  std::memset(temp, 0, sizeof(GrafPort));
  // OpenPort makes the temporary port current, so text calls have a port to work on.
  OpenPort(temp);
  state->tempPort = temp;
}

void RestoreTextState(TextState* state) {
  if (!state) return;
  if (state->tempPort) {
    // ClosePort also clears gCurrentPort if the temporary port is still current, which brings back
    // the state without a port.
    ClosePort(state->tempPort);
    DisposePtr(state->tempPort);
    state->tempPort = nullptr;
    return;
  }
  GrafPtr port = gCurrentPort;
  if (!port) return;
  // Set through TextFont because txTextFont is derived from the font and was not saved.
  TextFont(state->font);
  TextSize(state->size);
  TextFace(state->face);
  TextMode(state->mode);
  SpaceExtra(state->spExtra);
  // Put back last, so that the setters above do not write into this picture.
  port->picSave = state->picSave;
}
