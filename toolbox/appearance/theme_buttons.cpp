// Drawing theme buttons: the erased background, the body (a box of the
// button's type, or a check or radio mark), the label with the theme's
// text effect, and the focus ring; and the rectangles callers place labels
// and arrows with.
#include "toolbox/appearance/theme_buttons.h"

#include <algorithm>
#include <cstring>

#include "toolbox/appearance/effect_text.h"
#include "toolbox/appearance/mac_look_renderer.h"
#include "toolbox/appearance/theme_boxes.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/appearance/theme_images.h"
#include "toolbox/appearance/theme_text_boxes.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"

// The hook starts null, and DrawPushButtonLabel draws nothing until one is installed.
ButtonLabelHooks gButtonLabelHooks = {nullptr};

namespace {

// Extra margins ('trct').
constexpr int32_t kPopupArrowMargin = 1, kPushButtonCaptionMargin = 2, kPopupButtonCaptionMargin = 3;
// Mark images ('tico' element * 256 + state).
constexpr int32_t kCheckBoxOff = 0x21, kCheckBoxOn = 0x22, kRadioOff = 0x24, kRadioOn = 0x25, kPopupArrow = 0x26;
// This is kCheckBoxOn * 256 + 1, the checked box in its active state. Radio marks are measured
// from it too, so both kinds share one size.
constexpr int32_t kCheckMarkSizeImage = 0x2201;
constexpr int16_t kDefaultMarkSide = 12, kSmallestMark = 2, kDefaultArrowWidth = 11, kMarkSpacing = 4;
constexpr int16_t kPushCaptionMargin = 4;
// Built-in pictures of the layer's resources.
constexpr int16_t kCheckOffPicture = -9015, kCheckOnPicture = -9016, kRadioOffPicture = -9017,
                  kRadioOnPicture = -9018, kPopupArrowPicture = -9009;
constexpr RGBColor kCream = {0xECEC, 0xE9E9, 0xD8D8};
constexpr int16_t kFarEdge = 32000;

enum class Body { Push, Bevel, CheckBox, Radio, Popup, LabelOnly, Unsupported };

// One row ties a button kind to its body, its size corrections and the element whose text effect
// colours the label. Small and mini kinds borrow the label element of the full-size kind.
struct KindLook {
  int32_t kind;
  Body body;
  int16_t inset;        // push buttons drawn on the rectangle inset by this
  int16_t markLoss;     // marks this much smaller
  int32_t labelElement; // -1: the kind itself
};
// A kind without a row here falls back to Body::Unsupported in LookOf, so a new kind needs a row
// before it gets a body.
constexpr KindLook kKindLooks[] = {
    {0, Body::Push, 0, 0, 0},         {26, Body::Push, 2, 0, 0},        {27, Body::Push, 4, 0, 0},
    {1, Body::CheckBox, 0, 0, 1},     {13, Body::CheckBox, 0, 2, 1},    {19, Body::CheckBox, 0, 4, 1},
    {2, Body::Radio, 0, 0, 2},        {14, Body::Radio, 0, 2, 2},       {20, Body::Radio, 0, 4, 2},
    {3, Body::Bevel, 0, 0, -1},       {8, Body::Bevel, 0, 0, -1},       {9, Body::Bevel, 0, 0, -1},
    {5, Body::Popup, 0, 0, -1},       {17, Body::Popup, 0, 0, -1},      {18, Body::Popup, 0, 0, -1},
    {10, Body::LabelOnly, 0, 0, -1},  {11, Body::LabelOnly, 0, 0, 0},   {12, Body::LabelOnly, 0, 0, 0},
    {15, Body::LabelOnly, 0, 0, -1},  {16, Body::LabelOnly, 0, 0, -1},  {25, Body::LabelOnly, 0, 0, -1},
};

KindLook LookOf(int32_t kind) {
  for (const KindLook& look : kKindLooks)
    if (look.kind == kind) return look;
  // The fallback keeps labelElement at -1, so a label is still drawn with the kind's own number as
  // the text element.
  return KindLook{kind, Body::Unsupported, 0, 0, -1};
}

// Callers add in 32 bits and clamp last, so a rectangle near the 16-bit limits sticks at the limit
// instead of wrapping to the other side.
int16_t Clamp16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The margin is written only when the theme has the item and its size is exactly that of a Rect.
// On false the caller's preset value stands, so callers fill in a default first.
bool ExtraMargin(int32_t id, Rect* margin) {
  ThemeValues values = GetCurrentThemeValues();
  Size size = sizeof *margin;
  Rect given{};
  if (!values || GetCollectionItem(values, kThemeExtraMarginTag, id, &size, &given) != noErr ||
      size != Size(sizeof given))
    return false;
  *margin = given;
  return true;
}

// Positive margins push the edges outwards and negative ones pull them in.
void Grow(Rect* r, const Rect& m) {
  *r = Rect{Clamp16(int32_t(r->top) - m.top), Clamp16(int32_t(r->left) - m.left), Clamp16(int32_t(r->bottom) + m.bottom),
            Clamp16(int32_t(r->right) + m.right)};
}

Rect Inset(const Rect& r, int16_t by) {
  return Rect{Clamp16(int32_t(r.top) + by), Clamp16(int32_t(r.left) + by), Clamp16(int32_t(r.bottom) - by),
              Clamp16(int32_t(r.right) - by)};
}

// The mask is optional: without one nothing is shaded. Callers use mask element * 256 at level 0
// before the image and the next id at level 255 after it.
void ShadeThrough(int32_t maskId, const Rect& r, uint8_t level) {
  ThemeImage mask;
  if (GetThemeMask(maskId, &mask)) FillThroughMask(&mask, &r, level);
}

void ReportUnsupported() {
  // The flag lasts as long as the process, so a button that is redrawn often raises the alert
  // once.
  static bool reported = false;
  if (!reported) AlertPrintf("VemoDrawThemeButton : type non supporte");
  reported = true;
}

// The two shading passes enclose the box: pass 0 has to come before it and pass 1 after it, as the
// focus ring does too.
void DrawBoxBody(const Rect& r, int16_t boxType, const ThemeButtonDrawInfo& info) {
  DrawThemeShading(&r, boxType, 0);
  DrawThemeBox(false, true, &r, false, boxType, int16_t(info.state), uint16_t(info.adornment));
  DrawThemeShading(&r, boxType, 1);
}

void DrawMark(const Rect& r, int32_t kind, const ThemeButtonDrawInfo& info, bool radio) {
  int16_t markState = int16_t(info.state);
  // Only an active mark can take the under-mouse state 4; inactive and pressed marks keep their
  // own state.
  if (markState == 1 && (info.adornment & kThemeAdornmentUnderMouse)) markState = 4;
  int16_t height = 0, width = 0;
  GetCheckMarkSize(&height, &width, kind);
  // The mark is centred vertically and kept at the left edge. With top 10, bottom 30 and height 12
  // it starts at 10 + (20 - 12) / 2 = 14.
  const int16_t top = Clamp16(int32_t(r.top) + (int32_t(r.bottom) - r.top - height) / 2);
  const Rect mark{top, r.left, Clamp16(int32_t(top) + height), Clamp16(int32_t(r.left) + width)};
  // Erasing comes before normalising, so it uses the background the port holds at this point;
  // after the next call it would be plain white.
  EraseRect(&mark);
  NormalizeThemeDrawingState();
  ThemeForeColor(blackColor);
  ThemeBackColor(whiteColor);
  if (radio && info.state == 0) return;
  const bool on = info.value == 1;
  const int32_t element = radio ? (on ? kRadioOn : kRadioOff) : (on ? kCheckBoxOn : kCheckBoxOff);
  ThemeImage image;
  // The image id joins element and state: a checked box under the mouse is 0x22 * 256 + 4 =
  // 0x2204.
  if (GetThemeImage(kThemeWidgetTag, element * 256 + markState, &image)) {
    ShadeThrough(element * 256, mark, 0);
    DrawThemeImage(&image, &mark);
    ShadeThrough(element * 256 + 1, mark, 255);
    return;
  }
  // Only check boxes can get here inactive, as radio buttons returned earlier. Without a theme
  // image they get no mark.
  if (info.state == 0) return;
  PlayBuiltInPicture(radio ? (on ? kRadioOnPicture : kRadioOffPicture) : (on ? kCheckOnPicture : kCheckOffPicture),
                     mark);
  // The built-in pictures differ only by on and off, so a frame shows the pressed state.
  if (info.state == 2) {
    ThemeForeColor(blackColor);
    FrameRect(&mark);
  }
}

// The effect text's label form carries the kind; the draw info and the
// caller's procedure travel with the user data.
struct LabelCall {
  ThemeButtonLabelProc label;
  const ThemeButtonDrawInfo* info;
  void* userData;
};

// Unpacks the LabelCall and forwards to the caller's procedure with the original draw info, not
// the text state that DrawLabel derived from it.
void EffectLabel(const Rect* r, int32_t kind, int32_t, void* userData, int16_t depth, uint8_t colorDevice) {
  const LabelCall* call = static_cast<const LabelCall*>(userData);
  call->label(r, kind, call->info, call->userData, depth, colorDevice);
}

// The content rectangle is a copy, so nudging it for a pressed button does not move the focus ring
// that the caller draws afterwards.
void DrawLabel(Rect content, int32_t kind, const KindLook& look, const ThemeButtonDrawInfo& info,
               ThemeButtonLabelProc label, void* userData) {
  // The depth must go up and down in pairs, so a return added between here and the decrement would
  // leave it raised.
  ++gThemeTextDepth;
  int16_t textState = int16_t(info.state);
  // Under-mouse wins over default: state 1 with adornment 0x41 gives text state 4, not 5.
  if (textState == 1 && (info.adornment & kThemeAdornmentUnderMouse)) textState = 4;
  else if (textState == 1 && (info.adornment & kThemeAdornmentDefault)) textState = 5;
  const int32_t element = look.labelElement < 0 ? kind : look.labelElement;
  ThemeTextEffect effect;
  if (GetThemeTextEffect(element, textState, &effect)) {
    // The record lives on this stack frame, so its address is good only until VemoDrawEffectText
    // returns.
    const LabelCall call{label, &info, userData};
    EffectTextProc proc;
    proc.buttonLabel = EffectLabel;
    proc.argument1 = kind;
    proc.userData = const_cast<LabelCall*>(&call);
    VemoDrawEffectText(&effect, kEffectButtonLabel, &proc, &content);
  } else {
    if (info.state == 0) RGBForeColor(&kCream);
    else ThemeForeColor(blackColor);
    // Only kind 0 moves its label when pressed; the inset kinds 26 and 27 do not.
    if (kind == kThemePushButton && info.state == 2) NudgeButtonLabel(&content);
    label(&content, kind, &info, userData, 24, true);
  }
  --gThemeTextDepth;
}

}  // namespace

