// Theme fonts: numbered font roles whose face, size and style come from the
// theme's 'font' items or from built-in defaults per look, each reached
// through a private "~" alias in the font table.
#pragma once

#include <cstdint>

#include "toolbox/appearance/theme_values.h"

// The font roles.
enum : int16_t {
  kThemeBaseFont = 0,
  kThemeSmallFont = 1,
  kThemeSmallBoldFont = 2,
  kThemeDefaultSmallFont = 3,
  kThemeDefaultSmallBoldFont = 4,
  kThemeApplicationFont = 5,
  kThemeMenuTitleFont = 100,
  kThemeMenuItemFont = 101,
  kThemeWindowTitleFont = 104,
  kThemePushButtonFont = 105,
  kThemeUtilityWindowTitleFont = 106,
  kThemeAlertTextFont = 107,
  kThemeSmallPushButtonFont = 108,
  kThemeSmallestPushButtonFont = 109,
  kThemeTabTitleFont = 150,
};

constexpr int32_t kThemeFontNameSize = 256;
// Longest description read from a 'font' item.
constexpr int32_t kThemeFontDescriptionLimit = 1024;

// One entry of a description "face[,size[px][,style]][;...]": face gets
// the name (at most 255 bytes), size and inPixels are changed only when the
// entry has a size (a positive number), style only when it has a style
// field. Returns the text after the entry, null at the end of the text.
const char* ParseThemeFontEntry(const char* text, char* face, float* size, bool* inPixels,
                                int16_t* style);
// The first entry whose face the font table knows: face (empty when none),
// size in pixels at the screen's resolution, style.
void ResolveThemeFontSpec(const char* description, char* face, int16_t* size, uint8_t* style);
// The font of a role from the collection (may be null) or the defaults:
// face is the alias "~name" (empty when no font is installed); size and
// style may be null. An id that is no role leaves the outputs unset.
void GetThemeFont(ThemeValues values, int16_t fontId, char* face, int16_t* size, uint8_t* style);
// The current port's text font, size and face become the role's. 0.
OSErr UseThemeFont(int16_t fontId);

// The resolution fonts in points are sized for: the installed hook, else 72.
int16_t ThemeScreenResolution();
