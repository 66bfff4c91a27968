// Recording pictures: the exact bytes of the header and of an empty
// picture, the state cache, line opcodes, padding, sizes past 64 KB,
// overflow and picture comments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/toolbox_graphics/colors_test_palette.h"

namespace pictures_recording_test {

// Copies the handle's whole contents, so the vector stays usable after the picture is disposed.
std::vector<uint8_t> Bytes(PicHandle pic) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic);
  return std::vector<uint8_t>(p, p + GetHandleSize(pic));
}

// The opcodes recorded after the 42-byte header, RGBBkCol and Clip: the
// bytes from offset 62 up to OpEndPic.
std::vector<uint8_t> Body(PicHandle pic) {
  // Offset 62 is 42 bytes up to and including DefHilite, 8 for RGBBkCol and 12 for a rectangular
  // Clip; the 2 bytes dropped at the end are OpEndPic. An empty picture of 64 bytes therefore
  // gives an empty body. A clip region that is not a plain rectangle would be longer and shift
  // every offset the tests use.
  std::vector<uint8_t> all = Bytes(pic);
  return std::vector<uint8_t>(all.begin() + 62, all.end() - 2);
}

class PictureRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareGraphics();
    saved_ = GetPort();
    // 40 wide and 30 high, the area of the frame {0, 0, 30, 40}, which is given as top, left,
    // bottom, right.
    port_ = NewGWorld(40, 30, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
  }
  void TearDown() override {
    // The earlier port comes back first, so the current port is not the world being disposed.
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  // A plain function pointer accepts only lambdas without captures, so tests that need their own
  // locals while recording call OpenPicture themselves. The caller owns the returned handle.
  PicHandle Record(void (*draw)()) {
    Rect frame{0, 0, 30, 40};
    PicHandle pic = OpenPicture(&frame);
    draw();
    ClosePicture();
    return pic;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
};

TEST_F(PictureRecording, EmptyPictureHasItsExactBytes) {
  Rect frame{1, 2, 30, 40};
  int16_t visibility = port_->pnVis;
  PicHandle pic = OpenPicture(&frame);
  ASSERT_NE(pic, nullptr);
  // Recording lowers pnVis by one and closing must raise it by the same amount, or later drawing
  // in the port would stay hidden.
  EXPECT_EQ(port_->pnVis, visibility - 1);
  ClosePicture();
  EXPECT_EQ(port_->pnVis, visibility);
  EXPECT_EQ(port_->picSave, nullptr);
  const RGBColor& bk = port_->rgbBkColor;
  const Rect clip = GetRgnBBox(port_->clipRgn);
  auto lo = [](int v) { return uint8_t(v & 0xFF); };
  auto hi = [](int v) { return uint8_t((v >> 8) & 0xFF); };
  // The size word is 42 + 8 + 12 + 2 = 64. Multi-byte operands are little-endian, while opcodes
  // keep their high byte first.
  std::vector<uint8_t> expected = {
      64, 0,                  // size, little-endian
      1, 0, 2, 0, 30, 0, 40, 0,  // frame top, left, bottom, right
      0x00, 0x11, 0xCA, 0xFE,  // version: the layer's own variant
      0x0C, 0x00};             // header opcode
  expected.insert(expected.end(), 24, 0);
  // The 10 in the Clip operand is the region's own size: 2 bytes for that word and 8 for the box.
  expected.insert(expected.end(), {0x00, 0x1E,  // DefHilite
                                   0x00, 0x1B, lo(bk.red), hi(bk.red), lo(bk.green), hi(bk.green),
                                   lo(bk.blue), hi(bk.blue),  // RGBBkCol
                                   0x00, 0x01, 10, 0, lo(clip.top), hi(clip.top), lo(clip.left),
                                   hi(clip.left), lo(clip.bottom), hi(clip.bottom),
                                   lo(clip.right), hi(clip.right),  // Clip
                                   0x00, 0xFF});
  EXPECT_EQ(Bytes(pic), expected);
  EXPECT_EQ(GetPictureVariant(expected.data(), expected.size()), PictureVariant::kOwn);
  Rect read;
  ASSERT_TRUE(GetPictureFrame(pic, &read));
  EXPECT_TRUE(EqualRect(&read, &frame));
  DisposeHandle(pic);
}

// One run of TextSize calls and the number of TxSize opcodes it must leave in the picture.
struct SizeCase {
  const char* name;
  std::vector<int16_t> sizes;
  int expectedOpcodes;
};

TEST_F(PictureRecording, TextSizeIsRecordedOnlyWhenItChanges) {
  const SizeCase cases[] = {
      {"same size twice", {12, 12}, 1},
      {"12, 10, 12", {12, 10, 12}, 3},
      {"the port's own size first", {0, 0}, 1},  // the first is always written
  };
  for (const SizeCase& c : cases) {
    // Each case starts from size 0, so the last one asks for the size the port already has: the
    // first call is still written and only the second is dropped.
    port_->txSize = 0;
    Rect frame{0, 0, 30, 40};
    PicHandle pic = OpenPicture(&frame);
    for (int16_t size : c.sizes) TextSize(size);
    ClosePicture();
    std::vector<uint8_t> body = Body(pic);
    // A TxSize opcode takes 4 bytes, 2 for the opcode and 2 for the size, so 12, 10, 12 gives 12
    // bytes.
    ASSERT_EQ(body.size(), size_t(4 * c.expectedOpcodes)) << c.name;
    for (int i = 0; i < c.expectedOpcodes; ++i) {
      EXPECT_EQ(body[4 * i], 0x00) << c.name;
      EXPECT_EQ(body[4 * i + 1], opTxSize) << c.name;
    }
    DisposeHandle(pic);
  }
}

TEST_F(PictureRecording, ALineAfterAPenMoveCarriesItsStartPoint) {
  // MoveTo adds no bytes of its own. The first line needs the start point, while the second begins
  // where the first ended and can use the shorter form. MoveTo and LineTo take h first, but the
  // recorded points hold v first.
  PicHandle pic = Record([] {
    MoveTo(10, 20);
    LineTo(30, 40);
    LineTo(50, 60);
  });
  const std::vector<uint8_t> expected = {
      0x00, 0x20, 20, 0, 10, 0, 40, 0, 30, 0,  // Line: start (v 20, h 10), end (v 40, h 30)
      0x00, 0x21, 60, 0, 50, 0,                // LineFrom: end (v 60, h 50)
  };
  EXPECT_EQ(Body(pic), expected);
  DisposeHandle(pic);
}

TEST_F(PictureRecording, AnOpcodeAfterAnOddOperandIsPadded) {
  PicHandle pic = Record([] {
    TextFace(1);
    TextSize(9);
  });
  std::vector<uint8_t> body = Body(pic);
  // TxFace takes 3 bytes, the pad 1 and TxSize 4, which makes 8.
  ASSERT_EQ(body.size(), 8u);
  EXPECT_EQ(body[1], opTxFace);
  EXPECT_EQ(body[2], 1);
  EXPECT_EQ(body[5], opTxSize);  // after one pad byte, at an even offset
  EXPECT_EQ(body[6], 9);
  DisposeHandle(pic);
}

// Setting an RGB colour must clear the cached classic colour. Otherwise the second ForeColor, with
// the same value as the first, would be skipped and playback would stay red.
TEST_F(PictureRecording, RGBForeColorForgetsTheClassicColour) {
  int32_t previous = port_->fgColor;
  Rect frame{0, 0, 30, 40};
  PicHandle pic = OpenPicture(&frame);
  ForeColor(previous);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  ForeColor(previous);
  ClosePicture();
  std::vector<uint8_t> body = Body(pic);
  // FgColor (6), RGBFgCol (8), FgColor again (6).
  ASSERT_EQ(body.size(), 20u);
  EXPECT_EQ(body[1], opFgColor);
  EXPECT_EQ(body[7], opRGBFgCol);
  EXPECT_EQ(body[15], opFgColor);
  DisposeHandle(pic);
}

TEST_F(PictureRecording, LongPicturesKeepTheirLengthInTheHandle) {
  const struct {
    // The size word keeps only the low 16 bits of the length: 70000 - 65536 = 4464, and 131072
    // leaves 0. The last case leaves 64, the same word as an empty picture, so GetPictureLength
    // cannot rely on the word alone.
    int32_t length;
    int expectedWord;
  } cases[] = {{70000, 4464}, {131072, 0}, {65536 + 64, 64}};
  for (const auto& c : cases) {
    Rect frame{0, 0, 30, 40};
    PicHandle pic = OpenPicture(&frame);
    // 66 is the 62 bytes before the body, 2 for this opcode and 2 for OpEndPic. The filler length
    // is even in each case, so no pad byte upsets the sum.
    std::vector<uint8_t> filler(size_t(c.length - 66), 0x5A);
    PutPicOpcode(opLongComment, filler.data(), int32_t(filler.size()));
    ClosePicture();
    ASSERT_EQ(GetHandleSize(pic), c.length);
    EXPECT_EQ(GetPictureLength(pic), c.length);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*pic);
    EXPECT_EQ(p[0] | (p[1] << 8), c.expectedWord);
    EXPECT_EQ(p[c.length - 2], 0x00);
    EXPECT_EQ(p[c.length - 1], 0xFF);
    DisposeHandle(pic);
  }
}

