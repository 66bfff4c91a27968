// The flag of a singing language in the language menus and lists.
#include <cstdint>
#include <cstring>

#include "audio/voice/sing_languages.h"
#include "toolbox/appearance/theme_drawing_state.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/copybits.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

constexpr int16_t kQuestionMarkFont = 20;
constexpr uint8_t kBoldFace = 1;
constexpr int16_t kFirstFlagIcon = 10100;

bool DrawFlagPicture(const SingLanguage& language, const Rect* rect) {
  Handle data = NewHandle(static_cast<Size>(language.flagFile.size()));
  if (data == nullptr) return false;
  std::memcpy(*data, language.flagFile.data(), language.flagFile.size());
  GWorldPtr picture = NewGWorldFromImageData(data);
  DisposeHandle(data);
  if (picture == nullptr) return false;
  const int16_t width = static_cast<int16_t>(rect->right - rect->left);
  const int16_t height = static_cast<int16_t>(width * 60 / 75);
  Rect target = *rect;
  target.top = static_cast<int16_t>(rect->top + (rect->bottom - rect->top - height) / 2);
  target.bottom = static_cast<int16_t>(target.top + height);
  const RGBColor black = {0, 0, 0};
  const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  CopyBits(&picture->portBits, &GetPort()->portBits, &picture->portRect, &target, blend);
  DisposeGWorld(picture);
  return true;
}

// The numbered icon 10100 + number, from the icon folders or the colour
// icon resources; false when there is none.
bool DrawFlagIcon(int16_t number, const Rect* rect) {
  const int32_t id = kFirstFlagIcon + int32_t{number};
  if (number < 0 || id > INT16_MAX) return false;
  const int16_t icon = static_cast<int16_t>(id);
  if (FindIconEntry(icon) == nullptr) {
    CIconHandle resource = GetCIcon(icon);
    if (resource == nullptr) return false;
    DisposeCIcon(resource);
  }
  ThemeDrawingScope state;
  const RGBColor black = {0, 0, 0};
  const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  PlotIconID(rect, icon, 1);
  return true;
}

}  // namespace

void DrawLanguageFlag(int16_t number, const Rect* rect) {
  const SingLanguage* language = GetSingLanguage(number, true);
  if (language != nullptr && !language->flagFile.empty() && DrawFlagPicture(*language, rect)) return;
  if (DrawFlagIcon(number, rect)) return;
  // No flag: a grey box with a red question mark.
  const RGBColor dark = {0x2000, 0x2000, 0x2000};
  const RGBColor grey = {0x8000, 0x8000, 0x8000};
  const RGBColor red = {0xFFFF, 0, 0};
  RGBForeColor(&dark);
  PaintRect(rect);
  Rect inner = {static_cast<int16_t>(rect->top + 1), static_cast<int16_t>(rect->left + 1),
                static_cast<int16_t>(rect->bottom - 1), static_cast<int16_t>(rect->right - 1)};
  RGBForeColor(&grey);
  PaintRect(&inner);
  TextFont(kQuestionMarkFont);
  TextFace(kBoldFace);
  TextSize(static_cast<int16_t>(inner.bottom - inner.top));
  FontInfo info = {0, 0, 0, 0};
  GetFontInfo(&info);
  const int16_t centreH = static_cast<int16_t>((rect->left + rect->right) / 2);
  const int16_t centreV = static_cast<int16_t>((rect->top + rect->bottom) / 2);
  RGBForeColor(&red);
  MoveTo(static_cast<int16_t>(centreH - CharWidth('?') / 2), static_cast<int16_t>(centreV + info.ascent / 2));
  DrawChar('?');
}
