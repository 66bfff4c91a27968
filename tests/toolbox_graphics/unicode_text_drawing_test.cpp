// Unicode text: its width (control characters as spaces, any character
// set), its drawing at the pen, and how it is recorded in a picture: plain
// 8-bit text at angle 0 as the ordinary text opcode, anything else as the
// tagged UTF-8 comment, the UTF-16 comment and the 8-bit fallback, with
// the pen moved by the text's own width along the angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/unicode_text.h"

namespace unicode_text_drawing_test {

std::vector<uint8_t> Body(PicHandle pic) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic);
  // Leaves out the picture header and the two closing bytes. The picture must be closed before
  // this is called, or the last two bytes would belong to its contents.
  return std::vector<uint8_t>(p + kPicHeaderSize, p + GetHandleSize(pic) - 2);
}

// Matches at any byte, not just at the start of an opcode. Needles therefore carry their opcode
// and operands, which makes a chance match unlikely.
size_t Find(const std::vector<uint8_t>& body, const std::vector<uint8_t>& needle) {
  auto at = std::search(body.begin(), body.end(), needle.begin(), needle.end());
  return at == body.end() ? std::string::npos : size_t(at - body.begin());
}

std::vector<uint8_t> LongComment(int16_t kind) {
  // The opcode is stored high byte first but the kind low byte first, and the expected sizes,
  // angles and UTF-16 units below follow the kind's order.
  return {0x00, 0xA1, uint8_t(kind & 0xFF), uint8_t(kind >> 8)};
}

// Takes the pen position at the moment of the call, so it must run before the text is drawn;
// afterwards the pen has moved and the bytes would not match.
std::vector<uint8_t> TextOpcode(const std::string& bytes) {
  std::vector<uint8_t> op = {0x00, 0x28};
  Point pen = GetPort()->pnLoc;
  // The point is copied with the byte layout it has in memory.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&pen);
  op.insert(op.end(), p, p + 4);
  // The count is a single byte, so the text may have at most 255 bytes.
  op.push_back(uint8_t(bytes.size()));
  op.insert(op.end(), bytes.begin(), bytes.end());
  return op;
}

