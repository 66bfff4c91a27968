// Key messages become key events: a plain key gives its key-down from the
// character message and two key-ups; Ctrl keys come from the key-down;
// special keys carry fixed messages; Alt with a letter stands for a menu or
// a classic key code; Alt+F4 closes the frame.
#include "tests/toolbox_core/pump_test_support.h"

namespace pump_keys {

constexpr uint8_t kControl = 0x11, kAlt = 0x12, kF4 = 0x73, kPrintScreen = 0x2C, kPause = 0x13;

// Outside the accented row, the character sent and the macRoman byte have the same value, while
// virtualKey is the upper-case letter or digit. For the key b these are 0x62 and 0x42, so a mix-up
// of the two shows in the expected messages.
struct PlainKey {
  uint8_t virtualKey;
  char16_t character;
  uint8_t keyCode;  // of the key's scan code
  uint8_t macRoman;
};

class PlainKeys : public PumpTest, public ::testing::WithParamInterface<PlainKey> {};

TEST_P(PlainKeys, GiveAKeyDownFromTheCharacterAndTwoKeyUps) {
  const PlainKey key = GetParam();
  KeyDown(key.virtualKey);
  Char(key.character, key.virtualKey);
  KeyUp(key.virtualKey);
  const std::vector<EventRecord> events = TakeEvents();
  // Three messages in, three events out: the WM_KEYDOWN itself posts nothing here, and the release
  // accounts for two of the events.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].what, keyDown);
  // The key code fills bits 8 to 15 and the Mac Roman byte the low eight: b gives 0x0B << 8 | 0x62
  // = 0x0B62.
  EXPECT_EQ(events[0].message, uintptr_t{key.keyCode} << 8 | key.macRoman);
  EXPECT_EQ(events[1].what, keyUp);
  // A release has no character message, so its low byte is the virtual key instead: 0x0B42 for b,
  // then the bare 0x42 in the second key-up.
  EXPECT_EQ(events[1].message, uintptr_t{key.keyCode} << 8 | key.virtualKey);
  EXPECT_EQ(events[2].what, keyUp);
  EXPECT_EQ(events[2].message, uintptr_t{key.virtualKey});
}

TEST_P(PlainKeys, LeaveTheUnicodeCharacterInLastKeyUnicode) {
  const PlainKey key = GetParam();
  KeyDown(key.virtualKey);
  Char(key.character, key.virtualKey);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  // The event has room for only one Mac Roman byte, so the full UTF-16 unit is read from this
  // global after GetNextEvent. For e acute the event holds 0x8E and the global 0x00E9.
  EXPECT_EQ(LastKeyUnicode, key.character);
}

INSTANTIATE_TEST_SUITE_P(Keys, PlainKeys,
                         ::testing::Values(PlainKey{0x41, u'a', 0x00, 'a'},
                                           PlainKey{0x42, u'b', 0x0B, 'b'},
                                           PlainKey{0x31, u'1', 0x12, '1'},
                                           // e acute from a dead key: Mac Roman 0x8E
                                           PlainKey{0x45, u'\u00E9', 0x0E, 0x8E}));

TEST_F(PumpTest, CtrlWithALetterPostsTheUpperCaseLetterAndDropsTheControlCharacter) {
  KeyDown(kControl);
  KeyDown(0x43);     // C
  Char(0x03, 0x43);  // the system's control character
  KeyUp(0x43);
  KeyUp(kControl);
  const std::vector<EventRecord> events = TakeEvents();
  // Five messages give four events: one key-down and two key-ups for C, and one key-up for Ctrl.
  // Neither Ctrl's own key-down nor the character 0x03 adds one.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].what, keyDown);
  EXPECT_EQ(events[0].message, uintptr_t{0x0843});  // key code 0x08, 'C'
  // Key-ups keep the whole key message.
  EXPECT_EQ(events[1].what, keyUp);
  // The upper half is the Unicode character 0x0043, the lower half key code 0x08 with 'C'. The
  // key-down above shows only the lower half.
  EXPECT_EQ(events[1].message, uintptr_t{0x00430843});
  EXPECT_EQ(events[2].message, uintptr_t{0x43});
  // Ctrl's own key-up: only the bare virtual key.
  EXPECT_EQ(events[3].what, keyUp);
  EXPECT_EQ(events[3].message, uintptr_t{kControl});
  // Releasing Ctrl must clear the flag, or the next plain letter would be translated as a Ctrl
  // key.
  EXPECT_EQ(gCtrlDown, 0);
}

struct CtrlKey {
  uint8_t virtualKey;
  // Wide enough to be shifted into the upper half of the 32-bit result that the test compares.
  int32_t character;
  bool shift;
};

class CtrlKeys : public PumpTest, public ::testing::WithParamInterface<CtrlKey> {};

TEST_P(CtrlKeys, TranslateToTheirCharacterInBothHalves) {
  const CtrlKey key = GetParam();
  // The flags are set directly, so no key message is needed and the translation is tested by
  // itself; the fixture's ResetKeys clears them between cases.
  gCtrlDown = 1;
  gShiftDown = key.shift ? 1 : 0;
  // The upper half is the Unicode character and the lower half the event's character: 'Z' gives
  // 0x005A005A. No key code is in this result, though the Ctrl+C event above carries one.
  EXPECT_EQ(TranslateKeyDown(key.virtualKey, true), key.character << 16 | key.character);
  gCtrlDown = 0;
  // Shift keeps the state of the case here, so the zero depends on Ctrl alone.
  EXPECT_EQ(TranslateKeyDown(key.virtualKey, true), 0) << "without Ctrl the character message posts";
}

// Key 0xE2 stands twice because Shift picks between '<' and '>'. The last row, 0xC0, expects 0
// even with Ctrl held: a key without a Ctrl character translates to nothing.
INSTANTIATE_TEST_SUITE_P(Keys, CtrlKeys,
                         ::testing::Values(CtrlKey{0x5A, 'Z', false}, CtrlKey{0x39, '9', false},
                                           CtrlKey{0x61, '1', false}, CtrlKey{0x6A, '*', false},
                                           CtrlKey{0xDC, '*', false}, CtrlKey{0xBE, '.', false},
                                           CtrlKey{0xBF, ':', false}, CtrlKey{0xBB, '=', false},
                                           CtrlKey{0xDF, '!', false}, CtrlKey{0xE2, '<', false},
                                           CtrlKey{0xE2, '>', true}, CtrlKey{0x0D, 0x0D, false},
                                           CtrlKey{0xC0, 0, false}));

TEST_F(PumpTest, AltGrKeysGiveTheirCharacterNotACtrlKey) {
  FakePlatform::keysDown.set(kControl);
  FakePlatform::keysDown.set(kAlt);
  // AltGr reaches Windows programs as Ctrl plus right Alt, so the right Alt key is what tells it
  // from a real Ctrl combination.
  FakePlatform::keysDown.set(0xA5);  // right Alt
  gCtrlDown = gAltDown = 1;
  // Zero although gCtrlDown is set: a translated Ctrl key here would post a second key-down beside
  // the '@' of the character message.
  EXPECT_EQ(TranslateKeyDown(0x51, true), 0);
  Char(u'@', 0x51);
  const std::vector<EventRecord> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message & 0xFF, uintptr_t{'@'});
  EXPECT_EQ(gAltGrFlag, 1);
}

