// Pictures rewritten in one palette colour: the result is a big-endian
// version 2 picture from any source, its colour opcodes give way to one
// fore colour, direct images stay as they were, and it draws only in that
// colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/pict_builder.h"
#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"

namespace pictures_rewriting_test {

using pictbuild::PictBuilder;
using pictbuild::Variant;

constexpr Rect kFrame{0, 0, 40, 60};

// Runs AdaptePicture on a handle made from the bytes and copies the result out before disposing
// it. The source handle stays with the caller and is disposed separately. The tests read an empty
// vector as "no picture", which is what a null result must turn into.
std::vector<uint8_t> Adapted(const std::vector<uint8_t>& source, int16_t index) {
  PrepareGraphics();
  PicHandle pic = pictbuild::ToHandle(source);
  PicHandle result = AdaptePicture(pic, index);
  std::vector<uint8_t> bytes = pictbuild::FromHandle(result);
  if (result != nullptr) DisposeHandleGuarded(result);
  DisposeHandleGuarded(pic);
  return bytes;
}

// Writes the one fore colour that the rewriter is expected to put in front of the drawing for a
// palette index.
void PaletteFore(PictBuilder& b, int32_t index) {
  RGBColor c{};
  GetStandardPaletteEntry(index, &c);
  b.Op(opRGBFgCol);
  b.Word(c.red);
  b.Word(c.green);
  b.Word(c.blue);
}

// In version 2 this is exactly 10 bytes, 2 for the opcode and 8 for the rectangle; tests below cut
// it out of a builder by that length.
void PaintRectOp(PictBuilder& b, Rect r) {
  b.Op(0x31);
  b.RectOperand(r);
}

// Colour opcodes of every kind around one painted rectangle.
std::vector<uint8_t> ColouredSource() {
  PictBuilder b(Variant::kVersion2, kFrame);
  // The classic colours and OpColor are missing from every expected result, even for index 0. Only
  // the two RGB opcodes depend on the index.
  b.Op(opFgColor);
  b.Long(205);
  b.Op(opBkColor);
  b.Long(30);
  b.Op(opOpColor);
  b.Raw({1, 2, 3, 4, 5, 6});
  b.Op(opRGBFgCol);
  b.Raw({0xFF, 0xFF, 0, 0, 0, 0});
  PaintRectOp(b, Rect{5, 5, 20, 30});
  b.Op(opRGBBkCol);
  b.Raw({0, 0, 0xFF, 0xFF, 0, 0});
  return b.Finish();
}

TEST(PictureRewriting, ColourOpcodesGiveWayToThePaletteColour) {
  PrepareGraphics();
  struct Case {
    const char* name;
    // 0 means "keep the RGB colours". Values such as 300 and -4 have no palette entry of their own
    // and fall back to entry 1 instead of failing.
    int16_t index;
    std::function<void(PictBuilder&)> expected;
  };
  const Case cases[] = {
      {"index 0 keeps the RGB colours", 0,
       [](PictBuilder& b) {
         b.Op(opRGBFgCol);
         b.Raw({0xFF, 0xFF, 0, 0, 0, 0});
         PaintRectOp(b, Rect{5, 5, 20, 30});
         b.Op(opRGBBkCol);
         b.Raw({0, 0, 0xFF, 0xFF, 0, 0});
       }},
      {"index 5", 5, [](PictBuilder& b) { PaletteFore(b, 5); PaintRectOp(b, Rect{5, 5, 20, 30}); }},
      {"index 300 takes entry 1", 300, [](PictBuilder& b) { PaletteFore(b, 1); PaintRectOp(b, Rect{5, 5, 20, 30}); }},
      {"a negative index takes entry 1", -4,
       [](PictBuilder& b) { PaletteFore(b, 1); PaintRectOp(b, Rect{5, 5, 20, 30}); }},
  };
  for (const Case& c : cases) {
    PictBuilder expected(Variant::kVersion2, kFrame);
    c.expected(expected);
    EXPECT_EQ(Adapted(ColouredSource(), c.index), expected.Finish()) << c.name;
  }
}

// Version 1 has one-byte opcodes and no alignment, while version 2 has two-byte opcodes at even
// offsets. The one-byte TxFace operand therefore gains a pad byte in the result.
TEST(PictureRewriting, VersionOneComesBackAsVersionTwoAt72Dpi) {
  PictBuilder source(Variant::kVersion1, kFrame);
  source.Op(opTxFace);
  source.Byte(1);
  PaintRectOp(source, Rect{1, 2, 3, 4});
  source.Op(opLongText);
  source.PointOperand(10, 5);
  source.Text("abc");
  source.Op(opDHText);
  source.Byte(4);
  source.Text("d");
  Rect frame = kFrame;
  // The third argument gives the expected header a source rectangle equal to the frame, which is
  // what 72 dpi means: one picture unit for each point.
  PictBuilder expected(Variant::kVersion2, kFrame, &frame);
  expected.Op(opTxFace);
  expected.Byte(1);
  PaintRectOp(expected, Rect{1, 2, 3, 4});
  expected.Op(opLongText);
  expected.PointOperand(10, 5);
  expected.Text("abc");
  expected.Op(opDHText);
  expected.Byte(4);
  expected.Text("d");
  EXPECT_EQ(Adapted(source.Finish(), 0), expected.Finish());
}

// The same drawing in the own variant and in version 2 gives the same
// big-endian result: frame, size word and every operand converted.
std::vector<uint8_t> RichDrawing(Variant variant) {
  Rect source{0, 0, 40, 60};
  PictBuilder b(variant, kFrame, &source);
  b.Op(opTxFont);
  // 700 is 0x02BC; its two bytes differ, so a word left unswapped shows up in the comparison.
  b.Word(700);
  b.Op(opPnSize);
  b.PointOperand(2, 3);
  b.Op(opSpExtra);
  b.Long(0x00018000);
  b.Op(opPnPat);
  // A pattern is eight single bytes and must keep its order in both variants, unlike the words and
  // longs around it.
  b.Raw({1, 2, 3, 4, 5, 6, 7, 8});
  b.Op(opShortLine);
  b.PointOperand(3, 4);
  // Two signed byte offsets, 5 across and -5 down (0xFB), which have no byte order to convert.
  b.Raw({5, 0xFB});
  b.Op(opShortLineFrom);
  b.Raw({2, 3});
  b.Op(0x61);  // paintArc
  b.RectOperand(Rect{0, 0, 10, 10});
  b.Word(45);
  b.Word(90);
  b.Op(0x71);  // paintPoly
  // The polygon size counts itself: 2 + 8 for the box + 2 points of 4 bytes = 18.
  b.Word(18);
  b.RectOperand(Rect{0, 0, 9, 9});
  b.PointOperand(0, 0);
  b.PointOperand(9, 9);
  b.Op(opClip);
  // The region size counts itself too: 2 + 8 for the box + 9 words of region data = 28.
  b.Word(28);
  b.RectOperand(Rect{0, 0, 10, 10});
  for (int16_t w : {0, 2, 0x7FFF, 10, 0, 2, 0x7FFF, 0x7FFF, 0}) b.Word(w);
  b.LongComment(kCommentUnicodeText, {30, 0, 'a', 0});
  b.Op(opFontName);
  // Counts what follows it: 2 for the font number, 1 for the name's length byte and 3 letters.
  b.Word(6);
  b.Word(700);
  b.Text("Abc");
  // An 8-bit pixel map of 8 x 1 with a two-entry table, rows packed.
  b.Op(opPackBitsRect);
  // The high bit marks a pixel map rather than a bitmap; the rest is the row length, 8 bytes for 8
  // pixels of 8 bits.
  b.Word(0x8008);
  b.RectOperand(Rect{0, 0, 1, 8});
  b.Word(0);
  b.Word(0);
  b.Long(0);
  b.Long(72 << 16);
  b.Long(72 << 16);
  b.Word(0);
  b.Word(8);
  b.Word(1);
  b.Word(8);
  b.Long(0);
  b.Long(0);
  b.Long(0);
  b.Long(7);
  b.Word(0);
  // A colour table stores its entry count less one, so 1 stands for the two entries written below,
  // white and then black.
  b.Word(1);
  for (int entry = 0; entry < 2; ++entry) {
    b.Word(entry);
    b.Word(entry ? 0 : 0xFFFF);
    b.Word(entry ? 0 : 0xFFFF);
    b.Word(entry ? 0 : 0xFFFF);
  }
  b.RectOperand(Rect{0, 0, 1, 8});
  b.RectOperand(Rect{30, 10, 31, 18});
  b.Word(0);
  // The row is packed into 2 bytes. 0xF9 is -7, which repeats the next byte 8 times, so all eight
  // pixels have index 1, black.
  b.Raw({2, 0xF9, 0x01});
  return b.Finish();
}

TEST(PictureRewriting, OwnVariantIsRewrittenBigEndianThroughout) {
  std::vector<uint8_t> own = Adapted(RichDrawing(Variant::kOwn), 5);
  std::vector<uint8_t> version2 = Adapted(RichDrawing(Variant::kVersion2), 5);
  ASSERT_FALSE(own.empty());
  ASSERT_EQ(own.size(), version2.size());
  // Comparing byte by byte names the offset of the first difference, which leads to the operand
  // that was not converted.
  for (size_t i = 0; i < own.size(); ++i) {
    ASSERT_EQ(own[i], version2[i]) << "first difference at " << i;
  }
  // The pixel map's mode became srcOr.
  PictBuilder mode(Variant::kVersion2, kFrame);
  mode.RectOperand(Rect{30, 10, 31, 18});
  mode.Word(1);
  // The last 10 bytes are the destination rectangle and the mode word. Searching for both together
  // ties the mode to this image; the source had mode 0, srcCopy, and the result must have 1.
  std::vector<uint8_t> tail(mode.bytes.end() - 10, mode.bytes.end());
  EXPECT_NE(std::search(version2.begin(), version2.end(), tail.begin(), tail.end()), version2.end());
}

// The recorder leaves its header data empty; readers of big-endian
// pictures want a version there, so the result has the 72-dpi header.
TEST(PictureRewriting, RecordedPictureGetsA72DpiHeader) {
  PrepareGraphics();
  GWorldPtr world = NewGWorld(60, 40, 24);
  ASSERT_NE(world, nullptr);
  GrafPtr saved = GetPort();
  SetPort(world);
  Rect frame = kFrame;
  // The clip is recorded when the picture opens, so it is set to the frame beforehand.
  ClipRect(&frame);
  PicHandle pic = OpenPicture(&frame);
  Rect r{2, 3, 10, 20};
  PaintRect(&r);
  ClosePicture();
  SetPort(saved);
  DisposeGWorld(world);
  std::vector<uint8_t> result = Adapted(pictbuild::FromHandle(pic), 0);
  DisposeHandleGuarded(pic);
  PictBuilder expected(Variant::kVersion2, kFrame, &frame);
  ASSERT_GE(result.size(), 40u);
  // The size word is left out because the two pictures differ in length; it is checked on its own
  // below, high byte first.
  EXPECT_EQ(std::vector<uint8_t>(result.begin() + 2, result.begin() + 40),
            std::vector<uint8_t>(expected.bytes.begin() + 2, expected.bytes.begin() + 40));
  EXPECT_EQ(size_t((result[0] << 8) | result[1]), result.size());
  PictBuilder paint(Variant::kVersion2, kFrame);
  PaintRectOp(paint, r);
  std::vector<uint8_t> op(paint.bytes.end() - 10, paint.bytes.end());
  // The recorder adds opcodes of its own, such as the background colour and clip, so the painted
  // rectangle is searched for instead of comparing whole pictures.
  EXPECT_NE(std::search(result.begin(), result.end(), op.begin(), op.end()), result.end());
}

TEST(PictureRewriting, DirectImagesAndWhatFollowsStayAsTheyWere) {
  PrepareGraphics();
  auto source = [](Variant variant) {
    PictBuilder b(variant, kFrame);
    b.Op(opRGBFgCol);
    b.Raw({0xFF, 0xFF, 0, 0, 0, 0});
    PaintRectOp(b, Rect{0, 0, 5, 5});
    b.Op(opDirectBitsRect);
    // Nine bytes are far too few for a real direct pixel map. The test passes only if everything
    // from this opcode on is copied without being interpreted, including the RGB colour after it,
    // even with index 5.
    b.Raw({0, 0, 0, 0, 0x80, 0x10, 1, 2, 3});
    b.Op(opRGBFgCol);
    b.Raw({0, 0, 0xFF, 0xFF, 0, 0});
    return b.Finish();
  };
  std::vector<uint8_t> original = source(Variant::kVersion2);
  PictBuilder head(Variant::kVersion2, kFrame);
  PaletteFore(head, 5);
  PaintRectOp(head, Rect{0, 0, 5, 5});
  std::vector<uint8_t> expected = head.bytes;
  size_t direct = original.size();
  // Opcodes lie at even offsets after the 40-byte header, hence the step of 2. If the opcode were
  // not found, direct would stay at the end and nothing would be appended.
  for (size_t i = 40; i + 1 < original.size(); i += 2)
    if (original[i] == 0x00 && original[i + 1] == 0x9A) direct = i;
  // The head is taken without Finish because the copied tail brings its own OpEndPic. The size
  // word must then be set again for the joined bytes.
  expected.insert(expected.end(), original.begin() + long(direct), original.end());
  uint16_t size = uint16_t(expected.size());
  expected[0] = uint8_t(size >> 8);
  expected[1] = uint8_t(size);
  EXPECT_EQ(Adapted(original, 5), expected);
  // The own variant cannot keep its direct pixels as they stand.
  EXPECT_TRUE(Adapted(source(Variant::kOwn), 5).empty());
}

TEST(PictureRewriting, AuxiliaryMusicFontsBecomeTheMainOne) {
  // The font numbers are global, so they are put back at the end for the other tests. The loop
  // uses EXPECT, which lets it reach that line after a mismatch.
  MusicFontNumbers saved = gPictureMusicFonts;
  gPictureMusicFonts = MusicFontNumbers{100, {101, 102, 103}};
  for (int16_t font : {int16_t(101), int16_t(102), int16_t(103), int16_t(104)}) {
    PictBuilder source(Variant::kVersion2, kFrame);
    source.Op(opTxFont);
    source.Word(font);
    PictBuilder expected(Variant::kVersion2, kFrame);
    expected.Op(opTxFont);
    // 104 is in neither the main nor the auxiliary numbers and must pass through unchanged.
    expected.Word(font == 104 ? 104 : 100);
    EXPECT_EQ(Adapted(source.Finish(), 0), expected.Finish()) << font;
  }
  gPictureMusicFonts = saved;
}

TEST(PictureRewriting, UnknownOpcodesAreReportedAndPassedOver) {
  PictBuilder source(Variant::kVersion2, kFrame);
  // The paint opcode follows at once, so the unknown opcode must be skipped without taking any
  // operand bytes.
  source.Op(0x0C01);
  PaintRectOp(source, Rect{1, 1, 2, 2});
  PictBuilder expected(Variant::kVersion2, kFrame);
  PaintRectOp(expected, Rect{1, 1, 2, 2});
  testing::internal::CaptureStderr();
  std::vector<uint8_t> result = Adapted(source.Finish(), 0);
  std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, expected.Finish());
  EXPECT_NE(alerts.find("AdaptePicture: Opcode $0c01 inconnu"), std::string::npos) << alerts;
}

