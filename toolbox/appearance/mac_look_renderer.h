// The Mac look: a theme that draws by hand ('tval' 5) has its frames, title
// bars, grow boxes, boxes, buttons and tracks drawn with smooth shapes and
// gradients in a light grey and blue palette, and its title-bar widgets from
// PNG files of the theme's folder. The theme drawers hand their requests
// over here; the geometry of the look is answered here too. Unknown kinds
// are told on standard output.
#pragma once

#include <cstdint>

#include "toolbox/appearance/effect_text.h"
#include "toolbox/appearance/theme_buttons.h"
#include "toolbox/appearance/theme_tracks.h"
#include "toolbox/appearance/theme_values.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Boxes and windows ----

// 1 for the window types 0 to 9, else 0.
uint8_t VemoMacDrawThemeBox(const Rect* r, uint8_t withBorder, int16_t type, int16_t state, uint16_t flags);
void GetMacWindowFrameInsets(int16_t type, ThemeFrameInsets* insets);
// Structure coordinates; false with an empty rectangle when the window has
// no such widget (the window icon never has one).
bool GetMacTitleBarWidgetRect(int16_t type, uint16_t attributes, int16_t widget, Rect* r);
// The widget regions (codes 2, 3, 7, 8) in content coordinates; false for
// the other codes, which the standard computation answers.
bool GetMacWindowPartRect(int16_t type, uint16_t attributes, int16_t code, Rect* r);
OSErr GetMacWindowRegion(int16_t type, const Rect* content, int16_t state, uint16_t attributes, int16_t code,
                         RgnHandle region);
// The widget's PNG file name; false when it does not fit the buffer.
bool GetMacWidgetFileName(int16_t type, int16_t state, uint16_t attributes, int16_t widget, char* path,
                          size_t size);
OSErr VemoMacDrawThemeTitleBarWidget(int16_t type, int16_t state, void* window, uint16_t attributes,
                                     int16_t widget);
// The widget of a FindWindow part (6 close, 7 and 8 zoom, 10 minimise) of a
// window given by its port, frame type and attributes.
void DrawMacTitleBarWidget(GrafPtr port, int16_t type, uint16_t attributes, int16_t part, int16_t state);
// The title is the one set with SetThemeWindowTitle; the title procedure
// is only asked for (not called).
void DrawMacWindowFrame(int16_t type, const Rect* content, int16_t state, uint16_t attributes,
                        EffectTitleProc title, void* userData);
void DrawMacWindowTitle(uint32_t colour, const Rect* bar, const Rect* limit, const char* text, int32_t length);
// Where the title goes: the pen's x and how many leading bytes were
// dropped (then "..." comes first), for a text width and a "..." width.
struct MacTitlePlacement {
  float x;
  int32_t dropped;
  bool shortened;
};
MacTitlePlacement PlaceMacWindowTitle(const Rect* bar, const Rect* limit, const char* text, int32_t length,
                                      float (*measure)(const char* text, int32_t length));
void DrawMacGrowBox(bool small, Point origin, int16_t state);
void DrawMacNoGrowBox(const Rect* r);

// ---- Tracks and buttons ----

void VemoMacDrawThemeTrack(const ThemeTrackDrawInfo* track);
void VemoMacDrawThemeButton(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info,
                            const ThemeButtonDrawInfo* previous, ThemeEraseProc erase, ThemeButtonLabelProc label,
                            void* userData);
OSErr GetMacButtonContentBounds(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, Rect* content);
OSErr GetMacButtonBackgroundBounds(const Rect* r, int32_t kind, const ThemeButtonDrawInfo* info, Rect* bounds);
void GetMacCheckMarkSize(int16_t* height, int16_t* width, int32_t kind);
// Each channel: the smaller plus |a - b| x t.
uint32_t MixColourChannels(uint32_t a, uint32_t b, float t);
// The pulse of default push buttons for a tick count: t, turned round in
// the falling half; the phase is kept between calls.
float MacButtonPulse(int32_t ticks);
void ResetMacButtonPulse();

// ---- Shared by the renderer's files ----

int16_t GetPortTopFrameMargin();
int16_t GetPortLeftFrameMargin();
// Into the port's image coordinates (edges far out stay).
Rect OffsetRectByFrameMargins(const Rect& r);
// Adds the rectangle (image coordinates) to the port's dirty rectangles.
void MarkPortRectDirty(const Rect& r);

// The looks of bodies: a fill and an outline.
enum class MacLook { Inactive, Hover, Idle, Selected, Pressed, PressedOff };
void FillMacLook(MacLook look, const Rect& r, float radius);
// The outline of the look; pressed bodies take the blue outline when on.
void OutlineMacLook(MacLook look, const Rect& r, float radius, bool on);
void OutlineMacOnOff(const Rect& r, float radius, bool on);
void OutlineMacGrey(const Rect& r, float radius, float grey);