struct FixedKey {
  uint8_t virtualKey;
  // The upper half is the value for LastKeyUnicode, the lower half the key code and character of
  // the event.
  uint32_t message;
};

class FixedKeys : public PumpTest, public ::testing::WithParamInterface<FixedKey> {};

TEST_P(FixedKeys, PostTheirFixedMessageOnKeyDown) {
  const FixedKey key = GetParam();
  // The translation already includes the key code, so the table value is compared whole.
  EXPECT_EQ(static_cast<uint32_t>(TranslateKeyDown(key.virtualKey, true)), key.message);
  KeyDown(key.virtualKey);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  // Page Up, 0x000B740B, splits into the event message 0x740B and the Unicode value 0x000B.
  EXPECT_EQ(record.message, uintptr_t{key.message & 0xFFFF});
  EXPECT_EQ(LastKeyUnicode, key.message >> 16);
}

INSTANTIATE_TEST_SUITE_P(Keys, FixedKeys,
                         ::testing::Values(FixedKey{0x21, 0x000B740B},   // Page Up
                                           FixedKey{0x24, 0x00017301},   // Home
                                           FixedKey{0x25, 0x001C7B1C},   // Left
                                           FixedKey{0x28, 0x001F7D1F},   // Down
                                           FixedKey{0x2D, 0x00057205},   // Insert
                                           FixedKey{0x2E, 0x007F757F},   // Delete
                                           FixedKey{0x70, 0x7A107A10},   // F1
                                           FixedKey{0x7B, 0x6F106F10},   // F12
                                           FixedKey{0x91, 0x6B106B10},   // Scroll Lock
                                           FixedKey{0x90, 0x471B471B})); // Num Lock

