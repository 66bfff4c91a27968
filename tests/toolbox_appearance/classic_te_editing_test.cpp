// Classic TextEdit editing: keys with their modifiers in both typing
// modes, the selection kept unordered by Shift until it is put in order,
// clicks and double clicks, the clipboard, and the 65534-byte limit.
#include "tests/toolbox_appearance/classic_te_fixture.h"

namespace classic_te_editing_test {

using classic_te_fixture::ClassicTETest;
using classic_te_fixture::gHeld;
using classic_te_fixture::gMilliseconds;
using classic_te_fixture::Text;

// TEKey takes typed characters and editing keys as the same kind of byte. Return, 13, has no name
// here and goes in as a CR.
constexpr uint8_t kHome = 1, kEnd = 4, kInsert = 5, kBackspace = 8, kEscape = 27, kLeft = 28, kRight = 29,
                  kUp = 30, kDown = 31, kDelete = 127;
// The masks must match the ones HeldKey tests in gHeld, or the modifiers would never read as held.
constexpr uint16_t kCtrl = 0x100, kShift = 0x200;

// One row: the starting text and selection, the modifiers held through all its keys, and the state
// wanted afterwards. wantStart may be greater than wantEnd, as Shift+Left moves selEnd alone.
struct KeyCase {
  const char* name;
  std::string text;
  int32_t selStart, selEnd;
  uint16_t modifiers;
  uint8_t insertMode;
  std::vector<uint8_t> keys;
  std::string wantText;
  int32_t wantStart, wantEnd;
};

TEST_F(ClassicTETest, KeysEditAndMoveTheSelection) {
  // Offsets count bytes, the CR included. In "abc\rdef" the lines start at 0 and 4, so Down from 1
  // gives 4 + 1 = 5 and Up from 6 gives 6 - 4 = 2. In "word, word" the second word starts at 6,
  // where Ctrl+Left from 10 stops.
  const KeyCase cases[] = {
      {"typing replaces a selection", "hello world", 0, 5, 0, 1, {'J'}, "J world", 1, 1},
      {"overwrite replaces the next byte", "abcd", 1, 1, 0, 0, {'X'}, "aXcd", 2, 2},
      {"overwrite before a CR inserts", "ab\rcd", 2, 2, 0, 0, {'X'}, "abX\rcd", 3, 3},
      {"overwrite at the end inserts", "ab", 2, 2, 0, 0, {'X'}, "abX", 3, 3},
      {"Backspace deletes the byte before", "abc", 2, 2, 0, 1, {kBackspace}, "ac", 1, 1},
      {"Backspace at 0 changes nothing", "abc", 0, 0, 0, 1, {kBackspace}, "abc", 0, 0},
      {"forward delete at the end changes nothing", "abc", 3, 3, 0, 1, {kDelete}, "abc", 3, 3},
      {"forward delete removes the next byte", "abc", 1, 1, 0, 1, {kDelete}, "ac", 1, 1},
      {"Escape does nothing", "abc", 1, 2, 0, 1, {kEscape}, "abc", 1, 2},
      {"Shift+Left moves only selEnd", "abcd", 2, 2, kShift, 1, {kLeft}, "abcd", 2, 1},
      {"Shift+Left twice stays unordered", "abcd", 2, 2, kShift, 1, {kLeft, kLeft}, "abcd", 2, 0},
      {"Shift+Right extends forward", "abcd", 2, 2, kShift, 1, {kRight}, "abcd", 2, 3},
      {"Left collapses to one back", "abcd", 2, 2, 0, 1, {kLeft}, "abcd", 1, 1},
      {"Left at 0 stays", "abcd", 0, 0, 0, 1, {kLeft}, "abcd", 0, 0},
      {"Up on the first line goes to 0", "abc", 2, 2, 0, 1, {kUp}, "abc", 0, 0},
      {"Down on the last line goes to the end", "ab\rcd", 4, 4, 0, 1, {kDown}, "ab\rcd", 5, 5},
      {"Down from the first line", "abc\rdef", 1, 1, 0, 1, {kDown}, "abc\rdef", 5, 5},
      {"Up from the second line", "abc\rdef", 6, 6, 0, 1, {kUp}, "abc\rdef", 2, 2},
      {"Ctrl+Left over a comma and a blank", "word, word", 10, 10, kCtrl, 1, {kLeft}, "word, word", 6, 6},
      {"Ctrl+Left twice", "word, word", 10, 10, kCtrl, 1, {kLeft, kLeft}, "word, word", 0, 0},
      {"Ctrl+Right over a word then a comma", "word, word", 0, 0, kCtrl, 1, {kRight, kRight}, "word, word", 10, 10},
      {"Home goes to the line start", "ab\rcd", 5, 5, 0, 1, {kHome}, "ab\rcd", 3, 3},
      {"End stops before the CR", "ab\rcd", 0, 0, 0, 1, {kEnd}, "ab\rcd", 2, 2},
      {"End on the last line", "ab\rcd", 3, 3, 0, 1, {kEnd}, "ab\rcd", 5, 5},
      {"Ctrl+Home", "ab\rcd", 5, 5, kCtrl, 1, {kHome}, "ab\rcd", 0, 0},
      {"Ctrl+End", "ab\rcd", 0, 0, kCtrl, 1, {kEnd}, "ab\rcd", 5, 5},
      {"Shift+Home selects back to the line start", "ab\rcd", 5, 5, kShift, 1, {kHome}, "ab\rcd", 5, 3},
      {"Return inserts a CR", "ab", 1, 1, 0, 1, {13}, "a\rb", 2, 2},
      {"Insert switches to overwriting", "abc", 0, 0, 0, 1, {kInsert, 'X'}, "Xbc", 1, 1},
  };
  for (const KeyCase& c : cases) {
    // The typing mode is a global that the Insert key changes, so each row sets its own.
    TEInsertMode = c.insertMode;
    gHeld = 0;
    TEHandle te = NewRecord(c.text);
    ASSERT_NE(te, nullptr);
    TESetSelect(c.selStart, c.selEnd, te);
    TEActivate(te);
    gHeld = c.modifiers;
    // Each key starts from the selection the one before left: Shift+Left twice from 2 takes selEnd
    // to 1 and then 0 while selStart stays at 2.
    for (uint8_t key : c.keys) TEKey(key, te);
    EXPECT_EQ(Text(te), c.wantText) << c.name;
    EXPECT_EQ((*te)->selStart, c.wantStart) << c.name;
    EXPECT_EQ((*te)->selEnd, c.wantEnd) << c.name;
    EXPECT_EQ((*te)->teLength, c.wantText.size()) << c.name;
    // Every key leaves the caret to be shown at the next idle call.
    EXPECT_EQ((*te)->caretTime, 0u) << c.name;
    EXPECT_EQ((*te)->active, 1) << c.name;
  }
}

TEST_F(ClassicTETest, AShiftJisPairMovesAndGoesWhole) {
  InterfaceLanguage = 5;
  // Four bytes: the pair fills offsets 1 and 2, so 3 is the offset after it. The literal is split
  // because "b" is a hex digit and would otherwise join the escape before it.
  const std::string text = "a\x82\xA0" "b";
  struct Case {
    int32_t at;
    uint8_t key;
    std::string wantText;
    int32_t want;
  } const cases[] = {
      {3, kBackspace, "ab", 1},
      {1, kDelete, "ab", 1},
      {3, kLeft, text, 1},
      {1, kRight, text, 3},
  };
  for (const Case& c : cases) {
    TEHandle te = NewRecord(text);
    TESetSelect(c.at, c.at, te);
    TEKey(c.key, te);
    EXPECT_EQ(Text(te), c.wantText) << int(c.key);
    EXPECT_EQ((*te)->selStart, c.want) << int(c.key);
  }
  // On another interface the bytes are characters of their own.
  InterfaceLanguage = 1;
  TEHandle te = NewRecord(text);
  TESetSelect(3, 3, te);
  TEKey(kBackspace, te);
  EXPECT_EQ(Text(te), "a\x82" "b");
}

TEST_F(ClassicTETest, AnUnorderedSelectionIsPutInOrderBySetSelectAndDelete) {
  TEHandle te = NewRecord("abcdef");
  TESetSelect(4, 4, te);
  gHeld = kShift;
  TEKey(kLeft, te);
  TEKey(kLeft, te);
  EXPECT_EQ((*te)->selStart, 4);
  EXPECT_EQ((*te)->selEnd, 2);
  gHeld = 0;
  TESetSelect((*te)->selStart, (*te)->selEnd, te);
  EXPECT_EQ((*te)->selStart, 2);
  EXPECT_EQ((*te)->selEnd, 4);

  gHeld = kShift;
  TEKey(kLeft, te);  // from 4 back to 3: selEnd 3 after selStart 2
  // Shift is still held, so the two keys below take selEnd from 5 to 3 and leave selStart at 5.
  TESetSelect(5, 5, te);
  TEKey(kLeft, te);
  TEKey(kLeft, te);
  ASSERT_GT((*te)->selStart, (*te)->selEnd);
  gHeld = 0;
  TEDelete(te);
  // The bytes from 3 up to 5, "de", are gone and the caret stands where they began.
  EXPECT_EQ(Text(te), "abcf");
  EXPECT_EQ((*te)->selStart, 3);
  EXPECT_EQ((*te)->selEnd, 3);
}

TEST_F(ClassicTETest, ASecondClickWithinTheIntervalSelectsTheWord) {
  TEHandle te = NewRecord("alpha beta, gamma");
  // Two pixels down, because a point on destRect.top itself gives offset 0 whatever its h.
  const int16_t v = int16_t((*te)->destRect.top + 2);
  auto pointAt = [&](int32_t offset) {
    // One pixel past the byte's left edge keeps the point nearer to this offset than to the next.
    return Point{v, int16_t((*te)->destRect.left + offset * charWidth_ + 1)};
  };
  auto click = [&](int32_t offset, bool extend) {
    const Point p = pointAt(offset);
    gGlobalMouse = p;
    TEClick(p, extend, te);
  };
  // The steps run in order on one record, each from the clock and selection the last one left.
  // Counted from the first click, the second and third come at 100 and 200 ms, inside the 500 ms
  // interval, and the fourth at 2200. The Shift click at 4300 starts a new interval, so the click
  // at 4400 selects "alpha", 0 to 5.
  struct Step {
    const char* name;
    int32_t offset;
    bool extend;
    uint64_t after;  // milliseconds since the last step
    int32_t wantStart, wantEnd;
  } const steps[] = {
      {"a single click", 2, false, 0, 2, 2},
      {"a second click elsewhere within the interval", 7, false, 100, 6, 10},
      // The double click did not restart the interval: still within it.
      {"a third click within the interval", 13, false, 100, 12, 17},
      {"a click after the interval", 13, false, 2000, 13, 13},
      {"a Shift click within the interval never doubles", 3, true, 100, 3, 13},
      {"a Shift click after the interval", 15, true, 2000, 3, 15},
      {"restarted the interval: a quick click selects its word", 1, false, 100, 0, 5},
  };
  for (const Step& s : steps) {
    gMilliseconds += s.after;
    click(s.offset, s.extend);
    EXPECT_EQ((*te)->selStart, s.wantStart) << s.name;
    EXPECT_EQ((*te)->selEnd, s.wantEnd) << s.name;
    EXPECT_EQ((*te)->active, 1) << s.name;
  }
}

TEST_F(ClassicTETest, CopyAndPasteGoThroughTheScrapsText) {
  TEHandle te = NewRecord("one two three");
  TESetSelect(4, 7, te);
  TECopy(te);
  // A null handle asks for the length alone, here the 3 bytes of "two".
  EXPECT_EQ(GetScrap(nullptr, kScrapTextType, nullptr), 3);
  EXPECT_EQ(GetScrap(nullptr, kScrapStyleType, nullptr), noTypeErr);  // plain records copy no styles
  TESetSelect(0, 3, te);
  TEPaste(te);
  EXPECT_EQ(Text(te), "two two three");
  EXPECT_EQ((*te)->selStart, 3);
  EXPECT_EQ((*te)->selEnd, 3);
  // An empty selection copies nothing but still empties the scrap.
  TECopy(te);
  EXPECT_EQ(GetScrap(nullptr, kScrapTextType, nullptr), noTypeErr);
}

TEST_F(ClassicTETest, APasteWithoutTextOnlyDeletes) {
  TEHandle te = NewRecord("keep this");
  ZeroScrap();
  const char picture[] = "PICT";
  PutScrap(4, 0x50494354, picture);
  // The selection is " this" with its blank. It goes although the scrap has no text to put in its
  // place, leaving "keep" and the caret at 4.
  TESetSelect(4, 9, te);
  TEPaste(te);
  EXPECT_EQ(Text(te), "keep");
  EXPECT_EQ((*te)->selStart, 4);
}

// Short lines keep the layout of 65534 bytes quick.
std::string Lines(int32_t length) {
  std::string text;
  while (int32_t(text.size()) < length) text += "line\r";
  // The loop adds whole lines and may overshoot, so the text is cut to the exact length: 65534 is
  // 13106 lines of 5 bytes and then "line" without its CR.
  text.resize(size_t(length));
  return text;
}

TEST_F(ClassicTETest, NothingPassesTheLengthLimit) {
  const std::string full = Lines(kTEMaxLength);
  TEHandle te = NewRecord(full);
  ASSERT_EQ((*te)->teLength, kTEMaxLength);
  TESetSelect(10, 10, te);
  TEKey('y', te);
  EXPECT_EQ((*te)->teLength, kTEMaxLength);
  EXPECT_EQ(Text(te), full);
  EXPECT_EQ((*te)->selStart, 10);
  const char more[] = "abc";
  TEInsert(more, 3, nullptr, te);
  EXPECT_EQ(Text(te), full);

  // An insertion is cut at the limit; a paste that does not fit inserts nothing.
  TEHandle small = NewRecord(Lines(kTEMaxLength - 2));
  // Two bytes are free, so "abc" goes in as "ab" before the "l" of the first line, and the caret
  // moves by the 2 bytes that went in, not the 3 asked for.
  TESetSelect(0, 0, small);
  TEInsert(more, 3, nullptr, small);
  EXPECT_EQ((*small)->teLength, kTEMaxLength);
  EXPECT_EQ(Text(small).substr(0, 3), "abl");
  EXPECT_EQ((*small)->selStart, 2);
  TEKey(kBackspace, small);
  TEKey(kBackspace, small);
  ASSERT_EQ((*small)->teLength, kTEMaxLength - 2);
  ZeroScrap();
  // Three bytes do not fit in two, and a paste is not cut as TEInsert cuts.
  PutScrap(3, kScrapTextType, "two");
  TEPaste(small);
  EXPECT_EQ((*small)->teLength, kTEMaxLength - 2);
  ZeroScrap();
  PutScrap(2, kScrapTextType, "to");
  TEPaste(small);
  EXPECT_EQ((*small)->teLength, kTEMaxLength);
  EXPECT_EQ(Text(small).substr(0, 3), "tol");
  // The last entry of lineStarts is the end of the text, here a value above the range of a signed
  // 16-bit number.
  EXPECT_EQ(classic_te_fixture::LineStarts(small).back(), kTEMaxLength);

  // Text longer than the limit is cut to it.
  TEHandle cut = NewRecord(Lines(kTEMaxLength + 10));
  EXPECT_EQ((*cut)->teLength, kTEMaxLength);
}

}  // namespace classic_te_editing_test