// ---- Overflow ----

const PlatformMemoryOps* gRealMemory = nullptr;
// Refuses blocks above 1,000,000 bytes and passes the rest on, so gRealMemory must be set before
// this is installed.
void* SmallResize(void* block, size_t size) {
  return size > 1000000 ? nullptr : gRealMemory->Resize(block, size);
}
PlatformMemoryOps gSmallMemory;

std::vector<std::string> gAlerts;
void RecordAlert(const char*, const char* text) { gAlerts.push_back(text); }
PlatformAlertOps gAlertSink = {RecordAlert, [] {}};

TEST_F(PictureRecording, OverflowGivesTheEmptyPictureAndOneAlert) {
  gRealMemory = PlatformMemory();
  gSmallMemory = *gRealMemory;
  gSmallMemory.Resize = SmallResize;
  const PlatformAlertOps* realAlert = SetPlatformAlert(&gAlertSink);
  uint8_t savedAlerts = MemFullAlerts;
  MemFullAlerts = 0;
  gAlerts.clear();

  Rect frame{3, 4, 30, 40};
  PicHandle pic = OpenPicture(&frame);
  // Installed only after OpenPicture, so the picture starts normally and the 2,000,000-byte
  // operand is what fails to fit.
  SetPlatformMemory(&gSmallMemory);
  std::vector<uint8_t> big(2000000, 1);
  PutPicOpcode(opLongComment, big.data(), int32_t(big.size()));
  SetPlatformMemory(nullptr);
  EXPECT_EQ(port_->picOverflow, 1);
  TextSize(99);  // dropped
  ClosePicture();

  MemFullAlerts = savedAlerts;
  SetPlatformAlert(realAlert);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_NE(gAlerts[0].find("Depassement de la taille maximale en pict"), std::string::npos);
  std::vector<uint8_t> bytes = Bytes(pic);
  // 40 header bytes and OpEndPic remain; even DefHilite, the background colour and the clip are
  // gone.
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[0], 42);
  EXPECT_EQ(bytes[2], 3);  // the frame is kept
  EXPECT_EQ(bytes[40], 0x00);
  EXPECT_EQ(bytes[41], 0xFF);
  // Closing clears the overflow mark, so the port's next picture starts afresh.
  EXPECT_EQ(port_->picOverflow, 0);
  DisposeHandle(pic);
}