TEST(PictureRewriting, BadSourcesGiveNoPicture) {
  std::vector<uint8_t> badVersion = PictBuilder(Variant::kVersion2, kFrame).Finish();
  // Bytes 12 and 13 hold the version word 0x02FF; changing the first gives a version that is not
  // supported.
  badVersion[12] = 0x03;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Adapted(badVersion, 5).empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("PICT 2: Bad version"), std::string::npos);
  // A picture cut anywhere has lost its end: no result, and nothing read past the cut.
  for (Variant variant : {Variant::kVersion2, Variant::kOwn}) {
    std::vector<uint8_t> full = RichDrawing(variant);
    // Runs from an empty picture to one that lacks only its last byte. The size word, once
    // present, still states the full length, so the rewriter has to go by the handle's real size.
    for (size_t cut = 0; cut < full.size(); ++cut) {
      std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
      EXPECT_TRUE(Adapted(part, 5).empty()) << cut;
    }
  }
}

// ---- Drawing in the colour ----

TEST(PictureRewriting, DrawingAtResolutionUsesOnlyThePaletteColour) {
  PrepareGraphics();
  GrafPtr saved = GetPort();
  Rect frame{0, 0, 60, 120};
  GWorldPtr recorder = NewGWorld(120, 60, 24);
  ASSERT_NE(recorder, nullptr);
  SetPort(recorder);
  PicHandle pic = OpenPicture(&frame);
  RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  RGBForeColor(&red);
  Rect r{5, 5, 30, 50};
  PaintRect(&r);
  RGBForeColor(&blue);
  PenSize(3, 3);
  r = Rect{10, 60, 50, 110};
  FrameOval(&r);
  int32_t font = TestFontId();
  // Without the test font the text is left out, and the rectangle and oval still carry the test.
  if (font != -1) {
    TextFont(int16_t(font));
    TextSize(14);
    MoveTo(5, 52);
    DrawText("Colour", 0, 6);
  }
  ClosePicture();
  DisposeGWorld(recorder);
  RGBColor entry{};
  GetStandardPaletteEntry(5, &entry);
  // Index 0 is the control: it shows that the count below does notice colours other than the
  // palette entry.
  for (int16_t index : {int16_t(0), int16_t(5)}) {
    GWorldPtr world = NewGWorld(120, 60, 24);
    ASSERT_NE(world, nullptr);
    SetPort(world);
    // A white background lets untouched pixels be skipped and gives the smoothed edges a known
    // colour to blend with.
    BackColor(whiteColor);
    EraseRect(&frame);
    DrawPictureAtResolution(pic, &frame, index);
    int other = 0, coloured = 0;
    for (int16_t v = 0; v < 60; ++v) {
      for (int16_t h = 0; h < 120; ++h) {
        RGBColor c{};
        GetPortPixel(h, v, &c);
        if (c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF) continue;
        // Smoothed text edges mix the colour with the white behind it.
        bool onLine = true;
        double t = -1;
        const uint16_t got[3] = {c.red, c.green, c.blue}, want[3] = {entry.red, entry.green, entry.blue};
        for (int k = 0; k < 3; ++k) {
          // A channel that is full in the entry cannot move away from white, and the division
          // below would be by zero. It only has to stay nearly full.
          if (want[k] == 0xFFFF) {
            onLine = onLine && got[k] > 0xF000;
            continue;
          }
          // How far this channel has gone from white (0) to the entry (1). With 0x8000 wanted and
          // 0xBFFF found it is 16384 / 32767, about 0.5. In a true blend all channels give the
          // same share, within 0.05 for rounding.
          double tk = (65535.0 - got[k]) / (65535.0 - want[k]);
          if (t < 0) t = tk;
          onLine = onLine && std::abs(tk - t) < 0.05;
        }
        if (onLine) ++coloured;
        else ++other;
      }
    }
    SetPort(saved);
    DisposeGWorld(world);
    if (index == 5) {
      EXPECT_EQ(other, 0);
      // The rectangle alone covers 25 x 45 = 1125 pixels, so the limit holds even without the
      // text.
      EXPECT_GT(coloured, 1000);
    } else {
      EXPECT_GT(other, 1000);  // the picture's own red and blue
    }
  }
  DisposeHandleGuarded(pic);
}

}  // namespace pictures_rewriting_test
