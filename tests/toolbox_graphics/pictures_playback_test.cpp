// Playing pictures back: a picture drawn into its frame equals the drawing
// it recorded, scaling of pens, text and ovals, empty frames, unknown
// opcodes, re-recording, font names and picture information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/toolbox_core/memory_test_support.h"
#include "tests/toolbox_graphics/colors_test_palette.h"

namespace pictures_playback_test {

// Rect takes top, left, bottom, right, so these appear as Rect{0, 0, kHeight, kWidth}. The
// hand-written pictures below carry the same 30 and 40 as bytes in their frames; a change here has
// to reach those too.
constexpr int16_t kWidth = 40, kHeight = 30;

// Leaves the port current with a white background, and callers rely on that: the DrawPicture after
// a Clear draws into the port just cleared.
void Clear(GrafPtr port) {
  SetPort(port);
  BackColor(whiteColor);
  EraseRect(&port->portRect);
}

// Makes the port current and leaves it so. The three components must each be below half, so a pure
// red pixel (0xFFFF, 0, 0) does not count as black.
bool Black(GrafPtr port, int16_t h, int16_t v) {
  SetPort(port);
  RGBColor c{};
  GetPortPixel(h, v, &c);
  return c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000;
}

// Positions where two ports' pixels differ.
std::vector<std::pair<int, int>> Differences(GrafPtr a, GrafPtr b) {
  std::vector<std::pair<int, int>> out;
  for (int16_t v = 0; v < kHeight; ++v) {
    for (int16_t h = 0; h < kWidth; ++h) {
      RGBColor ca{}, cb{};
      // GetPortPixel reads the current port, hence the switch for each pixel. The second port
      // stays current at the end, so Differences(drawn_, played_) leaves played_ ready for a
      // DrawPicture.
      SetPort(a);
      GetPortPixel(h, v, &ca);
      SetPort(b);
      GetPortPixel(h, v, &cb);
      if (ca.red != cb.red || ca.green != cb.green || ca.blue != cb.blue) out.emplace_back(h, v);
    }
  }
  return out;
}

// drawn_ holds the reference image and played_ the result under test, both 40 x 30 at 24 bits.
// Pictures pushed on pictures_ belong to the fixture, so a test must not dispose them itself.
class PicturePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    drawn_ = NewGWorld(kWidth, kHeight, 24);
    played_ = NewGWorld(kWidth, kHeight, 24);
    ASSERT_NE(drawn_, nullptr);
    ASSERT_NE(played_, nullptr);
    Clear(drawn_);
    Clear(played_);
  }
  void TearDown() override {
    // The port from before the test comes back first, so that the current port is not one of the
    // worlds disposed below.
    SetPort(saved_);
    // Freed here and not in the tests, because a failing ASSERT returns from a test early.
    for (PicHandle pic : pictures_) DisposeHandle(pic);
    DisposeGWorld(drawn_);
    DisposeGWorld(played_);
  }
  // Records whatever draw does on drawn_, which stays current afterwards. draw is a plain function
  // pointer, so a lambda passed here cannot capture; it can only use constants and the current
  // port. Pen, text and colour settings made by draw stay in the port.
  PicHandle Record(void (*draw)(), Rect frame = Rect{0, 0, kHeight, kWidth}) {
    SetPort(drawn_);
    PicHandle pic = OpenPicture(&frame);
    draw();
    ClosePicture();
    pictures_.push_back(pic);
    return pic;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr drawn_ = nullptr;
  GWorldPtr played_ = nullptr;
  std::vector<PicHandle> pictures_;
};

// One drawing that a test can run directly, record, or both; name labels the failure through
// SCOPED_TRACE.
struct ShapeCase {
  const char* name;
  void (*draw)();
};