OSErr DrawThemeButton(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info,
                      const ThemeButtonDrawInfo* previous, ThemeEraseProc erase, ThemeButtonLabelProc label,
                      void* userData) {
  // The renderer is chosen anew on each call, so a change of theme takes effect at the next
  // drawing.
  if (IsMacLookTheme()) VemoMacDrawThemeButton(r, kind, info, previous, erase, label, userData);
  else VemoDrawThemeButton(r, kind, info, previous, erase, label, userData);
  return noErr;
}

// Draws from back to front: background, body, label, focus ring. The port's state is saved before
// the first step and restored after the last, since the steps change colours and modes freely.
void VemoDrawThemeButton(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, const ThemeButtonDrawInfo*,
                         ThemeEraseProc erase, ThemeButtonLabelProc label, void* userData) {
  if (!r || !info || !GetPort()) return;
  ThemeDrawingState* saved = nullptr;
  // When memory is short saved stays null; the button is still drawn, but the final restore then
  // does nothing.
  GetThemeDrawingState(&saved);
  const KindLook look = LookOf(kind);
  // The default-button margin belongs to the background whenever the
  // button is not inactive.
  ThemeButtonDrawInfo withMargins = *info;
  // Both adornments are set whatever info says, so the erased area does not shrink when a button
  // loses its default ring or its focus.
  withMargins.adornment = kThemeAdornmentDefault | kThemeAdornmentFocus;
  Rect background = *r;
  GetThemeButtonBackgroundBounds(r, int16_t(kind), &withMargins, &background);
  if (erase) erase(&background, 24, true, nullptr);
  Rect content = *r;
  GetThemeButtonContentBounds(r, kind, info, &content);
  switch (look.body) {
    // Kind 27 on a rectangle of 0, 0, 20, 60 draws its box on 4, 4, 16, 56. The label rectangle is
    // worked out from the full rectangle.
    case Body::Push: DrawBoxBody(Inset(*r, look.inset), kThemeBoxPushButton, *info); break;
    case Body::Bevel: DrawBoxBody(*r, kThemeBoxBevelButton, *info); break;
    case Body::CheckBox: DrawMark(*r, kind, *info, false); break;
    case Body::Radio: DrawMark(*r, kind, *info, true); break;
    case Body::Popup: {
      DrawBoxBody(background, kThemeBoxPopupButton, *info);
      Rect arrow;
      GetPopupArrowRect(r, info, &arrow);
      DrawPopupArrow(&arrow, int16_t(info->state));
      break;
    }
    case Body::LabelOnly: break;
    // The background is already erased here, and the label and focus ring still follow.
    case Body::Unsupported: ReportUnsupported(); break;
  }
  if (label) DrawLabel(content, kind, look, *info, label, userData);
  // The ring follows the content rectangle, not the whole button, and comes after the label so
  // that it lies on top.
  if (info->adornment & kThemeAdornmentFocus) {
    DrawThemeShading(&content, kThemeBoxFocus, 0);
    DrawThemeBox(false, false, &content, false, kThemeBoxFocus, 0, 0);
    DrawThemeShading(&content, kThemeBoxFocus, 1);
  }
  SetThemeDrawingState(saved, true);
}

