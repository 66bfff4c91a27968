// Where an attached symbol stands beside its note and how much room it
// takes, in layout units with y growing downward. Measured, never drawn.
#pragma once

#include <cstdint>

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

// left, right, top, bottom
struct SymbolBox {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};

// False for a symbol without a box of its own (kind 11, or a link-borne
// kind on a linked note); else the anchor of symbol `symbolIndex` from the
// note's reference point (x, y). A paramIndex of -1 answers true and
// leaves the outputs alone.
bool GetObjetSymbolAnchor(Portee staff, const PorteeObjet* object, int32_t objectIndex, int16_t symbolIndex,
                          int32_t x, int32_t y, int32_t* outX, int32_t* outY, int16_t paramIndex);
void GetSymbolAnchor(Portee staff, const PorteeObjet* object, int32_t objectIndex, const ObjetSymbol* symbol,
                     int32_t* x, int32_t* y);
// The symbol's box at its anchor; the record gives the trill and arpeggio
// lengths (none: their shortest form).
void GetObjetSymbolBox(Portee staff, const ObjetSymbol* symbol, int32_t x, int32_t y, SymbolBox* box,
                       const ParamEffet* record);
void GetTextSymbolBox(Portee staff, const ObjetSymbol* symbol, int32_t x, int32_t y, SymbolBox* box);
// Sets the current port's text style for a symbol; the font's ascent plus
// descent. With a score the size is scaled to its resolution, else to the
// output's.
// The font, size and face a symbol's text is measured in: one without a
// font of its own takes the interface font, plain, at 12 points unless it
// gives a size.
void GetSymbolTextStyle(const ObjetSymbol* symbol, int16_t* font, int* size, uint8_t* face);
int16_t SetSymbolTextStyle(Partition score, Portee staff, int size, int16_t font, uint8_t face);
// The highest top and lowest bottom of the object's symbol boxes, in points
// from the object's height; 0 and 0 without any.
void GetObjetSymbolsExtent(Portee staff, int32_t objectIndex, int16_t* top, int16_t* bottom);