// Bits 10101010 and 01010101 in alternate rows: a checkerboard with half of its pixels set.
const Pattern kGrey = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// Shared by the frame test and the recorded copy test. An entry has to leave something other than
// white inside 40 x 30, or the check that the drawing shows fails. Shapes overlap within an entry
// so that a lost or reordered opcode changes the pixels.
const ShapeCase kShapes[] = {
    {"lines", [] { PenSize(2, 1); MoveTo(3, 4); LineTo(30, 20); Line(-5, 6); LineTo(2, 28); }},
    {"rectangles", [] {
       Rect r{2, 3, 12, 20};
       FrameRect(&r);
       Rect s{14, 5, 26, 35};
       PaintRect(&s);
       // Lies inside the rectangle painted just before and cuts a white hole in it; played in the
       // other order the hole would be filled.
       Rect t{16, 8, 22, 30};
       EraseRect(&t);
       InvertRect(&r);
       Rect u{3, 22, 11, 38};
       FillRect(&u, &kGrey);
     }},
    {"round rectangles", [] {
       Rect r{2, 3, 25, 30};
       FrameRoundRect(&r, 10, 8);
       Rect s{6, 8, 20, 26};
       PaintRoundRect(&s, 6, 6);
     }},
    {"ovals", [] {
       Rect r{1, 1, 28, 38};
       FrameOval(&r);
       Rect s{8, 10, 20, 30};
       PaintOval(&s);
       // Flips the whole outer oval, so the smaller oval painted black inside it ends up white.
       InvertOval(&r);
     }},
    {"arcs", [] {
       Rect r{2, 2, 28, 38};
       // The arguments are a start angle and a sweep, clockwise from twelve o'clock: this arc runs
       // from 0 to 135 degrees, the wedge below from 180 to 240.
       FrameArc(&r, 0, 135);
       PaintArc(&r, 180, 60);
     }},
    {"polygons", [] {
       PolyHandle poly = OpenPoly();
       MoveTo(5, 5);
       LineTo(35, 8);
       LineTo(20, 27);
       // Returns to the first point, so that FramePoly draws a closed outline.
       LineTo(5, 5);
       ClosePoly();
       PaintPoly(poly);
       FramePoly(poly);
       // The polygon is gone before the picture is closed, so playback depends on the picture
       // holding its own copy of the points.
       KillPoly(poly);
     }},
    {"regions", [] {
       RgnHandle a = NewRgn(), b = NewRgn();
       SetRectRgn(a, 3, 3, 25, 20);
       SetRectRgn(b, 15, 10, 37, 27);
       // The rectangles share columns 15 to 24 and rows 10 to 19, so the union is a stepped shape
       // and not a rectangle. A picture that kept just the bounding box would paint the missing
       // corners too.
       UnionRgn(a, b, a);
       PaintRgn(a);
       DisposeRgn(a);
       DisposeRgn(b);
     }},
    {"pen mode and pattern", [] {
       PenPat(&kGrey);
       Rect r{2, 2, 28, 38};
       PaintRect(&r);
       // Back to a solid black pattern before the exclusive or. With the grey still set, the
       // second rectangle would cancel the first where they overlap instead of inverting it.
       PenNormal();
       PenMode(patXor);
       Rect s{5, 5, 25, 30};
       PaintRect(&s);
     }},
    {"colours", [] {
       ForeColor(redColor);
       Rect r{2, 2, 15, 20};
       PaintRect(&r);
       // The second colour is set by component values, the first by a classic constant, so both
       // ways of recording a colour are covered. Differences compares the components exactly, so
       // exchanged red and blue would show.
       RGBColor blue{0, 0, 0xFFFF};
       RGBForeColor(&blue);
       Rect s{12, 15, 28, 38};
       PaintOval(&s);
     }},
};

TEST_F(PicturePlayback, PictureIntoItsFrameEqualsTheRecordedDrawing) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    Clear(drawn_);
    // Entries leave their settings behind in drawn_: "lines" a 2 x 1 pen, "pen mode and pattern"
    // an exclusive or mode. Without this reset the next direct drawing would start from them.
    PenNormal();
    ForeColor(blackColor);
    c.draw();
    PicHandle pic = Record(c.draw);
    Clear(played_);
    // Two blank ports would also compare equal, so this keeps the final check from passing on
    // nothing. It also leaves played_ current for DrawPicture.
    ASSERT_FALSE(Differences(drawn_, played_).empty());  // the drawing shows
    // The destination has the size of the recorded frame, so no scaling can blur the comparison.
    Rect frame{0, 0, kHeight, kWidth};
    DrawPicture(pic, &frame);
    EXPECT_TRUE(Differences(drawn_, played_).empty());
  }
}

