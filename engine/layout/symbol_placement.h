// Where an attached symbol stands relative to its note when nothing else
// places it: the default placement code of each symbol kind.
#pragma once

#include <cstdint>

constexpr int16_t kPlaceAboveNote = 0x00;
constexpr int16_t kPlaceLeftOfNote = 0x20;
constexpr int16_t kPlaceBelowNote = 0x40;
constexpr int16_t kPlaceRightOfNote = 0x60;
constexpr int16_t kPlaceAboveStaff = 0x80;
constexpr int16_t kPlaceBelowStaff = 0xC0;

// The kind's default placement code, -1 for a kind that has none.
int16_t GetDefaultSymbolPlacement(int16_t kind);