TEST_F(PumpTest, PauseIsConsumedOnKeyDown) {
  KeyDown(kPause);
  EventRecord record;
  // The mask asks for key-downs only, so the test says nothing about events of other kinds.
  EXPECT_FALSE(GetNextEvent(keyDownMask, &record));
}

struct AltLetter {
  char16_t character;
  uint8_t keyCode;
};

class AltLetters : public PumpTest, public ::testing::WithParamInterface<AltLetter> {};

TEST_P(AltLetters, WithoutAMenuMnemonicPostOnlyTheKeyCode) {
  const AltLetter letter = GetParam();
  KeyDown(kAlt, true);
  // Clearing bit 0x20 turns a lower-case letter into its virtual key, 'd' 0x64 into 0x44, and
  // leaves a capital such as 'M' as it is.
  KeyDown(static_cast<uint8_t>(letter.character & ~0x20), true);
  Send(WM_SYSCHAR, letter.character);
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  // The character byte stays zero: 'd' gives 0x0200. The fixture installs no menu titles, so no
  // mnemonic can claim the letter first.
  EXPECT_EQ(record.message, uintptr_t{letter.keyCode} << 8);
  EXPECT_EQ(LastKeyUnicode, 0);
  // The WM_SYSKEYDOWN messages of Alt and the letter must not post key-downs of their own.
  EXPECT_FALSE(GetNextEvent(keyDownMask, &record));
}

// 'M' and 'm' share key code 0x29: the case of the letter makes no difference.
INSTANTIATE_TEST_SUITE_P(Keys, AltLetters,
                         ::testing::Values(AltLetter{u'd', 0x02}, AltLetter{u'M', 0x29},
                                           AltLetter{u'm', 0x29}, AltLetter{u'p', 0x23},
                                           AltLetter{u'T', 0x11}, AltLetter{u'w', 0x06}));

TEST_F(PumpTest, AltWithAnotherLetterGoesToTheDefaultProcedure) {
  bool callDefault = false;
  // Called directly, not through Send, because the test needs the return value and the callDefault
  // flag, which the window procedure does not pass on.
  EXPECT_FALSE(HandleCommonMessage(frame_, WM_SYSCHAR, u'x', 0, &callDefault));
  EXPECT_TRUE(TakeEvents().empty());
}

MenuBarTitle gMenus[2];
// Stands in for the menu bar as the MenuTitle hook. False for an index out of range keeps the
// array access in bounds and tells the caller that there is no such title.
bool TwoMenus(int16_t index, MenuBarTitle* title) {
  if (index < 0 || index >= 2) return false;
  *title = gMenus[index];
  return true;
}

