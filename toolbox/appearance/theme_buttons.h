// Theme buttons: the record the button drawers hand to the box drawer.
// The drawers themselves come with the buttons.
#pragma once

#include <cstdint>

struct ThemeButtonDrawInfo {
  int32_t state;
  int16_t value;
  int16_t adornment;  // 0x01 default button
};
