// Themes: a folder of a "Setup.txt" description, a theme picture and a
// background picture, loaded into one collection (the theme values) that
// every drawing routine queries by tag and id; a missing item means the
// built-in look. Numbers inside items are in native byte order.
#pragma once

#include <cstdint>

#include "toolbox/core/collections.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/quickdraw_types.h"

using ThemeValues = Collection;

constexpr int32_t ThemeTag(const char (&code)[5]) { return int32_t(FourCharCode(code)); }

// Tags of the theme values.
constexpr int32_t kThemeValueTag = ThemeTag("tval");     // 16-bit or byte switches
constexpr int32_t kThemeStringTag = ThemeTag("thst");    // 0 theme picture, 1 background
constexpr int32_t kThemeFontTag = ThemeTag("font");      // element, element + 152
constexpr int32_t kThemeInsetsTag = ThemeTag("twsh");    // ThemeFrameInsets
constexpr int32_t kThemeExtraMarginTag = ThemeTag("trct");  // Rect
constexpr int32_t kThemeTextEffectTag = ThemeTag("ttxe");   // element * 256 + state
constexpr int32_t kThemeTransitionTag = ThemeTag("ttra");   // WindowTransition by class
constexpr int32_t kThemeShadowTag = ThemeTag("tsha");       // WindowShadow by class
constexpr int32_t kThemeSettingTag = ThemeTag("tstg");      // value word
constexpr int32_t kThemeWidgetTag = ThemeTag("tico");       // ThemeImage
constexpr int32_t kThemeFramePieceTag = ThemeTag("tbed");   // ThemeImage
constexpr int32_t kThemeMaskTag = ThemeTag("ticl");         // ThemeMask
constexpr int32_t kThemeBrushTag = ThemeTag("tbrh");        // brush tile
constexpr int32_t kThemeBackgroundTag = ThemeTag("tpct");   // background file bytes

// Ids of 'tval'.
enum : int32_t {
  kThemeBackgroundTypeValue = 0,  // 1 stretch, 0 tile
  kThemeTransitionSpeedValue = 2,
  kThemeChildMenuDelayValue = 3,
  kThemeFontAntialiasValue = 4,
  kThemeDrawByHandValue = 5,  // byte
  kThemeUnderMouseValue = 6,  // byte
  kThemeMenuFlashesValue = 7,
};

// Offset of the Japanese-interface variant of a font element.
constexpr int32_t kThemeJapaneseFontOffset = 152;

// Packed as stored: read a 32-bit field into a local before taking its
// address.
#pragma pack(push, 2)
struct ThemeFrameInsets {
  int16_t top, left, bottom, right;
  int16_t topLeft, topRight, bottomLeft, bottomRight;  // corner diameters
  int16_t shadowH, shadowV;
};
struct ThemeTextDisplay {
  RGBColor color;
  Point offset;
};
struct ThemeTextEffect {
  int16_t count;  // 0 to 5
  ThemeTextDisplay displays[5];
};
struct WindowTransition {
  int32_t openEffect;
  int16_t openDuration;
  int32_t closeEffect;
  int16_t closeDuration;
  int16_t transparency;
  int16_t extra;
};
struct WindowShadow {
  int16_t values[5];
  RGBColor color;
};
#pragma pack(pop)
static_assert(sizeof(ThemeFrameInsets) == 20, "stored record");
static_assert(sizeof(ThemeTextEffect) == 52, "stored record");
static_assert(sizeof(WindowTransition) == 16, "stored record");
static_assert(sizeof(WindowShadow) == 16, "stored record");

// Transition codes of WINDOWEFFECT; an unknown word is NONE.
int32_t ThemeTransitionCode(const char* word);

// ---- The current theme ----

// Null until a theme was selected.
ThemeValues GetCurrentThemeValues();
// The current theme's 'tval' item of that id (a byte item widened);
// false when absent.
bool GetThemeTval(int32_t id, int16_t* value);
// True when the current theme's 'tstg' setting of that id begins with the
// letter (either case).
bool ThemeSettingBeginsWith(int32_t id, char letter);
// False exactly when the current theme is "Classic", letter case ignored.
bool IsThemeNotClassic();
const char* GetCurrentThemeName();
// The current theme's folder and a separator (static buffer of
// kFolderPathSize); empty before a theme was selected.
const char* GetCurrentThemeFolderPath();

// What applying a theme reaches above this layer, installed by the window
// layer.
struct ThemeHooks {
  void (*applyToWindows)();     // redoes every window's look; may be null
  int16_t (*menuBarHeight)();   // recomputes it; null: 0
  int16_t (*screenResolution)();  // vertical dots per inch; null: 72
  // Every window takes its brush again once the brush cache was emptied;
  // may be null.
  void (*reapplyBackgrounds)();
};
extern ThemeHooks gThemeHooks;

// ---- Folders and loading ----

// The user's themes folder ("Themes" in the preferences folder), made when
// missing; false when it cannot be. path gets it (kFolderPathSize bytes).
bool GetUserThemesFolder(char* path);
// The user's themes folder becomes the current folder (made when missing).
bool EnterThemesFolder();
// Copies every theme of the toolbox folder's "Themes" into the user's.
void InstallThemeFolders();
// Copies destination/theme/file from source/theme/file when it is missing
// or older; the copy keeps the source's dates.
void CopyThemeFileIfNewer(const char* destination, const char* source, const char* theme,
                          const char* file);
// Chooses the theme ("settings.txt" in the user's themes folder, else the
// default name), selects it and applies it.
void InitThemes();
// Loads and makes the theme current (nothing changes when it cannot be
// loaded); returns the menu bar height.
int16_t SelectTheme(const char* name);
// The same for a theme folder given by its path (developer tools).
int16_t SelectThemeFolder(const char* folder);
// The theme of that name in the user's themes folder; null when that
// folder cannot be entered.
ThemeValues LoadTheme(const char* name);
// The theme in a folder given by path (no trailing separator needed);
// null only when memory is short.
ThemeValues LoadThemeFolder(const char* folder);
// Reads folder/Setup.txt into values; false when missing or a command
// failed (what was stored before stays).
bool LoadThemeSetup(const char* folder, ThemeValues values);
// Redoes everything that depends on the theme for the existing windows.
void ApplyThemeToWindows();