TEST_F(PumpTest, AltWithAMenuMnemonicClicksTheMenuTitle) {
  // The disabled title comes first with the same mnemonic, so a search that stopped at the first
  // match would click at h = 20 instead of 130.
  gMenus[0] = MenuBarTitle{'M', true, Rect{0, 0, 20, 40}};     // switched off
  gMenus[1] = MenuBarTitle{'M', false, Rect{0, 100, 20, 160}};
  gWindowLayerHooks.MenuTitle = TwoMenus;
  gGlobalMouse = Point{300, 400};
  Send(WM_SYSCHAR, u'm');
  const std::vector<EventRecord> events = TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].what, mouseDown);
  EXPECT_EQ(events[1].what, mouseUp);
  for (const EventRecord& e : events) {
    // The click lands in the middle of the enabled title: h = (100 + 160) / 2 = 130, v = (0 + 20)
    // / 2 = 10.
    EXPECT_EQ(e.where.h, 130);
    EXPECT_EQ(e.where.v, 10);
  }
  // The mouse position is as it was before the click, so the simulated click leaves no trace in
  // it. Point takes v first, hence 300 and 400 in turn.
  EXPECT_EQ(gGlobalMouse.h, 400);
  EXPECT_EQ(gGlobalMouse.v, 300);
}

TEST_F(PumpTest, AltF4PostsACloseToTheFrame) {
  KeyDown(kAlt, true);
  KeyDown(kF4, true);
  PlatformMessage message;
  // The close is posted, not carried out at once, so it waits in the platform's queue; true
  // removes it from there.
  ASSERT_TRUE(PlatformWindowSystem()->PeekMessage(&message, true));
  EXPECT_EQ(message.window, frame_);
  EXPECT_EQ(message.message, uint32_t{WM_CLOSE});
  EventRecord record;
  EXPECT_FALSE(GetNextEvent(keyDownMask, &record));
}

TEST_F(PumpTest, AltF4WithCtrlHeldIsAnOrdinaryKey) {
  KeyDown(kControl);
  KeyDown(kAlt, true);
  KeyDown(kF4, true);
  PlatformMessage message;
  EXPECT_FALSE(PlatformWindowSystem()->PeekMessage(&message, false));
  EventRecord record;
  ASSERT_TRUE(GetNextEvent(keyDownMask, &record));
  // With Ctrl held F4 keeps a fixed message in the form of the other function keys: key code 0x76
  // over the character 0x10.
  EXPECT_EQ(record.message, uintptr_t{0x7610});
}

TEST_F(PumpTest, PrintScreenReleasedEmptiesTheScrap) {
  ZeroScrap();
  ASSERT_EQ(PutScrap(4, kScrapTextType, "kept"), noErr);
  // The release of another key comes first, to show that the scrap is emptied by Print Screen and
  // not by just any key-up.
  KeyUp(0x41);
  EXPECT_EQ(GetScrap(nullptr, kScrapTextType, nullptr), 4);
  KeyUp(kPrintScreen);
  EXPECT_EQ(GetScrap(nullptr, kScrapTextType, nullptr), noTypeErr);
}

// Fills in for the input method and returns the number of units written, or 0 without touching the
// buffer when it is too small. The last two units are equal on purpose.
int32_t ThreeKanji(PlatformWindow, char16_t* units, int32_t capacity) {
  if (capacity < 3) return 0;
  units[0] = u'\u697D';
  units[1] = u'\u8B5C';
  units[2] = u'\u8B5C';
  return 3;
}

TEST_F(PumpTest, AComposedTextPostsOneKeyDownPerUnit) {
  // The copy keeps the other operations working and replaces only the one under test. It is a
  // local, so the previous table must be put back before the test ends.
  PlatformWindowSystemOps withInputMethod = *PlatformWindowSystem();
  withInputMethod.TakeCompositionResult = ThreeKanji;
  const PlatformWindowSystemOps* previous = SetPlatformWindowSystem(&withInputMethod);
  Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  Send(WM_IME_CHAR, u'\u697D', 0);  // already posted by the composition
  SetPlatformWindowSystem(previous);
  std::vector<uint16_t> units;
  EventRecord record;
  while (GetNextEvent(keyDownMask, &record)) units.push_back(LastKeyUnicode);
  // The same character twice is typed twice, not repeated.
  EXPECT_EQ(units, (std::vector<uint16_t>{0x697D, 0x8B5C, 0x8B5C}));
}

}  // namespace pump_keys
