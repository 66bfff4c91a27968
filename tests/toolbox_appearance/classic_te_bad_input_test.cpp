// Classic TextEdit given what it should not be: 65534 CRs, a Shift-JIS
// lead byte at the end or before a CR, style scraps shorter than their
// count, offsets and lines out of range, and null records.
#include <cstring>

#include "tests/toolbox_appearance/classic_te_fixture.h"

namespace classic_te_bad_input_test {

using classic_te_fixture::ClassicTETest;
using classic_te_fixture::Text;

TEST_F(ClassicTETest, SixtyFiveThousandCRsStayWithinTheRecord) {
  const std::string crs(kTEMaxLength, '\r');
  TEHandle te = NewRecord(crs);
  ASSERT_EQ((*te)->teLength, kTEMaxLength);
  EXPECT_EQ((*te)->nLines, kTEMaxLength);
  EXPECT_EQ((*te)->lineStarts[(*te)->nLines], kTEMaxLength);
  EXPECT_EQ(TELineOfOffset(kTEMaxLength, te), kTEMaxLength);
  TEActivate(te);
  TESetSelect(0, kTEMaxLength, te);
  TESetSelect(kTEMaxLength, kTEMaxLength, te);
  TEKey('x', te);
  EXPECT_EQ((*te)->teLength, kTEMaxLength);
  TEKey(8, te);
  EXPECT_EQ((*te)->teLength, kTEMaxLength - 1);
  for (uint8_t key : {30, 31, 1, 4, 28, 29}) TEKey(key, te);
  const Rect all = port_->portRect;
  TEUpdate(&all, te);
  EXPECT_LE(TEGetOffset(Point{32000, 20}, te), (*te)->teLength);
  (*te)->autoView = 1;
  TESetSelect(40000, 40000, te);
  TESelView(te);
  TEPinScroll(0, -30000, te);
}

TEST_F(ClassicTETest, AShiftJisLeadByteAtTheEndOrBeforeACRIsOneByte) {
  InterfaceLanguage = 5;
  struct Case {
    std::string text;
    int32_t at;
    uint8_t key;
    std::string want;
  } const cases[] = {
      {"ab\x82", 3, 8, "ab"},
      {"ab\x82", 2, 29, "ab\x82"},
      {"a\x82\rb", 3, 8, "a\x82" "b"},
      {"\x82", 0, 127, ""},
  };
  for (const Case& c : cases) {
    TEHandle te = NewRecord(c.text);
    TESetSelect(c.at, c.at, te);
    TEKey(c.key, te);
    EXPECT_EQ(Text(te), c.want) << c.at;
    EXPECT_LE((*te)->selEnd, (*te)->teLength);
    EXPECT_LE(TEGetOffset(Point{20, 200}, te), (*te)->teLength);
    EXPECT_EQ(AdjustOffsetToCharBoundary(te, (*te)->teLength, 1), (*te)->teLength);
  }
  TEHandle lines = NewRecord("a\x82\rb");
  EXPECT_EQ((*lines)->nLines, 2);
}

// A scrap handle of exactly these bytes.
Handle ScrapOf(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandleGuarded(Size(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::vector<uint8_t> Header(int16_t count) {
  std::vector<uint8_t> out(2);
  std::memcpy(out.data(), &count, 2);
  return out;
}

TEST_F(ClassicTETest, ShortOrBrokenStyleScrapsAreRefused) {
  std::vector<uint8_t> claimsThree = Header(3);
  claimsThree.resize(2 + 20 + 5);
  std::vector<uint8_t> negative = Header(-2);
  negative.resize(2 + 40);
  std::vector<uint8_t> farStart = Header(1);
  farStart.resize(2 + 20);
  const int32_t far = 1 << 30;
  std::memcpy(farStart.data() + 2, &far, 4);
  std::vector<uint8_t> backwards = Header(1);
  backwards.resize(2 + 20);
  const int32_t before = -5;
  std::memcpy(backwards.data() + 2, &before, 4);
  struct Case {
    std::vector<uint8_t> bytes;
    bool wellFormed;  // its elements fit its size (their values may still be wrong)
  } const cases[] = {
      {{}, false}, {{0x01}, false}, {claimsThree, false}, {negative, false}, {farStart, true}, {backwards, true},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t>& bytes = c.bytes;
    EXPECT_EQ(StyleScrapCount(bytes.data(), int32_t(bytes.size())) >= 0, c.wellFormed) << bytes.size();
    TEHandle te = NewStyledRecord("styled text");
    Handle scrap = ScrapOf(bytes);
    TESetSelect(3, 3, te);
    TEInsert("XYZ", 3, scrap, te);
    EXPECT_EQ(Text(te), "styXYZled text") << bytes.size();
    const TEStyleRec* s = *(*te)->hStyle;
    EXPECT_EQ(s->runs[s->nRuns].startChar, (*te)->teLength + 1);
    EXPECT_EQ(s->nStyles, 1) << bytes.size();
    ScrpSTElement element{};
    EXPECT_EQ(ReadStyleScrapElement(scrap, 2, &element), false);
    DisposeHandleGuarded(scrap);
  }
}

TEST_F(ClassicTETest, OffsetsAndLinesOutOfRangeAreClamped) {
  TEHandle te = NewRecord("ab\rcd");
  TESetSelect(-7, 90000, te);
  EXPECT_EQ((*te)->selStart, 0);
  EXPECT_EQ((*te)->selEnd, 5);
  EXPECT_EQ(TEGetPoint(70000, te).h, TEGetPoint(5, te).h);
  EXPECT_EQ(TELineOfOffset(-3, te), 0);
  EXPECT_EQ(TEGetHeight(-100, 100, te), 2 * (*te)->lineHeight);
  TEHiliteRange(te, -10, 100000);
  TEHiliteRange(te, -10, 100000);
  TEUpdateRange(te, -5, 99999, 0);
  TEInsert("x", -1, nullptr, te);
  TESetText(nullptr, 12, te);
  EXPECT_EQ((*te)->teLength, 0);
  TESetText("abc", -4, te);
  EXPECT_EQ((*te)->teLength, 0);
  // Null records are ignored.
  TEIdle(nullptr);
  TEActivate(nullptr);
  TEDeactivate(nullptr);
  TEKey('a', nullptr);
  TEClick(Point{0, 0}, false, nullptr);
  TEDispose(nullptr);
  EXPECT_EQ(TENew(nullptr, nullptr), nullptr);
}

}  // namespace classic_te_bad_input_test