// ---- Comments ----

int gHandedKind = 0;
void CommentProc(int16_t kind, int16_t, Handle) { gHandedKind = kind; }

TEST_F(PictureRecording, CommentsGoToTheCommentProcedureWhenThereIsOne) {
  QDProcs procs{};
  procs.commentProc = CommentProc;
  Rect frame{0, 0, 30, 40};
  PicHandle pic = OpenPicture(&frame);
  port_->grafProcs = &procs;
  PicComment(kCommentMappingOff, 0, nullptr);
  // The port outlives the local procs, so the pointer is taken out before the test returns. The
  // next comment then goes into the picture.
  port_->grafProcs = nullptr;
  PicComment(kCommentMappingOn, 0, nullptr);
  ClosePicture();
  EXPECT_EQ(gHandedKind, kCommentMappingOff);
  const std::vector<uint8_t> expected = {0x00, 0xA0, uint8_t(5477 & 0xFF), uint8_t(5477 >> 8)};
  EXPECT_EQ(Body(pic), expected);
  DisposeHandle(pic);
}

TEST_F(PictureRecording, LongCommentsCarryKindSizeAndData) {
  Handle data = NewHandle(3);
  std::memcpy(*data, "abc", 3);
  Rect frame{0, 0, 30, 40};
  PicHandle pic = OpenPicture(&frame);
  PicComment(kCommentTaggedText, 3, data);
  PicComment(kCommentTaggedText, 200, data);  // more than the handle holds: dropped
  // A negative size is dropped as well, so only the first of these three calls leaves bytes.
  PicComment(kCommentTaggedText, -4, data);
  const char16_t text[] = u"\u00e9t\u00e9";
  // The 3 counts UTF-16 units. The recorded size is 8: one word holding 90, then 3 units of 2
  // bytes.
  PicCommentUnicodeText(text, 3, 90);
  ClosePicture();
  const std::vector<uint8_t> expected = {
      0x00, 0xA1, 100, 0, 3, 0, 'a', 'b', 'c',
      0x00,  // pad
      0x00, 0xA1, uint8_t(5478 & 0xFF), uint8_t(5478 >> 8), 8, 0, 90, 0, 0xE9, 0, 't', 0, 0xE9, 0};
  EXPECT_EQ(Body(pic), expected);
  DisposeHandle(pic);
  DisposeHandle(data);
}

TEST_F(PictureRecording, NothingIsRecordedWithoutAnOpenPicture) {
  TextSize(14);
  PutPicOpcode(opTxSize, "\x01\x00", 2);
  EXPECT_EQ(port_->picSave, nullptr);
  ClosePicture();  // without OpenPicture: nothing to complete
  EXPECT_EQ(port_->picSave, nullptr);
}

TEST_F(PictureRecording, VariantsAreToldByTheVersionWords) {
  const struct {
    // The first ten bytes stand where the size word and frame go and do not affect the answer. The
    // version starts at offset 10; a version cut after 0x02, or missing altogether, gives
    // kUnknown.
    std::vector<uint8_t> bytes;
    PictureVariant variant;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x01}, PictureVariant::kVersion1},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x11, 0x02, 0xFF}, PictureVariant::kVersion2},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x11, 0xCA, 0xFE}, PictureVariant::kOwn},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x11, 0x02}, PictureVariant::kUnknown},
      {{0, 0, 0, 0}, PictureVariant::kUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetPictureVariant(c.bytes.data(), c.bytes.size()), c.variant);
}

}  // namespace pictures_recording_test