class UnicodeText : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    port_ = NewGWorld(200, 60, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
    fontId_ = TestFontId();
    if (fontId_ != -1) TextFont(int16_t(fontId_));
    TextSize(20);
  }
  void TearDown() override {
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  void RequireFont() {
    if (fontId_ == -1) GTEST_SKIP() << "no Debian font installed";
  }
  // Measures with the port's current font and size, so a TextSize call in a test changes later
  // results.
  int16_t Width(const std::string& text, TextEncodingSelector selector = kTextUtf8) {
    return TextWidthUnicode(port_, text.data(), int32_t(text.size()), selector);
  }
  int InkPixels() {
    int ink = 0;
    for (int16_t v = 0; v < 60; ++v)
      for (int16_t h = 0; h < 200; ++h) {
        RGBColor c;
        GetPortPixel(h, v, &c);
        // Checks red alone, which is enough to tell dark text from a light background; antialiased
        // pixels count once they are darker than half.
        if (c.red < 0x8000) ++ink;
      }
    return ink;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  int32_t fontId_ = -1;
};

TEST_F(UnicodeText, ControlCharactersMeasureAsSpaces) {
  RequireFont();
  EXPECT_GT(Width("ab"), 0);
  EXPECT_EQ(Width("a\tb"), Width("a b"));
  EXPECT_EQ(Width("a\rb"), Width("a b"));
  // Without this, the equalities above would also hold if both tabs and spaces had no width.
  EXPECT_GT(Width("a\tb"), Width("ab"));
}

TEST_F(UnicodeText, TheSelectorNamesTheCharacterSet) {
  RequireFont();
  EXPECT_GT(Width("caf\xC3\xA9"), Width("caf"));
  // The same é is C3 A9 in UTF-8, 8E in Mac Roman and E9 in Windows Latin, so the widths agree
  // only if each selector decodes its own bytes.
  EXPECT_EQ(Width("caf\xC3\xA9"), Width("caf\x8E", kTextMacRoman));
  EXPECT_EQ(Width("caf\xC3\xA9"), Width("caf\xE9", kTextWindowsLatin));
}

TEST_F(UnicodeText, NothingToMeasureGivesZero) {
  // Null text, a zero length and a null port each give 0 without needing a font.
  EXPECT_EQ(TextWidthUnicode(port_, nullptr, 3, kTextUtf8), 0);
  EXPECT_EQ(TextWidthUnicode(port_, "abc", 0, kTextUtf8), 0);
  EXPECT_EQ(TextWidthUnicode(nullptr, "abc", 3, kTextUtf8), 0);
}

TEST_F(UnicodeText, WidthIsCappedAt32767) {
  RequireFont();
  TextSize(200);
  // An average of little more than 8 units per letter already takes 4000 letters past 32767, far
  // less than a W at size 200 needs. The result must stop at the largest int16_t instead of
  // wrapping to a negative width.
  std::string wide(4000, 'W');
  EXPECT_EQ(Width(wide), 32767);
}

TEST_F(UnicodeText, DrawingInksThePortAndAdvancesThePen) {
  RequireFont();
  // InkPixels counts every dark pixel in the port, so the background has to be cleared before the
  // text is drawn.
  EraseRect(&port_->portRect);
  MoveTo(10, 40);
  const std::string text = "H\xC3\xA9\xE2\x86\x92";  // "Hé→"
  DrawTextUnicode(port_, text.data(), 0, int32_t(text.size()), 0);
  EXPECT_GT(InkPixels(), 20);
  EXPECT_NEAR(port_->pnLoc.h, 10 + Width(text), 1);
  EXPECT_EQ(port_->pnLoc.v, 40);
}

TEST_F(UnicodeText, DrawingStartsAtTheOffset) {
  RequireFont();
  MoveTo(10, 40);
  const std::string text = "xxxHi";
  // Offset and length count bytes: 3 and 2 select "Hi", and the pen moves by the width of that
  // part alone.
  DrawTextUnicode(port_, text.data(), 3, 2, 0);
  EXPECT_NEAR(port_->pnLoc.h, 10 + Width("Hi"), 1);
}

TEST_F(UnicodeText, PlainTextAtAngleZeroRecordsOnlyTheTextOpcode) {
  MoveTo(5, 30);
  Rect frame{0, 0, 60, 200};
  PicHandle pic = OpenPicture(&frame);
  // Built between MoveTo and the drawing call because it needs the pen where the text starts.
  std::vector<uint8_t> expected = TextOpcode("Hello");
  DrawTextUnicode(port_, "Hello", 0, 5, 0);
  int16_t penAfter = port_->pnLoc.h;
  ClosePicture();
  std::vector<uint8_t> body = Body(pic);
  EXPECT_NE(Find(body, expected), std::string::npos);
  EXPECT_EQ(Find(body, LongComment(kCommentTaggedText)), std::string::npos);
  EXPECT_EQ(Find(body, LongComment(kCommentUnicodeText)), std::string::npos);
  EXPECT_EQ(penAfter, 5 + Width("Hello"));
  DisposeHandle(pic);
}

// `utf8` is the input, `eightBit` the expected text opcode and `units` the expected UTF-16
// comment.
struct RecordCase {
  const char* name;
  std::string utf8;
  int16_t angle;
  std::string eightBit;
  std::u16string units;
};

TEST_F(UnicodeText, OtherTextRecordsTaggedCommentUnicodeCommentAndEightBitText) {
  // Each case breaks one condition for plain recording: an angle, a non-ASCII letter, a control
  // character, or a character with no Mac Roman form. The tab case shows that the tagged comment
  // keeps the original bytes, while the UTF-16 and 8-bit forms hold a space.
  const RecordCase cases[] = {
      {"ascii turned", "Hello", 30, "Hello", u"Hello"},
      {"accent", "caf\xC3\xA9", 0, "caf\x8E", u"caf\u00E9"},
      {"control character", "a\tb", 0, "a b", u"a b"},
      {"no Mac Roman form", "\xE2\x86\x92", -45, "?", u"\u2192"},
  };
  for (const RecordCase& c : cases) {
    MoveTo(20, 30);
    Rect frame{0, 0, 60, 200};
    PicHandle pic = OpenPicture(&frame);
    std::vector<uint8_t> text = TextOpcode(c.eightBit);
    DrawTextUnicode(port_, c.utf8.data(), 0, int32_t(c.utf8.size()), c.angle);
    Point pen = port_->pnLoc;
    ClosePicture();
    std::vector<uint8_t> body = Body(pic);

    std::vector<uint8_t> tagged = LongComment(kCommentTaggedText);
    // Four tag bytes, the two bytes 1 and 0, and two angle bytes come before the text, so the five
    // UTF-8 bytes of "café" give 13.
    int16_t size = int16_t(c.utf8.size() + 8);
    tagged.insert(tagged.end(), {uint8_t(size), uint8_t(size >> 8), 'N', 'e', 'r', 'z', 1, 0,
                                 uint8_t(c.angle & 0xFF), uint8_t((c.angle >> 8) & 0xFF)});
    tagged.insert(tagged.end(), c.utf8.begin(), c.utf8.end());
    std::vector<uint8_t> unicode = LongComment(kCommentUnicodeText);
    // Two bytes per unit plus two for the angle: the four units of "café" give 10.
    int16_t unicodeSize = int16_t(2 * c.units.size() + 2);
    unicode.insert(unicode.end(), {uint8_t(unicodeSize), uint8_t(unicodeSize >> 8),
                                   uint8_t(c.angle & 0xFF), uint8_t((c.angle >> 8) & 0xFF)});
    for (char16_t u : c.units) unicode.insert(unicode.end(), {uint8_t(u), uint8_t(u >> 8)});

    size_t taggedAt = Find(body, tagged);
    size_t unicodeAt = Find(body, unicode);
    size_t textAt = Find(body, text);
    ASSERT_NE(taggedAt, std::string::npos) << c.name;
    ASSERT_NE(unicodeAt, std::string::npos) << c.name;
    ASSERT_NE(textAt, std::string::npos) << c.name;
    // Both comments must come before the text opcode, since a player keeps the tagged text pending
    // and uses it in place of the next text it meets.
    EXPECT_LT(taggedAt, unicodeAt) << c.name;
    EXPECT_LT(unicodeAt, textAt) << c.name;

    // The pen moves by the Unicode width along the angle, each step
    // truncated toward zero.
    double a = c.angle * 3.14159265358979 * (1.0 / 180.0);
    int32_t width = Width(c.utf8);
    EXPECT_EQ(pen.h, 20 + int32_t(std::cos(a) * width)) << c.name;
    // The width is negated because v grows downwards, so a positive angle moves the pen up. A
    // width of 51 at 30 degrees takes the pen from h 20, v 30 to h 64, v 5: 44.17 becomes 44 and
    // -25.5 becomes -25.
    EXPECT_EQ(pen.v, 30 + int32_t(std::sin(a) * -width)) << c.name;
    DisposeHandle(pic);
  }
}

TEST_F(UnicodeText, BadArgumentsDrawAndRecordNothing) {
  MoveTo(20, 30);
  Rect frame{0, 0, 60, 200};
  PicHandle pic = OpenPicture(&frame);
  // Taken with the picture already open, so growth in the handle can only come from the four calls
  // below: null text, a negative offset, a zero length and a null port.
  int32_t before = GetHandleSize(pic);
  DrawTextUnicode(port_, nullptr, 0, 4, 0);
  DrawTextUnicode(port_, "abc", -1, 2, 0);
  DrawTextUnicode(port_, "abc", 0, 0, 0);
  DrawTextUnicode(nullptr, "abc", 0, 3, 0);
  EXPECT_EQ(GetHandleSize(pic), before);
  EXPECT_EQ(port_->pnLoc.h, 20);
  ClosePicture();
  DisposeHandle(pic);
}

}  // namespace unicode_text_drawing_test
