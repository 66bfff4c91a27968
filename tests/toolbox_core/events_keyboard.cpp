// Keyboard state: scan codes to key codes, the key map, modifier bits and
// the clipboard keys.
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/events.h"

namespace events_keyboard {

// Checks four pieces of keyboard code: translating scan codes to key codes, filling the 128-bit
// key map with GetKeys, telling AltGr apart from Ctrl plus Alt, and rewriting Insert and Delete as
// clipboard shortcuts. The key map and modifier tests build a FakePlatform and set bits in its
// static keysDown and keysToggled sets, which the code under test reads through the input table.
// The other two pass plain values in and need no fake.
TEST(KeyCodes, ScanCodesMapThroughTheMainAndExtendedTables) {
  struct Case {
    uint16_t scanCode;
    uint8_t keyCode;
  };
  // Bit 0x100 picks the extended table, so 0x1C gives 0x24 but 0x11C gives 0x4C. Zero is also the
  // result for codes without a mapping, such as 0x5B.
  const Case cases[] = {
      {0x01, 0x35},  {0x1E, 0x00},  {0x10, 0x0C},  {0x1C, 0x24},  {0x3B, 0x7A},
      {0x45, 0x71},  {0x5A, 0x51},  {0x5B, 0x00},  {0x6F, 0x00},  {0x70, 0x00},
      {0xFF, 0x00},  {0x11C, 0x4C}, {0x148, 0x7E}, {0x145, 0x47}, {0x153, 0x75},
      {0x101, 0x00}, {0x170, 0x00}, {0x21E, 0x00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyCodeFromScanCode(c.scanCode), c.keyCode) << std::hex << c.scanCode;
}

// Bits run from the lowest upwards within a byte: code 0x3A is byte 7, bit 2. The code must be
// below 0x80 to stay inside the 16 bytes.
bool KeyInMap(const uint8_t keys[16], uint8_t code) {
  return (keys[code >> 3] >> (code & 7)) & 1;
}

int KeysInMap(const uint8_t keys[16]) {
  int count = 0;
  for (int i = 0; i < 16; ++i) count += __builtin_popcount(keys[i]);
  return count;
}

TEST(KeyMap, HeldKeysSetTheirKeyCodes) {
  FakePlatform fake;
  struct Case {
    std::initializer_list<uint8_t> down;
    std::initializer_list<uint8_t> codes;
  };
  const Case cases[] = {
      {{}, {}},
      {{0x10}, {0x38}},               // Shift
      {{0x11, 0x12}, {0x37, 0x3A}},   // Ctrl (command) and Alt
      {{0x20}, {0x31}},               // space, from the pair table
      {{0x41}, {0x0C}},               // A, from the pair table
      {{0x42}, {0x0B}},               // B, from its scan code
      {{0x26, 0x70}, {0x7E, 0x7A}},   // Up and F1
      {{0x60}, {0x52}},               // keypad 0
  };
  for (const Case& c : cases) {
    // The set is static, so keys of the previous case would otherwise still be down.
    FakePlatform::keysDown.reset();
    for (uint8_t key : c.down) FakePlatform::keysDown.set(key);
    uint8_t keys[16];
    GetKeys(keys);
    // Together with the lookups below, an equal count proves that no extra key is set.
    EXPECT_EQ(KeysInMap(keys), static_cast<int>(c.codes.size()));
    for (uint8_t code : c.codes) EXPECT_TRUE(KeyInMap(keys, code)) << std::hex << int(code);
  }
}

TEST(KeyMap, CapsLockCountsWhenToggledNotWhenHeld) {
  FakePlatform fake;
  uint8_t keys[16];
  FakePlatform::keysDown.set(0x14);
  GetKeys(keys);
  EXPECT_EQ(KeysInMap(keys), 0);
  FakePlatform::keysDown.reset();
  FakePlatform::keysToggled.set(0x14);
  GetKeys(keys);
  EXPECT_TRUE(KeyInMap(keys, 0x39));
  EXPECT_EQ(KeysInMap(keys), 1);
}

TEST(KeyModifiers, AltGrNeedsTheRightAltOrTheFlag) {
  FakePlatform fake;
  FakePlatform::keysDown.set(0x11);
  FakePlatform::keysDown.set(0x12);
  EXPECT_FALSE(IsAltGrDown());
  EXPECT_EQ(GetModifierKeys(), cmdKey | optionKey);
  gAltGrFlag = 1;
  EXPECT_TRUE(IsAltGrDown());
  EXPECT_EQ(GetModifierKeys(), 0);
  gAltGrFlag = 0;
  // The flag is already cleared, so the right Alt key alone must turn the held Ctrl and Alt into
  // AltGr.
  FakePlatform::keysDown.set(0xA5);
  EXPECT_TRUE(IsAltGrDown());
}

TEST(ClipboardKeys, InsertAndDeleteBecomeCopyPasteCut) {
  struct Case {
    int16_t what;
    uint32_t message;
    uint16_t modifiers;
    uint32_t expectedMessage;
    uint16_t expectedModifiers;
  };
  // The low byte of the message is replaced and the key code above it stays: 0x7205 becomes
  // 0x7256. Shift bits 0x0200 and 0x2000 give way to 0x0100, so 0x2201 becomes 0x0101.
  const Case cases[] = {
      {keyDown, 0x7205, 0x0101, 0x7243, 0x0101},  // Ctrl+Insert: C
      {autoKey, 0x7205, 0x0201, 0x7256, 0x0101},  // Shift+Insert: Ctrl+V
      {keyDown, 0x7205, 0x2201, 0x7256, 0x0101},  // right Shift too
      {keyDown, 0x0006, 0x0201, 0x0058, 0x0101},  // Shift+6: Ctrl+X
      {keyDown, 0x757F, 0x0201, 0x7558, 0x0101},  // Shift+Delete: Ctrl+X
      {keyDown, 0x7205, 0x0301, 0x7205, 0x0301},  // Ctrl+Shift+Insert: unchanged
      {keyDown, 0x7205, 0x0901, 0x7205, 0x0901},  // Ctrl+Alt+Insert: unchanged
      {keyDown, 0x7205, 0x0001, 0x7205, 0x0001},  // Insert alone
      {keyUp, 0x7205, 0x0101, 0x7205, 0x0101},    // not a key-down
      {keyDown, 0x0041, 0x0201, 0x0041, 0x0201},
  };
  for (const Case& c : cases) {
    EventRecord event{};
    event.what = c.what;
    event.message = c.message;
    event.modifiers = c.modifiers;
    MapClipboardKeys(&event);
    EXPECT_EQ(event.message, c.expectedMessage) << std::hex << c.message << " " << c.modifiers;
    EXPECT_EQ(event.modifiers, c.expectedModifiers) << std::hex << c.message;
  }
}

}  // namespace events_keyboard