TEST_F(PicturePlayback, ScalingDoublesThePenAndKeepsAtLeastOnePixel) {
  // A 1 x 1 frame around (10,10)-(20,20) of a 40 x 30 picture.
  PicHandle pic = Record([] {
    Rect r{10, 10, 20, 20};
    FrameRect(&r);
  });
  GWorldPtr big = NewGWorld(2 * kWidth, 2 * kHeight, 24);
  Clear(big);
  Rect twice{0, 0, 2 * kHeight, 2 * kWidth};
  DrawPicture(pic, &twice);
  // The recorded line at 10 is one pixel wide; doubled it covers 20 and 21, and 22 is already the
  // white inside. The right edge, column 19, becomes 38 and 39.
  EXPECT_TRUE(Black(big, 20, 20));
  EXPECT_TRUE(Black(big, 21, 21));
  EXPECT_FALSE(Black(big, 22, 22));
  EXPECT_TRUE(Black(big, 39, 30));
  DisposeGWorld(big);

  Clear(played_);
  Rect half{0, 0, kHeight / 2, kWidth / 2};
  DrawPicture(pic, &half);
  // Here 10 maps to 5 and the pen would shrink to half a pixel. It must stay one pixel wide: 5 is
  // black, 6 is white.
  EXPECT_TRUE(Black(played_, 5, 5));
  EXPECT_FALSE(Black(played_, 6, 6));
}

// The first TxSize operand of a picture the layer recorded.
std::vector<int> TextSizes(PicHandle pic) {
  std::vector<int> sizes;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic);
  int32_t length = GetHandleSize(pic);
  // The first opcode is at 40: size word 2, frame 8, version 4, header opcode 2, header data 24.
  // This steps over words without decoding opcodes, so operand data that looks like TxSize would
  // be collected too. The bound keeps the opcode and its operand inside the handle.
  for (int32_t at = 40; at + 4 <= length; at += 2) {
    if (p[at] == 0 && p[at + 1] == opTxSize) sizes.push_back(LoadPicShort(p + at + 2));
  }
  return sizes;
}

TEST_F(PicturePlayback, ReplayingIntoARecordingPortScalesTextAndRestoresState) {
  PicHandle pic = Record([] {
    TextSize(12);
    MoveTo(5, 20);
    DrawText("Ab", 0, 2);
  });
  SetPort(played_);
  // Values that differ from those of the picture, so that the checks after playback can tell
  // restored state from leftover state.
  PenSize(3, 3);
  TextSize(9);
  // Twice the 40 x 30 frame of pic in both directions, which turns text size 12 into 24.
  Rect frame{0, 0, 2 * kHeight, 2 * kWidth};
  PicHandle again = OpenPicture(&frame);
  DrawPicture(pic, &frame);
  ClosePicture();
  pictures_.push_back(again);
  EXPECT_EQ(played_->pnSize.h, 3);
  EXPECT_EQ(played_->txSize, 9);
  std::vector<int> sizes = TextSizes(again);
  // 12 drawn at twice the size, then the caller's own size recorded again.
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), 24), sizes.end());
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), 9);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*again);
  int32_t length = GetHandleSize(again);
  // The last opcode before the end: comment 5477.
  ASSERT_GE(length, 6);
  // Counted from the end: the end opcode takes the last two bytes, the kind of the comment the two
  // before it, and the comment's opcode starts at -6.
  EXPECT_EQ(p[length - 6], 0x00);
  EXPECT_EQ(p[length - 5], opShortComment);
  EXPECT_EQ(LoadPicShort(p + length - 4), kCommentMappingOn);
}

TEST_F(PicturePlayback, ARecordedCopyPlaysTheSame) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    PicHandle pic = Record(c.draw);
    Rect frame{0, 0, kHeight, kWidth};
    SetPort(played_);
    PicHandle copy = OpenPicture(&frame);
    DrawPicture(pic, &frame);
    ClosePicture();
    pictures_.push_back(copy);
    // Both ports are cleared after ClosePicture, since an erase during recording would become part
    // of the copy. Clearing played_ also removes anything the recording left on it. Unlike the
    // frame test, this compares two playbacks.
    Clear(drawn_);
    DrawPicture(pic, &frame);
    Clear(played_);
    DrawPicture(copy, &frame);
    EXPECT_TRUE(Differences(drawn_, played_).empty());
  }
}

