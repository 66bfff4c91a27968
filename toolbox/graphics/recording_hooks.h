// Services that ports, shapes and regions call in the neighbouring graphics
// modules (picture recorder, offscreen bitmaps, pixel copying, colour
// tables, fonts). Each entry is a plain function pointer that starts as a
// headless stand-in; the module that provides the service installs its
// function at start-up (or the pointer is replaced by a direct call once
// that module exists). The stand-ins keep drawing usable on their own:
// bitmaps are plain memory, colours come from the classic constants and
// nothing is recorded.
#pragma once

#include <cstdint>

#include "toolbox/graphics/quickdraw.h"

// Table: back-end (the real drawing services the application installs at
// start-up, or the headless ones that tools and tests draw with).
struct GraphicsServices {
  // Picture recorder: appends one opcode and its operand bytes to the
  // current port's picture. Called only when PortRecords(current port).
  // Pseudo-opcode 0x0AFE (pen moved) carries no data.
  void (*PutPicOpcode)(uint16_t opcode, const void* data, int32_t length);

  // Offscreen layer: (re)creates the port's device bitmap for width x height
  // port units (times the pixel scale) when forced or when the size
  // changed; fills dibBitmap, dc, dibWidth, dibHeight, dibBase, firstPixel,
  // portBits.rowBytes (bit 15 set). Returns whether a bitmap exists.
  bool (*AttachPortDIB)(GrafPtr port, int16_t width, int16_t height, int16_t oldH, int16_t oldV,
                        bool force);

  // Pixel copying into a port's bitmap (source may be a PixMap: same head).
  // A BitMap whose baseAddr is 1..256 is the portBits field of a GrafPort
  // (the pixels are at that port's firstPixel, GetPortPixelBase).
  void (*CopyBits)(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
                   const Rect* dstRect, int16_t mode, RgnHandle maskRgn);

  // Colour tables: palette index and RGB of a classic colour constant on a
  // grey (device 255) or colour port; false when no table exists.
  bool (*ClassicColorEntry)(int32_t color, bool grey, int32_t* index, RGBColor* rgb);
  // Palette colour of an 8-bit pixel index, and the index nearest to the
  // complement of that colour.
  void (*Index2Color)(int32_t index, bool grey, RGBColor* rgb);
  uint8_t (*ComplementIndex)(uint8_t index);

  // Fonts and text: width of 8-bit text in the current port's font; drawing
  // of 8-bit text at the pen location, advancing the pen.
  int16_t (*TextWidth)(const void* text, int16_t firstByte, int16_t byteCount);
  void (*DrawTextRun)(const void* text, int16_t byteCount);
  // Font name (Pascal-free, NUL-terminated, up to 255 bytes) of a font id;
  // false when it has none. The text-font byte of its table entry, -1 when
  // the font has no entry.
  bool (*LookUpFontName)(int16_t font, char* name);
  int16_t (*FontTextFontByte)(int16_t font);

  // Window layer: records a rectangle of a port (port coordinates, right
  // and bottom excluded) as changed, to be copied to the screen.
  void (*AddDirtyRect)(GrafPtr port, const Rect* r);
};

extern GraphicsServices gGraphicsServices;

// The stand-ins themselves, so a test or a module can put one back.
void AddDirtyRectStandIn(GrafPtr port, const Rect* r);
bool AttachPortDIBStandIn(GrafPtr port, int16_t width, int16_t height, int16_t oldH, int16_t oldV,
                          bool force);
bool ClassicColorEntryStandIn(int32_t color, bool grey, int32_t* index, RGBColor* rgb);
void Index2ColorStandIn(int32_t index, bool grey, RGBColor* rgb);