OSErr GetThemeButtonContentBounds(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, Rect* content) {
  if (!r || !content) return paramErr;
  if (IsMacLookTheme()) return GetMacButtonContentBounds(r, kind, info, content);
  *content = *r;
  const Body body = LookOf(kind).body;
  if (body == Body::Push) {
    Rect margin{kPushCaptionMargin, kPushCaptionMargin, kPushCaptionMargin, kPushCaptionMargin};
    ExtraMargin(kPushButtonCaptionMargin, &margin);
    Grow(content, margin);
  } else if (body == Body::CheckBox || body == Body::Radio) {
    int16_t height = 0, width = 0;
    GetCheckMarkSize(&height, &width, kind);
    // A 12-pixel mark with left edge 10 puts the label at 10 + 12 + 4 = 26; kind 13, whose mark is
    // 10 wide, puts it at 24.
    content->left = Clamp16(int32_t(content->left) + width + kMarkSpacing);
  } else if (kind == kThemePopupButton) {
    Rect arrow;
    // Without draw info the arrow is measured as for an active button.
    const ThemeButtonDrawInfo none{1, 0, 0};
    GetPopupArrowRect(r, info ? info : &none, &arrow);
    // The label ends one pixel before the arrow, and the theme's caption margin is applied after
    // that.
    content->right = Clamp16(int32_t(arrow.left) - 1);
    Rect margin{};
    if (ExtraMargin(kPopupButtonCaptionMargin, &margin)) Grow(content, margin);
  }
  return noErr;
}

