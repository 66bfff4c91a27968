/*
 * Saves the current port's colours, modes, font settings, patterns and pen location in a heap
 * block and writes them back later, so that theme drawing can change the port in between. A drawer
 * saves first, then normalises the port and draws, and restores last; ThemeDrawingScope ties that
 * order to a C++ scope. The remaining functions ask the current theme which renderer and which
 * text colour to use.
 */
#include "toolbox/appearance/theme_drawing_state.h"

#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/colors.h"

OSErr GetThemeDrawingState(ThemeDrawingState** state) {
  *state = reinterpret_cast<ThemeDrawingState*>(NewPtrClear(Size(sizeof(ThemeDrawingState))));
  if (!*state) return noErr;
  ThemeDrawingState& s = **state;
  // Without a port the block stays zeroed but is still returned, and must still be freed.
  if (GrafPtr port = GetPort()) {
    s.foreColor = port->rgbFgColor;
    s.backColor = port->rgbBkColor;
    s.penMode = port->pnMode;
    s.textMode = port->txMode;
    s.textFont = port->txFont;
    s.textFace = port->txFace;
    s.textSize = port->txSize;
    s.backPattern = port->bkPat;
    s.penPattern = port->pnPat;
    s.penPixPat = port->pnPixPat;
    s.backPixPat = port->bkPixPat;
    s.penLocation = port->pnLoc;
  }
  return noErr;
}

// The values go into whichever port is current now, so the port that was saved must be current
// again.
OSErr SetThemeDrawingState(ThemeDrawingState* state, uint8_t dispose) {
  if (!state) return noErr;
  if (GrafPtr port = GetPort()) {
    RGBForeColor(&state->foreColor);
    RGBBackColor(&state->backColor);
    PenMode(state->penMode);
    TextMode(state->textMode);
    TextFont(state->textFont);
    TextFace(uint8_t(state->textFace));
    TextSize(state->textSize);
    // Setting the patterns drops the pixel patterns: they go back after.
    BackPat(&state->backPattern);
    PenPat(&state->penPattern);
    port->pnPixPat = state->penPixPat;
    port->bkPixPat = state->backPixPat;
    MoveTo(state->penLocation.h, state->penLocation.v);
  }
  // The block is freed even when there is no port to restore.
  if (dispose) DisposePtr(state);
  return noErr;
}

namespace {

RGBColor ClassicRGB(int32_t blackOrWhite) {
  const uint16_t v = blackOrWhite == whiteColor ? 0xFFFF : 0;
  return RGBColor{v, v, v};
}

}  // namespace

void ThemeForeColor(int32_t blackOrWhite) {
  ForeColor(blackOrWhite);
  if (GrafPtr port = GetPort()) port->rgbFgColor = ClassicRGB(blackOrWhite);
}

void ThemeBackColor(int32_t blackOrWhite) {
  BackColor(blackOrWhite);
  if (GrafPtr port = GetPort()) port->rgbBkColor = ClassicRGB(blackOrWhite);
}

OSErr NormalizeThemeDrawingState() {
  if (!GetPort()) return noErr;
  ThemeBackColor(whiteColor);
  ThemeForeColor(blackColor);
  BackPat(&qdWhite);
  PenMode(patCopy);
  PenSize(1, 1);
  PenPat(&qdBlack);
  TextMode(srcOr);
  return noErr;
}

bool IsMacLookTheme() {
  int16_t value = 0;
  return GetThemeTval(kThemeDrawByHandValue, &value) && value != 0;
}

void SetThemeTextColor(int16_t state) {
  ThemeTextEffect effect{};
  Size size = sizeof effect;
  ThemeValues values = GetCurrentThemeValues();
  // The size and count checks keep the index inside the displays. A count of 3 picks displays[2],
  // the one on top.
  if (values &&
      GetCollectionItem(values, kThemeTextEffectTag, 0x7F00 + state, &size, &effect) == noErr &&
      size == Size(sizeof effect) && effect.count >= 1 && effect.count <= 5) {
    const RGBColor colour = effect.displays[effect.count - 1].color;
    RGBForeColor(&colour);
    return;
  }
  ThemeForeColor(blackColor);
}

ThemeDrawingScope::ThemeDrawingScope() {
  GetThemeDrawingState(&saved_);
  // Saving must come first, or the plain state would be what the destructor restores.
  NormalizeThemeDrawingState();
}

ThemeDrawingScope::~ThemeDrawingScope() { SetThemeDrawingState(saved_, true); }