TEST_F(PicturePlayback, ZeroWidthFrameDrawsNothingAndKeepsState) {
  // Left and right are both 10, so a horizontal scale of destination width over frame width would
  // divide by zero.
  Rect empty{0, 10, 30, 10};
  PicHandle pic = Record([] {
    PenSize(4, 4);
    Rect r{0, 0, 30, 40};
    PaintRect(&r);
  }, empty);
  SetPort(played_);
  PenSize(2, 2);
  ForeColor(redColor);
  // A copy of the whole structure, taken after the pen and colour are set and before playback can
  // touch them.
  GrafPort before = *played_;
  Rect dst{0, 0, kHeight, kWidth};
  DrawPicture(pic, &dst);
  EXPECT_FALSE(Black(played_, 5, 5));
  EXPECT_TRUE(EqualPt(played_->pnSize, before.pnSize));
  EXPECT_TRUE(EqualPt(played_->pnLoc, before.pnLoc));
  EXPECT_EQ(played_->rgbFgColor.red, before.rgbFgColor.red);
  EXPECT_EQ(played_->rgbFgColor.green, before.rgbFgColor.green);
}

// A version 2 picture (big-endian) of a 40 x 30 frame with the opcodes given.
std::vector<uint8_t> Version2(const std::vector<uint8_t>& opcodes) {
  // The opcodes start at offset 40, after a frame of 30 x 40 and a zeroed 24-byte header. No
  // padding is added, so callers pass an even number of bytes; otherwise the end opcode would fall
  // on an odd offset.
  std::vector<uint8_t> p = {0, 0, 0, 0, 0, 0, 0, 30, 0, 40, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
  p.insert(p.end(), 24, 0);
  p.insert(p.end(), opcodes.begin(), opcodes.end());
  p.push_back(0x00);
  p.push_back(0xFF);
  // The size word is big-endian and counts the whole picture: one PaintRect of 10 bytes gives 40 +
  // 10 + 2 = 52, stored as 0, 52.
  p[0] = uint8_t(p.size() >> 8);
  p[1] = uint8_t(p.size());
  return p;
}

// The bytes must not be empty of meaning to the fixture: callers push the handle on pictures_,
// which frees it in TearDown.
PicHandle HandleOf(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

TEST_F(PicturePlayback, UnknownOpcodeDrawsWhatPrecedesAndStops) {
  // Has to exist before DrawPicture, which raises the alert checked below.
  MessageCapture messages;
  PicHandle pic = HandleOf(Version2({0x00, 0x31, 0, 2, 0, 2, 0, 10, 0, 10,  // PaintRect
                                     0x00, 0x12,                            // unknown
                                     0x00, 0x31, 0, 15, 0, 15, 0, 25, 0, 25}));
  pictures_.push_back(pic);
  SetPort(played_);
  Rect dst{0, 0, kHeight, kWidth};
  DrawPicture(pic, &dst);
  EXPECT_TRUE(Black(played_, 5, 5));
  // Inside the second rectangle. The length of an unknown opcode's operands is unknown as well, so
  // playback cannot find the next opcode and has to stop.
  EXPECT_FALSE(Black(played_, 20, 20));
  std::lock_guard<std::mutex> guard(MessageCapture::mutex);
  ASSERT_EQ(MessageCapture::alerts.size(), 1u);
  EXPECT_NE(MessageCapture::alerts[0].find("PICT 2: Opcode $0012 inconnu"), std::string::npos);
}

TEST_F(PicturePlayback, Version1PicturesPlay) {
  // Version 1: byte opcodes after 11 01; PaintRect then the end.
  std::vector<uint8_t> v1 = {0, 0, 0, 0, 0, 0, 0, 30, 0, 40, 0x11, 0x01,
                             0x31, 0, 2, 0, 2, 0, 10, 0, 10, 0xFF};
  // The picture is 22 bytes long, so the low byte of the size word is enough. Opcodes take one
  // byte here and need no alignment: the rectangle starts at odd offset 13.
  v1[1] = uint8_t(v1.size());
  PicHandle pic = HandleOf(v1);
  pictures_.push_back(pic);
  SetPort(played_);
  Rect dst{0, 0, kHeight, kWidth};
  DrawPicture(pic, &dst);
  EXPECT_TRUE(Black(played_, 5, 5));
  EXPECT_FALSE(Black(played_, 12, 12));
  PictInfo info{};
  EXPECT_EQ(GetPictInfo(pic, &info), 0);
  EXPECT_EQ(info.frame.right, 40);
}

TEST_F(PicturePlayback, UnknownFontNameMapsToTheInterfaceFont) {
  // fontName of an unknown face for picture font 300, then TxFont 300,
  // recorded again into a picture of the layer to read the result back.
  std::string name = "No Such Face Anywhere";
  // The length covers the font number (2), the name's length byte (1) and the name: 3 + 21 = 24.
  // 0x012C is font number 300.
  std::vector<uint8_t> ops = {0x00, 0x2C, 0, uint8_t(3 + name.size()), 0x01, 0x2C,
                              uint8_t(name.size())};
  ops.insert(ops.end(), name.begin(), name.end());
  // TxFont has to start at an even offset. With this 21-letter name the bytes already number 28; a
  // name of even length would need the pad.
  if (ops.size() & 1) ops.push_back(0);
  ops.insert(ops.end(), {0x00, 0x03, 0x01, 0x2C});
  PicHandle pic = HandleOf(Version2(ops));
  pictures_.push_back(pic);
  SetPort(played_);
  Rect dst{0, 0, kHeight, kWidth};
  PicHandle again = OpenPicture(&dst);
  DrawPicture(pic, &dst);
  ClosePicture();
  pictures_.push_back(again);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*again);
  bool found = false;
  for (int32_t at = 40; at + 4 <= GetHandleSize(again); at += 2) {
    // The cast compares the operand as unsigned, because 0xE200 read as a signed 16-bit value is
    // negative.
    if (p[at] == 0 && p[at + 1] == opTxFont && uint16_t(LoadPicShort(p + at + 2)) == 0xE200) found = true;
  }
  EXPECT_TRUE(found);
}

// A version 2 picture holding one PackBitsRect of a 1-bit bit map or of an
// 8-bit pixel map with the resolution given.
std::vector<uint8_t> WithImage(bool pixMap, uint16_t dpi) {
  // dpi matters just for the pixel map; a bit map has no field for a resolution.
  std::vector<uint8_t> ops = {0x00, 0x98};
  if (!pixMap) {
    ops.insert(ops.end(), {0x00, 0x02, 0, 0, 0, 0, 0, 2, 0, 8});  // rowBytes 2, 2 x 8
  } else {
    // The high bit of the row bytes marks a pixel map. Resolutions are 16.16 fixed point with dpi
    // in the upper word, so 300 is 01 2C 00 00. The table's size field is the number of entries
    // less one: 1 means two colours.
    ops.insert(ops.end(), {0x80, 0x02, 0, 0, 0, 0, 0, 2, 0, 2,  // rowBytes 2, 2 x 2
                           0, 0, 0, 0, 0, 0, 0, 0,               // version, pack type, size
                           uint8_t(dpi >> 8), uint8_t(dpi), 0, 0, uint8_t(dpi >> 8), uint8_t(dpi), 0, 0,
                           0, 0, 0, 8, 0, 1, 0, 8,  // type 0, 8 bits, 1 component of 8
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 1,  // colour table: seed, flags, size 1
                           0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 0});
  }
  ops.insert(ops.end(), {0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0});  // rects, mode
  // Rows shorter than 8 bytes are stored raw, without a count byte.
  ops.insert(ops.end(), {0x01, 0x80, 0x00, 0x01});  // two rows, unpacked
  return Version2(ops);
}

// Writes the low 16 bits, high byte first. The wide parameter lets callers pass 0x8010 as well as
// negative values.
void PutWord(std::vector<uint8_t>* out, int32_t v) {
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}

void PutRect(std::vector<uint8_t>* out, Rect r) {
  for (int16_t v : {r.top, r.left, r.bottom, r.right}) PutWord(out, v);
}

// One image opcode of a version 2 picture: header, rectangles, srcCopy,
// the mask of the Rgn forms, then the rows (packed when 8 bytes or more).
std::vector<uint8_t> ImagePicture(uint16_t op, const std::vector<uint8_t>& header, Rect src, Rect dst,
                                  const Rect* mask, const std::vector<std::vector<uint8_t>>& rows) {
  // The header must fit the opcode, and the rows must have the length it implies; neither is
  // checked here.
  std::vector<uint8_t> ops;
  PutWord(&ops, op);
  ops.insert(ops.end(), header.begin(), header.end());
  PutRect(&ops, src);
  PutRect(&ops, dst);
  PutWord(&ops, 0);
  if (mask) {
    // A region of 10 bytes is its size word and bounding box alone, which makes the mask a plain
    // rectangle.
    PutWord(&ops, 10);
    PutRect(&ops, *mask);
  }
  for (const auto& row : rows) {
    if (row.size() >= 8) {
      // A packed row is a byte count, then one literal run whose flag is its length less one: 8
      // bytes become 9, 7 and the data. A single run limits rows to 128 bytes.
      ops.push_back(uint8_t(row.size() + 1));
      ops.push_back(uint8_t(row.size() - 1));
    }
    ops.insert(ops.end(), row.begin(), row.end());
  }
  if (ops.size() & 1) ops.push_back(0);
  return Version2(ops);
}

// Row 0 takes the even pattern. Alternating rows make a skipped or repeated row visible.
std::vector<std::vector<uint8_t>> Rows(int count, std::vector<uint8_t> even, std::vector<uint8_t> odd) {
  std::vector<std::vector<uint8_t>> rows;
  for (int i = 0; i < count; ++i) rows.push_back(i % 2 ? odd : even);
  return rows;
}

std::vector<uint8_t> BitMapHeader(int16_t rowBytes, Rect bounds) {
  std::vector<uint8_t> h;
  PutWord(&h, rowBytes);
  PutRect(&h, bounds);
  return h;
}

// An 8-bit pixel map 8 wide with two colours: 0 white, 1 red.
std::vector<uint8_t> PixelMapHeader(Rect bounds) {
  // 0x8008 is the pixel map bit plus 8 bytes per row; the cast makes it negative, and PutWord
  // still writes 80 08.
  std::vector<uint8_t> h = BitMapHeader(int16_t(0x8008), bounds);
  h.insert(h.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 72, 0, 0, 0, 72, 0, 0,
                     0, 0, 0, 8, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 1,
                     0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0, 1, 0xFF, 0xFF, 0, 0, 0, 0});
  return h;
}

