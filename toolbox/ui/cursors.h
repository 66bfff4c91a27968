// Cursors the Toolbox way: black-and-white 'CURS' records, colour 'crsr'
// cursors and system cursor records of a kind, each turned into a cursor
// of the display back-end with a one-entry cache; resize cursors over the
// edges of resizable windows; the cursor hidden while the user types.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/core/toolbox_init.h"

// The pixel map of a colour cursor, in host order; its colour table
// (seed, flags, size, then size + 1 entries of value, red, green, blue) in
// its own handle and its pixels in a separate buffer.
struct CursorPixMap {
  uint16_t rowBytes;
  Rect bounds;
  int16_t pmVersion, packType;
  int32_t packSize, hRes, vRes;
  int16_t pixelType, pixelSize, cmpCount, cmpSize;
  int32_t planeBytes;
  Handle colorTable;
  uint8_t* pixels;
};
struct CCrsr {
  int16_t crsrType;
  CursorPixMap** crsrMap;
  int32_t pixelBytes;
  uint16_t crsr1Data[16];
  uint16_t crsrMask[16];
  Point crsrHotSpot;
  // (resource id << 16) + the reference number of its file.
  int32_t identity;
};
using CCrsrHandle = CCrsr**;

// Cursor kinds of system cursor records.
enum : int16_t {
  kArrowCursor = 0,
  kIBeamCursor = 4,
  kCrossCursor = 5,
  kWaitCursor = 7,
  kResizeAllCursor = 13,
};

// The Windows cursor number a kind shows (32512 arrow, 32513 I-beam, ...).
int32_t StandardCursorOfKind(int16_t kind);
int16_t MapCursorKind(int16_t kind);
// Frame edge bits (1 left, 2 top, 4 right, 8 bottom) to a resize cursor kind.
int16_t FrameEdgeCursorKind(uint16_t edges);

// The 'CURS' of that id as a record, or the system cursor record of kind
// id when the resource is missing or cut short (never null).
const Cursor* GetCursor(int16_t id);
void SetCursor(const Cursor* cursor);
CCrsrHandle GetCCursor(int16_t id);
void DisposeCCursor(CCrsrHandle cursor);
void SetCCursor(CCrsrHandle cursor);
void SetThemeCursor(int16_t kind);
void SetCursorFromData(const uint16_t data[16], const uint16_t mask[16], int16_t hotH, int16_t hotV);
// Has no effect: the layer hides the cursor only by obscuring it.
void ShowCursor();
// Hides the cursor until the mouse moves (the user is typing).
void ObscureCursor();
// The global mouse; shows an obscured cursor again once the mouse moved.
Point UnobscureIfMoved();
void UpdateCursorForMouse(Point where);
// The core's cursor hooks served by these.
void InstallCursors();
// Forgets every cursor state (the cache, the last call, the flags).
void ResetCursors();
