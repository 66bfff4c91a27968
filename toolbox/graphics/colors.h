// Colour tables under the 24-bit ports: the system palette, the standard
// and grey colour tables, the classic-colour index tables, RGB <-> palette
// index through a 32 x 32 x 32 inverse table (cached in the preferences
// folder), the RGB colours of the current port and the colour grid.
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
