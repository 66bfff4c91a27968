// The keyboard as the toolbox sees it, in Windows virtual-key codes and scan
// codes (the currency of the toolbox's key tables). The headless default
// reports no key down; tests and display back-ends install their own table.
#pragma once

#include <cstdint>

struct PlatformInputOps {
  // True while the key is held.
  bool (*IsKeyDown)(uint8_t virtualKey);
  // True while a toggle key (Caps Lock, Num Lock) is on.
  bool (*IsKeyToggled)(uint8_t virtualKey);
  // The key's scan code, with 0x100 set for an extended key; 0 when none.
  uint16_t (*ScanCodeOfKey)(uint8_t virtualKey);
  // The longest pause between the two clicks of a double click.
  uint32_t (*DoubleClickMilliseconds)();
};

const PlatformInputOps* PlatformInput();
// Install another table; null puts the default back. Returns the previous one.
const PlatformInputOps* SetPlatformInput(const PlatformInputOps* ops);

// The scan codes of a standard PC keyboard by virtual key (US layout); back-ends
// that know only the virtual key use it.
uint16_t StandardScanCodeOfKey(uint8_t virtualKey);