void GetCheckMarkSize(int16_t* height, int16_t* width, int32_t kind) {
  if (IsMacLookTheme()) {
    GetMacCheckMarkSize(height, width, kind);
    return;
  }
  int32_t h = kDefaultMarkSide, w = kDefaultMarkSide;
  ThemeImage image;
  if (GetThemeImage(kThemeWidgetTag, kCheckMarkSizeImage, &image)) h = image.height, w = image.width;
  const int16_t loss = LookOf(kind).markLoss;
  // A 12-pixel mark becomes 8 for a mini kind. A 5-pixel one would become 1 and is held at 2; the
  // floor applies only to kinds with a loss.
  if (loss) h = std::max<int32_t>(h - loss, kSmallestMark), w = std::max<int32_t>(w - loss, kSmallestMark);
  if (height) *height = int16_t(h);
  if (width) *width = int16_t(w);
}

// With a right edge of 100 and no theme image, the arrow runs from 100 + 1 - 11 = 90 to 99.
void GetPopupArrowRect(const Rect* button, const ThemeButtonDrawInfo* info, Rect* arrow) {
  if (!button || !arrow) return;
  const int32_t state = info ? info->state : 1;
  int32_t w = kDefaultArrowWidth;
  ThemeImage image;
  const bool hasImage = GetThemeImage(kThemeWidgetTag, kPopupArrow * 256 + state, &image);
  if (hasImage) w = image.width;
  Rect m{-1, -1, -1, -1};
  // The theme's margin counts only together with the theme's arrow image. Otherwise the margins
  // are all -1, which keeps the arrow one pixel inside the button's top, bottom and right edges.
  if (!hasImage || !ExtraMargin(kPopupArrowMargin, &m)) m = Rect{-1, -1, -1, -1};
  *arrow = Rect{Clamp16(int32_t(button->top) - m.top), Clamp16(int32_t(button->right) - m.left - w),
                Clamp16(int32_t(button->bottom) + m.bottom), Clamp16(int32_t(button->right) + m.right)};
}

