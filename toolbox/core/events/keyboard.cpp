// Keyboard state in the classic model: modifier bits, the key map and the
// Mac key codes of the scan codes.
#include <array>
#include <cstring>

#include "platform/input_table.h"
#include "toolbox/core/events.h"

// Answers keyboard questions from the platform's own key state. KeyCodeFromScanCode turns scan
// codes into key codes, both for the window messages and for GetKeys, which builds the 128-bit key
// map. GetModifierKeys builds the modifier bits and leaves out Ctrl and Alt while IsAltGrDown
// holds. That test leans on gAltGrFlag, the one variable kept here: CharMessage sets it and a
// key-up clears it. MapClipboardKeys rewrites an event that has already been made.
uint8_t gAltGrFlag = 0;

namespace {

enum : uint8_t {
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_CAPITAL = 0x14,
  VK_RSHIFT = 0xA1,
  VK_RMENU = 0xA5,
};

bool KeyDown(uint8_t virtualKey) { return PlatformInput()->IsKeyDown(virtualKey); }

// Scan code to key code; 0x99 stands for "no key". The codes 0x5B to 0x6F
// have none.
constexpr uint8_t kMainKeyCodes[0x70] = {
    0x00, 0x35, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16,  // 00
    0x1A, 0x1C, 0x19, 0x1D, 0x1B, 0x18, 0x33, 0x30,  // 08
    0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x10, 0x20, 0x22,  // 10
    0x1F, 0x23, 0x21, 0x1E, 0x24, 0x37, 0x00, 0x01,  // 18
    0x02, 0x03, 0x05, 0x04, 0x26, 0x28, 0x25, 0x29,  // 20
    0x27, 0x2A, 0x38, 0x0A, 0x06, 0x07, 0x08, 0x09,  // 28
    0x0B, 0x2D, 0x2E, 0x2B, 0x2F, 0x2C, 0x38, 0x4B,  // 30
    0x3A, 0x31, 0x39, 0x7A, 0x78, 0x63, 0x76, 0x60,  // 38
    0x61, 0x62, 0x64, 0x65, 0x6D, 0x71, 0x6B, 0x59,  // 40
    0x5B, 0x5C, 0x4E, 0x56, 0x57, 0x58, 0x45, 0x53,  // 48
    0x54, 0x55, 0x52, 0x41, 0x4C, 0x3A, 0x32, 0x67,  // 50
    0x6F, 0x00, 0x51, 0x99, 0x99, 0x99, 0x99, 0x99,  // 58
    0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,  // 60
    0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,  // 68
};

// In kExtendedKeys the source is the low byte of a scan code, in kVirtualKeyCodes it is a virtual
// key; the target is a Mac key code in both.
struct KeyPair {
  uint8_t from;
  uint8_t to;
};

// Used for scan codes with bit 0x100 set. The same low byte is another key without it: 0x1C gives
// 0x24 from the main table, 0x11C gives 0x4C here.
constexpr KeyPair kExtendedKeys[] = {
    {0x1C, 0x4C}, {0x1D, 0x3A}, {0x35, 0x51}, {0x38, 0x3B}, {0x45, 0x47},
    {0x47, 0x73}, {0x48, 0x7E}, {0x49, 0x74}, {0x4B, 0x7B}, {0x4D, 0x7C},
    {0x4F, 0x77}, {0x50, 0x7D}, {0x51, 0x79}, {0x52, 0x72}, {0x53, 0x75},
};

// Virtual keys whose key code does not come from the scan code.
constexpr KeyPair kVirtualKeyCodes[] = {
    {0x20, 0x31}, {0x09, 0x30}, {0x0D, 0x24}, {0x08, 0x33}, {0x1B, 0x35},
    {0x70, 0x7A}, {0x71, 0x78}, {0x72, 0x63}, {0x73, 0x76}, {0x74, 0x60},
    {0x75, 0x61}, {0x76, 0x62}, {0x77, 0x64}, {0x78, 0x65}, {0x79, 0x6D},
    {0x7A, 0x67}, {0x7B, 0x6F}, {0x7C, 0x69}, {0x7D, 0x6B}, {0x7E, 0x71},
    {0x21, 0x74}, {0x22, 0x79}, {0x23, 0x77}, {0x24, 0x73}, {0x2D, 0x72},
    {0x2E, 0x75}, {0x25, 0x7B}, {0x26, 0x7E}, {0x27, 0x7C}, {0x28, 0x7D},
    {0x2F, 0x73}, {0x60, 0x52}, {0x61, 0x53}, {0x62, 0x54}, {0x63, 0x55},
    {0x64, 0x56}, {0x65, 0x57}, {0x66, 0x58}, {0x67, 0x59}, {0x68, 0x5B},
    {0x69, 0x5C}, {0x6F, 0x4D}, {0x6A, 0x42}, {0x6D, 0x46}, {0x6B, 0x4E},
    {0x6E, 0x41}, {0x90, 0x47}, {0x6C, 0x4C}, {0x41, 0x0C}, {0x4D, 0x2E},
};

void SetKey(uint8_t keys[16], uint8_t keyCode) {
  // One bit per key code, eight to a byte: 0x39 sets bit 1 of byte 7. The mask keeps the index
  // within the 16 bytes.
  keys[(keyCode >> 3) & 0x0F] |= static_cast<uint8_t>(1u << (keyCode & 7));
}

}  // namespace

