/*
 * Draws one text several times over, once for each entry of a theme effect. A caller looks the
 * effect up by element and state, then passes it to the drawing loop, which sets the colour, moves
 * and clips the rectangle and calls the procedure that fits the vector type. Apart from that, a
 * depth counter decides whether the font layer is told the theme's smoothing value, through a hook
 * installed during static initialisation.
 */
#include "toolbox/appearance/effect_text.h"

#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/fonts.h"

int16_t gThemeTextDepth = 0;

int16_t ThemeTextAntialias() {
  int16_t value = 0;
  if (gThemeTextDepth <= 0 || !GetThemeTval(kThemeFontAntialiasValue, &value)) return -1;
  return value ? 1 : 0;
}

// The font layer sits below the themes: it learns the theme's smoothing
// through its hook, set as soon as theme text can be drawn at all.
static const bool kThemeTextAntialiasInstalled = (ThemeTextAntialiasHook = ThemeTextAntialias, true);

namespace {

constexpr int16_t kFarEdge = 32000;
constexpr int16_t kFullDepth = 24;
constexpr int16_t kMaxDisplays = 5;

// Edges at 32000 or beyond, in either direction, come back unmoved. Others are added in 32 bits
// and pinned: 31990 moved by 2000 would be 33990 and gives 32767.
int16_t MoveEdge(int16_t edge, int16_t by) {
  if (edge <= -kFarEdge || edge >= kFarEdge) return edge;
  const int32_t v = int32_t(edge) + by;
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Relies on the vector types being consecutive, 1000 to 1005.
bool KnownVectorType(int16_t type) { return type >= kEffectTabTitle && type <= kEffectStaticText; }

// The forms differ in argument order: the button label takes userData before the depth, the others
// take it last. The default case serves types 1002 to 1004, as the caller has already turned away
// unknown ones. A null procedure is skipped.
void CallProc(int16_t type, const EffectTextProc& proc, const Rect* r) {
  switch (type) {
    case kEffectTabTitle:
      if (proc.tabTitle) proc.tabTitle(r, proc.argument1, proc.argument2, kFullDepth, true, proc.userData);
      break;
    case kEffectButtonLabel:
      if (proc.buttonLabel) proc.buttonLabel(r, proc.argument1, proc.argument2, proc.userData, kFullDepth, true);
      break;
    case kEffectStaticText:
      if (proc.staticText) proc.staticText(r, int16_t(proc.argument1), kFullDepth, true, proc.userData);
      break;
    default:
      if (proc.title) proc.title(r, kFullDepth, true, proc.userData);
      break;
  }
}

}  // namespace

Rect OffsetEffectRect(const Rect* r, Point offset) {
  Rect moved = *r;
  if (offset.h == 0 && offset.v == 0) return moved;
  moved.left = MoveEdge(moved.left, offset.h);
  moved.right = MoveEdge(moved.right, offset.h);
  moved.top = MoveEdge(moved.top, offset.v);
  moved.bottom = MoveEdge(moved.bottom, offset.v);
  return moved;
}

bool GetThemeTextEffect(int32_t element, int16_t state, ThemeTextEffect* effect) {
  ThemeValues values = GetCurrentThemeValues();
  if (!values || !effect) return false;
  Size size = sizeof *effect;
  // Element 1002 in state 1 has the key 1002 * 256 + 1 = 256513, so states must stay below 256 or
  // they run into the next element's keys. An item of another size is refused.
  return GetCollectionItem(values, kThemeTextEffectTag, element * 256 + state, &size, effect) == noErr &&
         size == Size(sizeof *effect) && effect->count >= 1 && effect->count <= kMaxDisplays;
}

void VemoDrawEffectText(const ThemeTextEffect* effect, int16_t vectorType, const EffectTextProc* proc,
                        const Rect* r) {
  if (!KnownVectorType(vectorType)) {
    AlertPrintf("VemoDrawEffectText : type de vecteur inconnu");
    return;
  }
  GrafPtr port = GetPort();
  if (!effect || !proc || !r || !port || !port->clipRgn) return;
  RgnHandle saved = NewRgn();
  RgnHandle clip = NewRgn();
  if (!saved || !clip) {
    DisposeRgn(saved);
    DisposeRgn(clip);
    return;
  }
  CopyRgn(port->clipRgn, saved);
  // Pinned here as well, because the effect may not have come through GetThemeTextEffect and the
  // count indexes displays.
  const int16_t count = effect->count < 0 ? 0 : effect->count > kMaxDisplays ? kMaxDisplays : effect->count;
  for (int16_t i = 0; i < count; ++i) {
    const ThemeTextDisplay& display = effect->displays[i];
    RGBForeColor(&display.color);
    const Rect moved = OffsetEffectRect(r, display.offset);
    RectRgn(clip, &moved);
    // Intersected with the saved clip, not the previous display's, so one offset rectangle never
    // narrows the next.
    SectRgn(saved, clip, clip);
    SetClip(clip);
    CallProc(vectorType, *proc, &moved);
  }
  // Only the clip is put back; the fore colour stays that of the last display.
  SetClip(saved);
  DisposeRgn(clip);
  DisposeRgn(saved);
}
