// Dynamics drawn letter by letter: the pen after each letter, pulled back
// so the letters overlap, and what a recording port keeps of it.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/directions/directions.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/recording_hooks.h"

namespace dynamic_text_drawing_test {

class DynamicTextDrawing : public testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    saved_ = GetPort();
    port_ = NewGWorld(200, 100, 24);
    ASSERT_NE(port_, nullptr);
    SetPort(port_);
  }
  void TearDown() override {
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  static int16_t PenH() {
    PenState pen;
    GetPenState(&pen);
    return pen.pnLoc.h;
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
};

TEST_F(DynamicTextDrawing, EachLetterOverlapsTheOneBefore) {
  struct Case {
    const char* text;
    std::vector<int16_t> glyphs;  // what is drawn
  };
  const Case cases[] = {
      {"mf", {189, 'f'}}, {"rfz", {243, 'f', 'z'}}, {"sfp", {'s', 'f', 'p'}}, {"m-x", {189}}, {"", {}},
  };
  for (const Case& c : cases) {
    MoveTo(20, 50);
    int16_t expected = 20;
    for (int16_t glyph : c.glyphs) expected = static_cast<int16_t>(expected + CharWidth(glyph) - 4);
    DrawDynamicText(c.text);
    EXPECT_EQ(PenH(), expected) << c.text;
  }
}

TEST_F(DynamicTextDrawing, ARecordingPortKeepsThePenAfterEachLetter) {
  static std::vector<std::vector<uint8_t>> moves;
  moves.clear();
  const GraphicsServices saved = gGraphicsServices;
  const Rect frame = {0, 0, 100, 200};
  PicHandle picture = OpenPicture(&frame);
  ASSERT_NE(picture, nullptr);
  gGraphicsServices.PutPicOpcode = [](uint16_t opcode, const void* data, int32_t length) {
    if (opcode == 2814 && length == 4) {  // the bare pen moves of Move carry no data
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      moves.emplace_back(bytes, bytes + length);
    }
  };
  MoveTo(20, 50);
  DrawDynamicText("pp");
  gGraphicsServices = saved;
  ClosePicture();
  DisposeHandle(reinterpret_cast<Handle>(picture));
  ASSERT_EQ(moves.size(), 2u);
  ASSERT_EQ(moves[1].size(), 4u);
  EXPECT_EQ(LoadPicShort(moves[1].data()), 50);  // v, then h, in the picture's byte order
  EXPECT_EQ(LoadPicShort(moves[1].data() + 2), PenH());
  EXPECT_EQ(LoadPicShort(moves[0].data() + 2), 20 + CharWidth('p') - 4);
}

}  // namespace dynamic_text_drawing_test
