// Placing the theme's images into rectangles of any size: whole, split in
// halves around a stretched middle, as rows and columns with caps, and flat
// black or white seen through a grey mask (the shading of frames).
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/graphics/quickdraw.h"

// A 'tico' or 'tbed' item (colour plane then mask plane, 255 transparent)
// or a 'ticl' item (one grey plane): the item's bytes as stored.
struct ThemeImage {
  int16_t width = 0, height = 0;
  int16_t planes = 0;
  std::vector<uint8_t> bytes;
};

// The item of the current theme; false when missing or shorter than its
// size says, or larger than a cell.
bool GetThemeImage(int32_t tag, int32_t id, ThemeImage* image);
// A mask: one plane.
bool GetThemeMask(int32_t id, ThemeImage* mask);
// An image of w x h pixels from its planes (tests and tools).
ThemeImage MakeThemeImage(int16_t width, int16_t height, const uint8_t* colour, const uint8_t* mask);

// Images given as null are left out; an empty rectangle draws nothing.
void DrawThemeImage(const ThemeImage* image, const Rect* r);
void DrawThemeImageHalves(const ThemeImage* image, const Rect* r);
// extensions: its left and right widen the caps (may be null).
void DrawThemeImageRow(const ThemeImage* left, const ThemeImage* middle, const ThemeImage* right,
                       const Rect* r, const Rect* extensions, bool stretch);
void DrawThemeImageColumn(const ThemeImage* top, const ThemeImage* middle, const ThemeImage* bottom,
                          const Rect* r);

// Plays the 'PICT' of the layer's own resources into the rectangle; false
// when the resources have none.
bool PlayBuiltInPicture(int16_t id, const Rect& r);

// A flat grey of the level seen through the mask scaled to the rectangle.
void FillThroughMask(const ThemeImage* mask, const Rect* r, uint8_t level);
void FillThroughMaskRow(const ThemeImage* left, const ThemeImage* middle, const ThemeImage* right,
                        const Rect* r, bool stretch, uint8_t level);
void FillThroughMaskPiece(const ThemeImage* mask, const Rect* r, uint8_t level);
// The shading masks of a box type around the rectangle: variant 0 darkens
// (drawn before the box), 1 lightens (after it). Nothing unless the theme
// has all eight edges.
void DrawThemeShading(const Rect* r, int16_t boxType, int16_t variant);

// (R x 256 + G) x 256 + B of components 0 to 1, each x 255 truncated.
uint32_t PackRGBFloat(float red, float green, float blue);
