// Colour tables under the 24-bit ports: the system palette, the standard
// and grey colour tables, the classic-colour index tables, RGB <-> palette
// index through a 32 x 32 x 32 inverse table (cached in the preferences
// folder), the RGB colours of the current port and the colour grid; the
// constant 256-colour standard palette and the colour setters built on it;
// the pixel reader of colour cursors.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Palette and colour-table layouts ----

// 'pltt' handles: 16-byte header (first word the entry count), then 16-byte
// entries of red, green, blue (16-bit, machine order once loaded) and 10
// unused bytes.
constexpr int32_t kPaletteHeaderSize = 16;
constexpr int32_t kPaletteEntrySize = 16;
constexpr int32_t kGreyPaletteSize = 4128;

// Colour tables: seed (32), flags (16), size (16, the number of entries),
// then entries of value, red, green, blue (16-bit each).
struct ColorSpec {
  int16_t value;
  RGBColor rgb;
};
struct ColorTable {
  int32_t ctSeed;
  int16_t ctFlags;
  int16_t ctSize;
  ColorSpec ctTable[256];
};
using CTabHandle = ColorTable**;
constexpr int32_t kColorTableSize = 2056;
constexpr int32_t kStandardTableSeed = 598;
constexpr int32_t kGreyTableSeed = 606;

// Inverse table: seed (32), resolution in bits (16), 32768 cell indexes and
// two spare bytes.
constexpr int32_t kInverseTableSize = 32776;
constexpr int32_t kInverseTableCells = 32768;
constexpr int32_t kInverseTableHeader = 6;
constexpr int16_t kInverseTableBits = 5;
// Cache file: version 256 big-endian, then the cells.
constexpr int32_t kInverseCacheVersion = 256;
constexpr int32_t kInverseCacheFileSize = 32772;
constexpr const char* kInverseCacheName = "InverseColorTable.cfg";
constexpr const char* kOldInverseCacheName = "InvTable.cfg";

// Device number of grey ports.
constexpr int16_t kGreyDevice = 255;

extern Handle SystemPalette;
extern Handle GreyPalette;
extern CTabHandle StandardColorTable;
extern CTabHandle GreyColorTable;
extern Handle InverseColorTable;
// [0] standard ports, [1] grey ports; indexed by classic colour >> 5.
extern int16_t ClassicColorIndexTable[2][16];
extern uint8_t ComplementIndexTable[256];

// Hue form used by the nearest-colour rule.
struct HSVColor {
  int32_t hue;         // 0..65535, -1 for greys
  int32_t saturation;  // 0..65536
  int32_t value;       // 0..65535
};

// ---- Start-up and tables ----

void CheckStandardPalette();
Handle LoadPalette(int16_t paletteId);
// The same tables from a palette already in memory (entries in machine
// order); false when a handle cannot be allocated.
bool BuildColorTables(Handle palette);
int16_t FindNearestPaletteEntry(uint16_t red, uint16_t green, uint16_t blue);
void RGBToHSV(const RGBColor* color, HSVColor* hsv);
int16_t NearestPaletteIndex(const RGBColor* color, const HSVColor* table);
int32_t InverseTableCell(const RGBColor* color);

// Fills the inverse table from the cache file of the preferences folder,
// or computes it and writes the cache.
void LoadInverseColorTable();
// The same with the cache in the given folder (null: computed, no cache).
// Returns true when the cells were read from the cache.
bool LoadInverseColorTableIn(const char* folderPath);
// Forgets the inverse table and the last-colour cache (the next
// Color2Index loads it again).
void ForgetInverseColorTable();

// ---- Colours of the current port ----

int32_t Color2Index(const RGBColor* color);
void Index2Color(int32_t index, RGBColor* color);
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);

// The same from components, from a packed 0xRRGGBB value (each byte
// becomes the high byte of its component), with a current port.
void RGBForeColorValues(uint16_t red, uint16_t green, uint16_t blue);
void RGBBackColorValues(uint16_t red, uint16_t green, uint16_t blue);
void RGBForeColorFromLong(uint32_t rgb);
void RGBBackColorFromLong(uint32_t rgb);

// ---- The standard palette ----
// Constant: entries 0..214 a cube of six levels per component (0xFFFF,
// 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000; red slowest), except entry 1,
// which is black; 215..224 a red ramp (0xEEEE down to 0x1111 without the
// cube's levels), 225..234 green, 235..244 blue, 245..254 grey; 255 white.
constexpr int32_t kStandardPaletteSize = 256;

// Entry 0, negative indexes and indexes of 256 and more give entry 1 (black).
void GetStandardPaletteEntry(int32_t index, RGBColor* color);
// The lowest index of an entry exactly equal to the colour, -1 when none.
int32_t FindPaletteIndex(const RGBColor* color);
// The entry with the smallest sum of component differences, the lowest on ties.
int32_t NearestStandardPaletteIndex(const RGBColor* color);
// The current port's fore (back) colour becomes the standard entry; nothing
// is set or recorded when the port already has that colour.
void PmForeColor(int32_t index);
void PmBackColor(int32_t index);
// The index last given to PmForeColor, whether or not the colour changed.
extern int32_t LastPaletteForeIndex;

// Text of up to 8 hexadecimal digits, one leading '#' skipped, read as
// 0xRRGGBB (higher digits are ignored); each byte becomes the high byte of
// its component. False, and black, when the text has no digits.
bool ParseHexColor(const char* text, RGBColor* color);

// ---- Colour cursor pixels ----

// The source image of a colour cursor being built: rows of 1, 2, 4 or 8
// bits per pixel (leftmost pixel in the high bits), a map of source values
// to palette indexes and the colours of the source values (both of
// 1 << depth entries; the colours are read only when dithering).
struct CursorPixelSource {
  const uint8_t* rows;
  int32_t rowBytes;
  int32_t width, height;
  int16_t depth;
  const uint8_t* valueIndex;
  const RGBColor* valueColor;
  bool dither;
};
// Widest source that is dithered: the error row holds this many columns.
constexpr int32_t kCursorDitherColumns = 2000;

// Makes the source current for ReadCursorPixelIndex and forgets the
// errors of the previous one (a null source: nothing to read).
void SetCursorPixelSource(const CursorPixelSource* source);
// The palette index of the source pixel; 0 outside the source. With
// dithering (depths 2, 4 and 8) half the error of the pixel to the left and
// half that of the pixel above are added to its colour before it is
// mapped; reading a row that does not follow the last one starts afresh.
int32_t ReadCursorPixelIndex(int32_t column, int32_t row);

// The colour grid (mode 128). Without a display nothing is chosen.
bool PopUpColorPicker(int16_t mode, int16_t* index);
bool PickStandardColor(RGBColor* color, bool* noColor);
bool PickPackedColor(uint32_t* color);

// ---- Services for the drawing code ----

bool ClassicColorEntry(int32_t color, bool grey, int32_t* index, RGBColor* rgb);
void Index2ColorOnDevice(int32_t index, bool grey, RGBColor* rgb);
uint8_t ComplementIndex(uint8_t index);
// Puts the colour services into gGraphicsServices.
void InstallColorServices();
