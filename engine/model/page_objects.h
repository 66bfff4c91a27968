// A score's page objects: texts, pictures, frames and lines that stand on
// its pages and belong to no staff (titles and credits among them). The
// score owns the table and every object's data.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

constexpr int32_t kPageObjectText = 0;
constexpr int32_t kPageObjectPicture = 1;
constexpr int32_t kPageObjectFrame = 3;
constexpr int32_t kPageObjectFilledFrame = 4;
constexpr int32_t kPageObjectLine = 11;

constexpr int kPageObjectStringSize = 780;

struct PageObject {
  int32_t kind;
  int32_t spare;
  int32_t storedA;  // stored, not interpreted
  int32_t storedB;
  int16_t storedC;
  char strings[2][kPageObjectStringSize];
  Handle data;       // the text's bytes (kind 0) or the picture
  Handle offscreen;  // rendered cache, never stored
  int32_t pageRule;  // 0 page n, 1 from the end, 2 every page, ... 7 after the music
  int16_t page;      // n, from 0
  Rect position;     // hundredths of a centimetre, on the printable area
  int32_t anchoring;  // bit 0: from the bottom edge, bit 1: from the right edge
  uint8_t credit;     // made from a credit of the imported file
  uint8_t flags[2];   // display switches
  FontSpec font;
  uint8_t fontFlags;  // 0x80: the text is UTF-8
  uint8_t justification;  // 0 left, 255 right, other values centred
  uint8_t flag8;
  int16_t styleValue;
  int32_t imageType;
  int16_t colour;
  int16_t lineWidth;
  int16_t furtherValue;
  int16_t value16;  // -1 in a new object
  int32_t variantFilter;  // 0 every variant, -1 base only, -3 variants only, else one variant
  float rotation;
  char styledText[128];
};

// The score's objects and their count (null and 0 without any).
PageObject* PageObjects(Partition score);
int PageObjectCount(Partition score);
// Appends a new object of the kind to the document's current score; its
// index, or -1 when there is no score or no memory.
int NewPageObject(MusicDocument* document, int32_t kind);
// Appends a copy (which takes over the object's handles); -1 without memory.
int AddPageObject(Partition score, const PageObject* object);
// Frees the object's data and cache; indexes outside the table are ignored.
void DeletePageObject(Partition score, int index);
void DeleteAllPageObjects(Partition score);