// Direct pixels 4 x 4, three planes (red, green, blue) per row.
std::vector<uint8_t> DirectHeader() {
  // Direct pixels begin with a four-byte base address, which the indexed forms lack. The row bytes
  // are 16, four bytes for each of 4 pixels, but with pack type 4 and three components a stored
  // row has 12: the unused plane is left out.
  std::vector<uint8_t> h = {0, 0, 0, 0};
  PutWord(&h, 0x8010);
  PutRect(&h, Rect{0, 0, 4, 4});
  h.insert(h.end(), {0, 0, 0, 4, 0, 0, 0, 0, 0, 72, 0, 0, 0, 72, 0, 0,
                     0, 16, 0, 32, 0, 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  return h;
}

TEST_F(PicturePlayback, ImagesReplayedIntoARecordingPortAreRecordedAgain) {
  // Lies inside the destination (4,4)-(16,20) of the last case, leaving a margin where the image
  // must not appear.
  const Rect mask{6, 6, 12, 14};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Covers raw and packed rows, indexed and direct pixels, and a mask. The scaled cases double
  // their source: 8 x 6 to 16 x 12, and 4 x 4 to 8 x 8. The mask case has to stay last, because
  // the pixels checked after the loop are its own.
  const Case cases[] = {
      {"bit map, short rows",
       ImagePicture(opPackBitsRect, BitMapHeader(2, Rect{0, 0, 12, 16}), Rect{0, 0, 12, 16},
                    Rect{4, 4, 16, 20}, nullptr, Rows(12, {0xF0, 0x0F}, {0x0F, 0xF0}))},
      {"bit map, packed rows",
       ImagePicture(opPackBitsRect, BitMapHeader(8, Rect{0, 0, 10, 40}), Rect{0, 0, 10, 40},
                    Rect{10, 0, 20, 40}, nullptr,
                    Rows(10, {0xFF, 0, 0xAA, 0x0F, 0xF0, 0x55, 0, 0x81}, {0, 0xFF, 0x3C, 0, 0, 0xC3, 0xFF, 0}))},
      {"pixel map with a colour table, scaled",
       ImagePicture(opPackBitsRect, PixelMapHeader(Rect{0, 0, 6, 8}), Rect{0, 0, 6, 8}, Rect{2, 2, 14, 18},
                    nullptr, Rows(6, {1, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 1, 0, 1}))},
      {"direct pixels, scaled",
       ImagePicture(opDirectBitsRect, DirectHeader(), Rect{0, 0, 4, 4}, Rect{10, 10, 18, 18}, nullptr,
                    Rows(4, {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}))},
      {"bit map through its mask",
       ImagePicture(opPackBitsRgn, BitMapHeader(2, Rect{0, 0, 12, 16}), Rect{0, 0, 12, 16},
                    Rect{4, 4, 16, 20}, &mask, Rows(12, {0xFF, 0xFF}, {0xFF, 0xFF}))},
  };
  Rect frame{0, 0, kHeight, kWidth};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PicHandle pic = HandleOf(c.bytes);
    pictures_.push_back(pic);
    Clear(drawn_);
    DrawPicture(pic, &frame);
    Clear(played_);
    ASSERT_FALSE(Differences(drawn_, played_).empty());  // the image shows
    // A copy, then a copy of the copy (the layer's own byte order).
    PicHandle source = pic;
    // Both generations are compared with the playback of the original in drawn_, so a loss in the
    // first copy cannot hide by repeating itself in the second.
    for (int generation = 0; generation < 2; ++generation) {
      SetPort(played_);
      PicHandle copy = OpenPicture(&frame);
      DrawPicture(source, &frame);
      ClosePicture();
      pictures_.push_back(copy);
      Clear(played_);
      DrawPicture(copy, &frame);
      EXPECT_TRUE(Differences(drawn_, played_).empty()) << "generation " << generation;
      source = copy;
    }
  }
  // After a failure played_ may hold something else, and the pixel checks would add only noise.
  if (::testing::Test::HasFailure()) return;
  // Outside the mask nothing is drawn.
  EXPECT_FALSE(Black(played_, 5, 5));
  EXPECT_TRUE(Black(played_, 8, 8));
}

TEST_F(PicturePlayback, TheCallerSelectsItsFontAgainAfterPlayback) {
  // The playback's text went through the caller's device context.
  struct Case {
    const char* name;
    std::vector<uint8_t> ops;
  };
  // The operands are big-endian words: font 20 and size 24 in the first case. The face is a single
  // byte, 1, followed by a pad byte.
  const Case cases[] = {
      {"font and size", {0x00, 0x03, 0x00, 0x14, 0x00, 0x0D, 0x00, 0x18}},
      {"face only", {0x00, 0x04, 0x01, 0x00}},
      {"no text at all", {0x00, 0x31, 0, 2, 0, 2, 0, 10, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PicHandle pic = HandleOf(Version2(c.ops));
    pictures_.push_back(pic);
    SetPort(played_);
    TextFont(3);
    TextSize(10);
    // Makes the port look as if its font were already selected in the device context. Playback
    // must reset this to -1, even without text, while txFont and txSize keep the caller's values.
    played_->gdiText.fontId = 3;
    played_->gdiText.size = 10;
    Rect dst{0, 0, kHeight, kWidth};
    DrawPicture(pic, &dst);
    EXPECT_EQ(played_->gdiText.fontId, -1);
    EXPECT_EQ(played_->txFont, 3);
    EXPECT_EQ(played_->txSize, 10);
  }
}

TEST_F(PicturePlayback, PictInfoReportsTheFinestResolution) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Fixed hRes;
  };
  std::vector<uint8_t> both = WithImage(true, 300);
  // One picture's bytes: iterators of two separate copies would span nothing.
  const std::vector<uint8_t> bitmapPicture = WithImage(false, 0);
  // Drops the 40 bytes before the first opcode and the end opcode, so the bit map can go in front
  // of the other picture's own end opcode.
  std::vector<uint8_t> bitmapOps(bitmapPicture.begin() + 40, bitmapPicture.end() - 2);
  both.insert(both.end() - 2, bitmapOps.begin(), bitmapOps.end());
  const Case cases[] = {
      {"vector only", Version2({0x00, 0x31, 0, 2, 0, 2, 0, 10, 0, 10}), 72 << 16},
      {"one 300 dpi pixel map", WithImage(true, 300), 300 << 16},
      {"pixel map and bit map", both, 300 << 16},
      {"bit map only", WithImage(false, 0), 72 << 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PicHandle pic = HandleOf(c.bytes);
    pictures_.push_back(pic);
    PictInfo info{};
    ASSERT_EQ(GetPictInfo(pic, &info), 0);
    // Fixed point again: 300 dpi is 300 << 16. A picture without a stated resolution counts as 72,
    // so adding the bit map must not lower the 300 of the pixel map.
    EXPECT_EQ(info.hRes, c.hRes);
    EXPECT_EQ(info.vRes, c.hRes);
    EXPECT_EQ(info.frame.bottom, 30);
  }
}

TEST_F(PicturePlayback, PictInfoRefusesBrokenPictures) {
  std::vector<uint8_t> good = Version2({0x00, 0x31, 0, 2, 0, 2, 0, 10, 0, 10});
  std::vector<uint8_t> badVersion = good;
  // Byte 13 is the second byte of the version word 02 FF.
  badVersion[13] = 0x00;
  // Removes the end opcode and the last three bytes of the rectangle, so the operand itself is
  // incomplete.
  std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  // The last two cases are an opcode without a known length and a long comment that claims 32767
  // bytes but has none. The four kinds of damage share one error code.
  const std::vector<uint8_t> cases[] = {badVersion, cut, Version2({0x00, 0x12}),
                                        Version2({0x00, 0xA1, 0, 1, 0x7F, 0xFF})};
  for (const auto& bytes : cases) {
    PicHandle pic = HandleOf(bytes);
    pictures_.push_back(pic);
    PictInfo info{};
    EXPECT_EQ(GetPictInfo(pic, &info), -11005);
  }
}

TEST(PictureMapping, ScaleCoordRoundsToNearest) {
  struct Case {
    int32_t a, b, c, expected;
  };
  // The result is a * b / c. Halves go upward: 1.5 gives 2, and -1.5 gives -1. A zero divisor
  // gives 0 instead of a division fault.
  const Case cases[] = {{1, 2, 1, 2}, {1, 1, 2, 1}, {3, 1, 2, 2}, {5, 80, 40, 10}, {7, 3, 0, 0}, {-3, 1, 2, -1}};
  for (const Case& c : cases) EXPECT_EQ(ScaleCoord(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(PictureMapping, BigEndianShapeComesBackInMachineOrder) {
  // A polygon: size word 14, bounding box 1, 2, 3, 4, then one point (0x0102, -2). The size counts
  // its own two bytes.
  const uint8_t poly[] = {0, 14, 0, 1, 0, 2, 0, 3, 0, 4, 0x01, 0x02, 0xFF, 0xFE};
  Handle h = CopyBigEndianShape(poly, sizeof poly);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(GetHandleSize(h), 14);
  int16_t words[7];
  std::memcpy(words, *h, 14);
  EXPECT_EQ(words[0], 14);
  EXPECT_EQ(words[4], 4);
  EXPECT_EQ(words[5], 0x0102);
  EXPECT_EQ(words[6], -2);
  DisposeHandle(h);
  // The size word still says 14 while 12 bytes are offered, so the shape is refused rather than
  // read past its end.
  EXPECT_EQ(CopyBigEndianShape(poly, 12), nullptr);  // size past the data
}

}  // namespace pictures_playback_test