void DrawPopupArrow(const Rect* arrow, int16_t state) {
  if (!arrow || !GetPort()) return;
  ThemeImage image;
  if (!GetThemeImage(kThemeWidgetTag, kPopupArrow * 256 + state, &image)) {
    // This path leaves the port normalised; VemoDrawThemeButton restores it at its end, but a
    // direct caller must save the state itself.
    NormalizeThemeDrawingState();
    ThemeForeColor(blackColor);
    ThemeBackColor(whiteColor);
    PlayBuiltInPicture(kPopupArrowPicture, *arrow);
    return;
  }
  ShadeThrough(kPopupArrow * 256, *arrow, 0);
  DrawThemeImage(&image, arrow);
  ShadeThrough(kPopupArrow * 256 + 1, *arrow, 255);
}

void NudgeButtonLabel(Rect* r) {
  auto move = [](int16_t* edge) {
    // Each edge is tested alone, so a rectangle with a far right edge keeps it while the rest
    // moves: 2, 5, 22, 32000 becomes 3, 6, 23, 32000.
    if (*edge < kFarEdge && *edge > -kFarEdge) *edge = int16_t(*edge + 1);
  };
  move(&r->top), move(&r->left), move(&r->bottom), move(&r->right);
}

const char* PushButtonLabelText(const char* title) {
  if (!title) return "";
  // "ICON:12,Open" gives "Open". The bare prefix, or a title with no comma, comes back whole. The
  // result points into the title, so it lives no longer than the title does.
  if (std::strlen(title) > 5 && std::strncmp(title, "ICON:", 5) == 0) {
    const char* comma = std::strchr(title, ',');
    if (comma) return comma + 1;
  }
  return title;
}

void DrawPushButtonLabel(const Rect* r, int32_t, const ThemeButtonDrawInfo*, void* userData, int16_t, uint8_t) {
  const char* title = nullptr;
  int16_t justification = 0;
  // When the hook is missing or returns false, nothing is drawn. A true result with a null title
  // draws as empty text.
  if (!r || !gButtonLabelHooks.controlTitle || !gButtonLabelHooks.controlTitle(userData, &title, &justification))
    return;
  const char* text = PushButtonLabelText(title);
  DrawWrappedText(text, int32_t(std::strlen(text)), r, justification);
}
