// Replaying tagged text: a tagged text comment becomes the pending text,
// the next text opcode draws it (scaled like the opcode) instead of its
// 8-bit bytes, and everything else reaches the procedures that were in
// place before the replacements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "tests/toolbox_graphics/test_font.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/unicode_text.h"

namespace unicode_text_playback_test {

// What the procedures in place before the replacements were given.
struct Spy {
  std::vector<std::string> texts;
  std::vector<int16_t> comments;
};
// Global because the procedures are plain functions with no context argument; SetUp resets it so
// that no test sees another's calls.
Spy gSpy;

void SpyText(int16_t byteCount, const void* textBuf, Point, Point) {
  // The bytes need not end in a zero, so the count sets the length.
  gSpy.texts.emplace_back(static_cast<const char*>(textBuf), size_t(byteCount));
}
void SpyComment(int16_t kind, int16_t, Handle) { gSpy.comments.push_back(kind); }

// Builds the tag, the bytes 1 and 0, the angle low byte first, and then the text. A `size` of 0 or
// more cuts the data or pads it with zeros. The caller disposes of the handle.
Handle TaggedComment(const std::string& utf8, int16_t angle, int32_t size = -1) {
  // The explicit length keeps the zero byte, at which a plain C string would end.
  std::string data("Nerz\x01\x00", 6);
  data.push_back(char(angle & 0xFF));
  data.push_back(char((angle >> 8) & 0xFF));
  data += utf8;
  if (size >= 0) data.resize(size_t(size));
  Handle h = NewHandleGuarded(int32_t(data.size()));
  memcpy(*h, data.data(), data.size());
  return h;
}

class TaggedTextPlayback : public ::testing::Test {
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
    gSpy = Spy();
    memset(&spyProcs_, 0, sizeof spyProcs_);
    spyProcs_.textProc = SpyText;
    spyProcs_.commentProc = SpyComment;
    // The spies must be in the port before the install call, which saves the port's current
    // procedures in `previous_` as the ones to pass calls on to.
    port_->grafProcs = &spyProcs_;
    InstallUnicodeTextProcs(port_, &procs_, &previous_);
  }
  void TearDown() override {
    // Runs while the port still exists, and also drops text left pending, which would otherwise
    // reach the next test.
    RemoveUnicodeTextProcs(port_, previous_);
    port_->grafProcs = nullptr;
    SetPort(saved_);
    DisposeGWorld(port_);
  }
  // Goes through PicComment, so the comment reaches whichever procedure the port has installed, as
  // it would during playback.
  void Comment(const std::string& utf8, int16_t angle, int32_t size = -1) {
    Handle h = TaggedComment(utf8, angle, size);
    PicComment(kCommentTaggedText, int16_t(GetHandleSize(h)), h);
    DisposeHandleGuarded(h);
  }
  // Calls the port's text procedure directly, standing in for a picture's text opcode; `numer`
  // over `denom` is the playback scale.
  void Text(const std::string& bytes, Point numer = {1, 1}, Point denom = {1, 1}) {
    port_->grafProcs->textProc(int16_t(bytes.size()), bytes.data(), numer, denom);
  }
  int16_t Width(const std::string& utf8) {
    return TextWidthUnicode(port_, utf8.data(), int32_t(utf8.size()), kTextUtf8);
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  QDProcs spyProcs_{}, procs_{};
  QDProcs* previous_ = nullptr;
  int32_t fontId_ = -1;
};

TEST_F(TaggedTextPlayback, InstallingKeepsTheOtherProceduresAndRemovingRestoresThem) {
  EXPECT_EQ(port_->grafProcs, &procs_);
  EXPECT_EQ(previous_, &spyProcs_);
  EXPECT_EQ(procs_.textProc, UnicodeTextProc);
  EXPECT_EQ(procs_.commentProc, UnicodeTextCommentProc);
  // A nested playback keeps the replacements, so they never call themselves.
  QDProcs inner{};
  QDProcs* outer = nullptr;
  // The port already holds the replacements here. If the inner install took them as its fallback,
  // the text below would call UnicodeTextProc again and again instead of reaching the spy once.
  InstallUnicodeTextProcs(port_, &inner, &outer);
  EXPECT_EQ(outer, &procs_);
  Text("plain");
  ASSERT_EQ(gSpy.texts.size(), 1u);
  EXPECT_EQ(gSpy.texts[0], "plain");
  RemoveUnicodeTextProcs(port_, outer);
  EXPECT_EQ(port_->grafProcs, &procs_);
}

TEST_F(TaggedTextPlayback, OnlyAWholeTaggedCommentBecomesPendingText) {
  struct Case {
    const char* name;
    int16_t kind;
    std::string data;
    bool pending;
  };
  // The header is eight bytes: with exactly eight the text is empty but still pending, and with
  // seven the comment is refused. A changed byte after the tag, or another comment kind, is
  // refused too.
  const Case cases[] = {
      {"tagged", kCommentTaggedText, std::string("Nerz\x01\x00\x00\x00" "ab", 10), true},
      {"tagged, no text", kCommentTaggedText, std::string("Nerz\x01\x00\x05\x00", 8), true},
      {"header cut before the angle's high byte", kCommentTaggedText,
       std::string("Nerz\x01\x00\x05", 7), false},
      {"wrong tag", kCommentTaggedText, std::string("Nerz\x02\x00\x00\x00" "ab", 10), false},
      {"other kind", kCommentUnicodeText, std::string("Nerz\x01\x00\x00\x00" "ab", 10), false},
  };
  for (const Case& c : cases) {
    // Removing the procedures forgets pending text, so each case starts with none and cannot pass
    // on the result of the one before.
    RemoveUnicodeTextProcs(port_, previous_);
    InstallUnicodeTextProcs(port_, &procs_, &previous_);
    Handle h = NewHandleGuarded(int32_t(c.data.size()));
    memcpy(*h, c.data.data(), c.data.size());
    PicComment(c.kind, int16_t(c.data.size()), h);
    EXPECT_EQ(HasPendingUnicodeText(), c.pending) << c.name;
    DisposeHandleGuarded(h);
  }
  // Comments are not passed on while the port does not record.
  EXPECT_TRUE(gSpy.comments.empty());
}

TEST_F(TaggedTextPlayback, ASizeLargerThanItsHandleIsRefused) {
  Handle h = TaggedComment("ab", 0);
  // Claims 20 bytes more than the handle holds. Believing that size would mean reading past the
  // end of the block.
  PicComment(kCommentTaggedText, int16_t(GetHandleSize(h) + 20), h);
  EXPECT_FALSE(HasPendingUnicodeText());
  DisposeHandleGuarded(h);
}

TEST_F(TaggedTextPlayback, PendingTextReplacesTheNextTextOnce) {
  if (fontId_ == -1) GTEST_SKIP() << "no Debian font installed";
  const std::string utf8 = "H\xC3\xA9\xE2\x86\x92";
  Comment(utf8, 0);
  ASSERT_TRUE(HasPendingUnicodeText());
  MoveTo(10, 40);
  // The opcode's bytes are the 8-bit fallback. The pending text is drawn in their place and used
  // up, so the spy sees nothing and the pen moves by the Unicode width.
  Text("He?");
  EXPECT_TRUE(gSpy.texts.empty());
  EXPECT_FALSE(HasPendingUnicodeText());
  EXPECT_NEAR(port_->pnLoc.h, 10 + Width(utf8), 1);
  // The next text is the opcode's own again.
  Text("next");
  ASSERT_EQ(gSpy.texts.size(), 1u);
  EXPECT_EQ(gSpy.texts[0], "next");
}

TEST_F(TaggedTextPlayback, PendingTextIsScaledLikeTheOpcodeAndTheStateRestored) {
  if (fontId_ == -1) GTEST_SKIP() << "no Debian font installed";
  TextSize(0);  // the port's size 0 stands for 12
  float scale = TextHorizontalScale;
  Comment("Scaled", 0);
  MoveTo(10, 40);
  // Size 0 counts as 12, so a scale of 3 over 1 draws at 36, the size at which the advance is
  // measured below.
  Text("Scaled", Point{3, 3}, Point{1, 1});  // three times the size, same proportions
  int16_t advance = int16_t(port_->pnLoc.h - 10);
  // The stored size has to return to 0 and not to 12, the value it stands for.
  EXPECT_EQ(port_->txSize, 0);
  EXPECT_EQ(TextHorizontalScale, scale);
  TextSize(36);
  EXPECT_NEAR(advance, Width("Scaled"), 1);
  TextSize(12);
  // Compares with the width at 12, so the test fails if the text was drawn unscaled.
  EXPECT_GT(advance, 2 * Width("Scaled"));
}

TEST_F(TaggedTextPlayback, AZeroScaleTermDrawsUnscaled) {
  if (fontId_ == -1) GTEST_SKIP() << "no Debian font installed";
  Comment("Zero", 0);
  MoveTo(10, 40);
  // With zeros in both terms there is no ratio to compute. The text is drawn at the port's own
  // size of 20 and still counts as used.
  Text("Zero", Point{0, 0}, Point{0, 0});
  EXPECT_FALSE(HasPendingUnicodeText());
  EXPECT_NEAR(port_->pnLoc.h, 10 + Width("Zero"), 1);
  EXPECT_EQ(port_->txSize, 20);
}

TEST_F(TaggedTextPlayback, WhileRecordingEverythingGoesToThePreviousProcedures) {
  Rect frame{0, 0, 60, 200};
  PicHandle pic = OpenPicture(&frame);
  // With a picture open the comment is passed on rather than kept, so the procedures that record
  // it still receive it.
  Comment("ab", 0);
  EXPECT_FALSE(HasPendingUnicodeText());
  ASSERT_EQ(gSpy.comments.size(), 1u);
  EXPECT_EQ(gSpy.comments[0], kCommentTaggedText);
  Text("xy");
  ASSERT_EQ(gSpy.texts.size(), 1u);
  EXPECT_EQ(gSpy.texts[0], "xy");
  ClosePicture();
  DisposeHandle(pic);
}

TEST_F(TaggedTextPlayback, RemovingForgetsPendingText) {
  Comment("ab", 0);
  ASSERT_TRUE(HasPendingUnicodeText());
  RemoveUnicodeTextProcs(port_, previous_);
  EXPECT_FALSE(HasPendingUnicodeText());
  EXPECT_EQ(port_->grafProcs, &spyProcs_);
  // Installed again so that the removal in TearDown has a matching installation.
  InstallUnicodeTextProcs(port_, &procs_, &previous_);
}

// A picture that recorded Unicode text plays it back as that text, where
// the plain player can only draw its 8-bit fallback.
TEST(UnicodePicturePlayback, TaggedTextPlaysAsItsUnicodeText) {
  PrepareGraphics();
  const int32_t font = TestFontId();
  if (font == -1) GTEST_SKIP() << "no Debian font installed";
  const std::string utf8 = "H\xC3\xA9\xE2\x86\x92";
  Rect frame{0, 0, 60, 200};
  GrafPtr saved = GetPort();
  // Gives each port the same background, font, size and pen position, so differences in the pixels
  // come from the way the text is drawn.
  auto prepare = [&](GWorldPtr port) {
    SetPort(port);
    BackColor(whiteColor);
    EraseRect(&frame);
    TextFont(int16_t(font));
    TextSize(20);
    MoveTo(10, 40);
  };
  GWorldPtr recorder = NewGWorld(200, 60, 24);
  ASSERT_NE(recorder, nullptr);
  SetPort(recorder);
  PicHandle picture = OpenPicture(&frame);
  // Called after OpenPicture, so its calls fall inside the recording.
  prepare(recorder);
  DrawTextUnicode(recorder, utf8.data(), 0, int32_t(utf8.size()), 0);
  ClosePicture();
  DisposeGWorld(recorder);

  enum How { kDirect, kUnicodePlayer, kPlainPlayer };
  // Draws into a new port in one of three ways and returns its red and green values, which can be
  // compared directly.
  auto pixels = [&](How how) {
    GWorldPtr port = NewGWorld(200, 60, 24);
    prepare(port);
    if (how == kDirect) DrawTextUnicode(port, utf8.data(), 0, int32_t(utf8.size()), 0);
    if (how == kUnicodePlayer) DrawPictureUnicode(picture, &frame);
    if (how == kPlainPlayer) DrawPicture(picture, &frame);
    EXPECT_EQ(port->grafProcs, nullptr);  // the player's procedures are gone
    std::vector<uint16_t> out;
    for (int16_t v = 0; v < 60; ++v)
      for (int16_t h = 0; h < 200; ++h) {
        RGBColor c{};
        GetPortPixel(h, v, &c);
        out.push_back(c.red);
        out.push_back(c.green);
      }
    // The port is still the current one, so another has to be set before it is disposed of.
    SetPort(saved);
    DisposeGWorld(port);
    return out;
  };
  const std::vector<uint16_t> direct = pixels(kDirect);
  EXPECT_EQ(pixels(kUnicodePlayer), direct);
  // The arrow has no Mac Roman form, so the plain player draws the fallback bytes and the pixels
  // must differ. Without this check the test could pass even if tagged text had no effect.
  EXPECT_NE(pixels(kPlainPlayer), direct);
  EXPECT_FALSE(HasPendingUnicodeText());
  DisposeHandle(picture);
}

}  // namespace unicode_text_playback_test