uint8_t KeyCodeFromScanCode(uint16_t scanCode) {
  const uint8_t low = scanCode & 0xFF;
  // Keeps the index inside kMainKeyCodes, which has 0x70 entries.
  if (low >= 0x70) return 0;
  uint8_t code = 0x99;
  if (scanCode & 0x100) {
    for (const KeyPair& pair : kExtendedKeys)
      if (pair.from == low) code = pair.to;
  } else {
    code = kMainKeyCodes[low];
  }
  return code == 0x99 ? 0 : code;
}

bool IsAltGrDown() {
  // The right Alt key; or Ctrl and Alt together once a character message
  // has shown them to stand for AltGr.
  if (KeyDown(VK_RMENU)) return true;
  return gAltGrFlag && KeyDown(VK_CONTROL) && KeyDown(VK_MENU);
}

uint16_t GetModifierKeys() {
  uint16_t modifiers = 0;
  if (KeyDown(VK_SHIFT)) modifiers |= shiftKey;
  // The right key sets both bits, so a test for shiftKey alone still sees it.
  if (KeyDown(VK_RSHIFT)) modifiers |= shiftKey | rightShiftKey;
  // AltGr types a character, so its Ctrl and Alt must not read as cmdKey and optionKey.
  if (!IsAltGrDown()) {
    if (KeyDown(VK_CONTROL)) modifiers |= cmdKey;
    if (KeyDown(VK_MENU)) modifiers |= optionKey;
  }
  return modifiers;
}

void GetKeys(uint8_t keys[16]) {
  PumpMessages(false);
  const PlatformInputOps* input = PlatformInput();
  std::array<bool, 256> down{};
  for (int key = 0; key < 256; ++key) down[key] = input->IsKeyDown(static_cast<uint8_t>(key));
  std::memset(keys, 0, 16);
  if (down[VK_SHIFT]) SetKey(keys, 0x38);
  if (down[VK_CONTROL]) SetKey(keys, 0x37);
  if (down[VK_MENU]) SetKey(keys, 0x3A);
  // Caps Lock shows its toggled state, not whether the key is held.
  if (input->IsKeyToggled(VK_CAPITAL)) SetKey(keys, 0x39);
  // These are in the map already; clearing them keeps the scan code loop from looking at them
  // again.
  down[VK_SHIFT] = down[VK_CONTROL] = down[VK_MENU] = down[VK_CAPITAL] = false;
  for (const KeyPair& pair : kVirtualKeyCodes) {
    if (!down[pair.from]) continue;
    SetKey(keys, pair.to);
    // A key placed by the table must not get a second code from its scan code.
    down[pair.from] = false;
  }
  for (int key = 0; key < 256; ++key) {
    if (!down[key]) continue;
    if (uint8_t code = KeyCodeFromScanCode(input->ScanCodeOfKey(static_cast<uint8_t>(key))))
      SetKey(keys, code);
  }
}

void MapClipboardKeys(EventRecord* event) {
  if (!event || (event->what != keyDown && event->what != autoKey)) return;
  const uint32_t character = event->message & 0xFF;
  // Compared as a whole below, so one more of these modifiers stops the mapping.
  const uint16_t held = event->modifiers & (cmdKey | shiftKey | optionKey | 0x1000);
  auto setCharacter = [event](char c) {
    // Just the character byte changes: 0x00057205 becomes 0x00057243 for 'C'.
    event->message = (event->message & ~uintptr_t{0xFF}) | static_cast<uint8_t>(c);
  };
  auto shiftToCtrl = [event] {
    event->modifiers = static_cast<uint16_t>((event->modifiers & ~(shiftKey | rightShiftKey)) |
                                             cmdKey);
  };
  if (character == 5 && held == cmdKey) {
    setCharacter('C');
  } else if (character == 5 && held == shiftKey) {
    setCharacter('V');
    shiftToCtrl();
  } else if ((character == 6 || character == 0x7F) && held == shiftKey) {
    // Delete carries 0x7F; 6 is kept for callers that post it directly.
    setCharacter('X');
    shiftToCtrl();
  }
}
