// Styles of a styled extended TextEdit record: setting a style on a range
// or on the typing style, runs split, merged and dropped as the text
// changes, and the 'styl' scrap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_appearance/extended_te_fixture.h"
#include "toolbox/appearance/extended_te_styles.h"

namespace extended_te_styles_test {

using extended_te_fixture::ExtendedTETest;

// Face bit for bold. The tests below write italic as a plain 2.
constexpr uint8_t kBold = 1;

// Each run as (start, face, size).
struct RunLook {
  // Byte offset where the run begins; it lasts until the start of the next run.
  int32_t start;
  int face;
  // Whole points: Runs() cuts off the fraction of the style's float size, so differences below a
  // point don't show here.
  int size;
  bool operator==(const RunLook& o) const { return start == o.start && face == o.face && size == o.size; }
};
// Lets a failed EXPECT_EQ print readable runs. It has to stay in the namespace of RunLook, where
// gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const RunLook& r) {
  return out << "{" << r.start << " face " << r.face << " size " << r.size << "}";
}

class ExtendedTEStyles : public ExtendedTETest {
 protected:
  // A styled record 200 pixels wide in the fixed font, its one style 12 points.
  ExtendedTEHandle NewStyled(const std::string& text, int16_t width = 200) {
    // A Rect goes top, left, bottom, right, so the width is the last value.
    Rect box{0, 0, 32000, width};
    ExtendedTEHandle te = Extended_TEStyleNew(&box, &box);
    EXPECT_NE(te, nullptr);
    // ASSERT_NE can't be used in a function that returns a value, so the failure is noted above
    // and callers get null, which they must test before using the record.
    if (!te) return nullptr;
    records_.push_back(te);
    (*te)->hooks.textWidthHook = extended_te_fixture::FixedTextWidth;
    (*te)->hooks.fontMetricsHook = extended_te_fixture::FixedMetrics;
    // Set after the two hooks, so that the text is measured with the fixed widths and not with a
    // real font.
    Extended_TESetText(text.data(), int32_t(text.size()), te);
    return te;
  }
  // Flattens the two tables into one list: a run holds only its start and an index into styles,
  // where the face and size live. The closing run at index nRuns is left out.
  static std::vector<RunLook> Runs(ExtendedTEHandle te) {
    const StyleRecord* s = (*te)->hStyle;
    std::vector<RunLook> out;
    for (int32_t i = 0; i < s->nRuns; ++i) {
      const StyleEntry& e = s->styles[s->runs[i].styleIndex];
      out.push_back(RunLook{s->runs[i].start, e.face, int(e.size)});
    }
    return out;
  }
  // Each style's use count equals the runs naming it, and the closing run
  // follows the text.
  static void ExpectConsistent(ExtendedTEHandle te) {
    const StyleRecord* s = (*te)->hStyle;
    for (int32_t k = 0; k < s->nStyles; ++k) {
      int uses = 0;
      // The comparison adds 1 for a match and 0 otherwise. A style left in the table with a use
      // count of 0 would pass this check, so only the tests that look at nStyles notice one.
      for (int32_t i = 0; i < s->nRuns; ++i) uses += s->runs[i].styleIndex == k;
      EXPECT_EQ(s->styles[k].useCount, uses) << "style " << k;
    }
    EXPECT_EQ(s->runs[s->nRuns].start, (*te)->teLength + 1);
  }
  // Selects the range and applies the fields that the mode names; the others are ignored, which is
  // why a face change can pass size 0 and leave 12 points alone. The selection stays on the range
  // afterwards, and with start equal to end the call sets the typing style instead.
  static void Style(ExtendedTEHandle te, int32_t start, int32_t end, int16_t mode, uint8_t face, int16_t size) {
    Extended_TESetSelectRaw(te, start, end);
    TextStyle style{0, face, size, RGBColor{0, 0, 0}};
    Extended_TESetTextStyle(mode, &style, false, te);
  }
};

TEST_F(ExtendedTEStyles, SettingStylesOnRanges) {
  const struct {
    const char* what;
    const char* text;
    // The end is exclusive: 1 to 4 in "abcdef" styles "bcd" and leaves "ef" to a run starting at
    // 4.
    int32_t start, end;
    int16_t mode;
    uint8_t face;
    int16_t size;
    // How often the same call is repeated. Toggling bold a second time must take it off again and
    // join the three runs into one.
    int times;
    std::vector<RunLook> runs;
    // Distinct styles, not runs: plain, bold, plain makes three runs but two styles.
    int16_t styles;
  } cases[] = {
      {"bold on a range", "abcdef", 1, 4, kTEStyleFace, kBold, 0, 1, {{0, 0, 12}, {1, 1, 12}, {4, 0, 12}}, 2},
      {"bold toggled twice restores", "abcdef", 1, 4, kTEStyleToggleFace, kBold, 0, 2, {{0, 0, 12}}, 1},
      {"size added", "abcdef", 0, 6, kTEStyleAddSize, 0, 2, 1, {{0, 0, 14}}, 1},
      {"same size, no run changes", "abcdef", 2, 3, kTEStyleSize, 0, 12, 1, {{0, 0, 12}}, 1},
      {"empty selection: typing style only", "abcdef", 3, 3, kTEStyleFace, kBold, 0, 1, {{0, 0, 12}}, 1},
      {"empty selection in an empty text: the run", "", 0, 0, kTEStyleFace, kBold, 0, 1, {{0, 1, 12}}, 1},
  };
  for (const auto& c : cases) {
    ExtendedTEHandle te = NewStyled(c.text);
    ASSERT_NE(te, nullptr);
    // Each round selects the range anew before styling it.
    for (int i = 0; i < c.times; ++i) Style(te, c.start, c.end, c.mode, c.face, c.size);
    EXPECT_EQ(Runs(te), c.runs) << c.what;
    EXPECT_EQ((*te)->hStyle->nStyles, c.styles) << c.what;
    ExpectConsistent(te);
  }
}

TEST_F(ExtendedTEStyles, TheTypingStyleGoesToTheNextCharacter) {
  ExtendedTEHandle te = NewStyled("abc");
  ASSERT_NE(te, nullptr);
  Style(te, 1, 1, kTEStyleFace, kBold, 0);
  // The selection is empty at 1, so bold was held back as the typing style and takes effect here:
  // "x" gets a bold run from 1 to 2, and "b" returns to the plain style at 2.
  Extended_TEInsert("x", 1, te);
  EXPECT_EQ(extended_te_fixture::Text(te), "axbc");
  EXPECT_EQ(Runs(te), (std::vector<RunLook>{{0, 0, 12}, {1, 1, 12}, {2, 0, 12}}));
  ExpectConsistent(te);
}

TEST_F(ExtendedTEStyles, RunsFollowDeletions) {
  ExtendedTEHandle te = NewStyled("abcdef");
  ASSERT_NE(te, nullptr);
  Style(te, 2, 4, kTEStyleFace, kBold, 0);
  // Makes sure the bold style was really there, so that the count of 1 further down shows it being
  // dropped.
  ASSERT_EQ((*te)->hStyle->nStyles, 2);
  // All of the bold run's text goes: the run, and its unused style, leave.
  Extended_TESetSelectRaw(te, 2, 4);
  Extended_TEDelete(te);
  EXPECT_EQ(extended_te_fixture::Text(te), "abef");
  // The plain runs on both sides now meet at offset 2 and must become one.
  EXPECT_EQ(Runs(te), (std::vector<RunLook>{{0, 0, 12}}));
  EXPECT_EQ((*te)->hStyle->nStyles, 1);
  ExpectConsistent(te);

  // Unbolding the middle run: the neighbours of one style merge.
  te = NewStyled("abcdef");
  Style(te, 2, 4, kTEStyleFace, kBold, 0);
  // Face 0 with kTEStyleFace sets the face to plain. The range 1 to 5 takes in the whole bold run,
  // 2 to 4, and cuts into both neighbours, so splitting comes before merging.
  Style(te, 1, 5, kTEStyleFace, 0, 0);
  EXPECT_EQ(Runs(te), (std::vector<RunLook>{{0, 0, 12}}));
  ExpectConsistent(te);

  // A deletion across three runs keeps the outer two.
  te = NewStyled("abcdefgh");
  Style(te, 3, 5, kTEStyleFace, kBold, 0);
  // The runs are now plain from 0, bold from 3 and italic from 5. Deleting 2 to 6 swallows the
  // bold run and the first italic letter; the rest of the italic run, once at 6, moves back by 4
  // to offset 2.
  Style(te, 5, 8, kTEStyleFace, 2, 0);
  Extended_TESetSelectRaw(te, 2, 6);
  Extended_TEDelete(te);
  EXPECT_EQ(Runs(te), (std::vector<RunLook>{{0, 0, 12}, {2, 2, 12}}));
  ExpectConsistent(te);
}

TEST_F(ExtendedTEStyles, SizesWithinATenThousandthAreOneStyle) {
  ExtendedTEHandle te = NewStyled("abc");
  ASSERT_NE(te, nullptr);
  StyleEntry near = (*te)->hStyle->styles[0];
  near.size += 0.00005f;
  EXPECT_EQ(FindStyle(&near, (*te)->hStyle), 0);
  // A match returns the index already in the table, so no second entry appears for a difference of
  // 0.00005.
  EXPECT_EQ(AddStyle(&near, (*te)->hStyle, te), 0);
  // The size is now 0.00105 above the stored one, past the tolerance of 0.0001.
  near.size += 0.001f;
  EXPECT_EQ(FindStyle(&near, (*te)->hStyle), -1);
}

TEST_F(ExtendedTEStyles, StyleScrapsOfRanges) {
  ExtendedTEHandle te = NewStyled("abcdefgh");
  ASSERT_NE(te, nullptr);
  Style(te, 4, 8, kTEStyleFace, kBold, 0);
  // Copied from the middle of the first run: the first element starts at 0.
  Handle scrap = BuildStyleScrap((*te)->hStyle, 2, 6, te, nullptr);
  ASSERT_NE(scrap, nullptr);
  // Stops the test before the reads below could run past the block: a two-byte count and two
  // elements.
  ASSERT_EQ(GetHandleSize(scrap), 2 + 2 * kStyleScrapElementSize);
  const auto* p = reinterpret_cast<const uint8_t*>(*scrap);
  // The scrap is little-endian, low byte first. The first element begins at byte 2 and the second
  // at byte 22, each 20 bytes long with its start first, the face at +10 and the size at +12.
  EXPECT_EQ(p[0] | p[1] << 8, 2);
  EXPECT_EQ(p[2] | p[3] << 8, 0);
  // Starts are relative to the copied range: the bold run at 4, copied from 2 on, is stored as 2.
  EXPECT_EQ(p[22] | p[23] << 8, 2);
  EXPECT_EQ(p[22 + 10], kBold);
  EXPECT_EQ(p[22 + 12] | p[22 + 13] << 8, 12);

  // Pasted into a plain record: the styles come along, the text after keeps its own.
  ExtendedTEHandle other = NewStyled("xyz");
  Extended_TESetSelectRaw(other, 1, 1);
  // The scrap starts 0 and 2 are shifted by the insertion offset 1. The plain element at 1 joins
  // the run of "x", bold covers 3 to 5, and "yz" goes on in its own style.
  Extended_TEInsertWithStyles("cdef", 4, scrap, other);
  EXPECT_EQ(extended_te_fixture::Text(other), "xcdefyz");
  EXPECT_EQ(Runs(other), (std::vector<RunLook>{{0, 0, 12}, {3, 1, 12}, {5, 0, 12}}));
  ExpectConsistent(other);
  // The insertion doesn't take over the scrap; the caller still disposes of it.
  DisposeHandle(scrap);
}

TEST_F(ExtendedTEStyles, BrokenStyleScrapsChangeNothing) {
  const struct {
    const char* what;
    // The count is a signed 16-bit number: FF FF reads as -1. A count of 2 needs 2 + 2 * 20 = 42
    // bytes, and the first case has 6.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than its count", {2, 0, 0, 0, 0, 0}},
      {"negative count", {0xFF, 0xFF}},
      {"no count", {1}},
  };
  for (const auto& c : cases) {
    ExtendedTEHandle te = NewStyled("abc");
    ASSERT_NE(te, nullptr);
    Handle scrap = NewHandle(Size(c.bytes.size()));
    std::memcpy(*scrap, c.bytes.data(), c.bytes.size());
    Extended_TESetSelectRaw(te, 1, 1);
    Extended_TEInsertWithStyles("xy", 2, scrap, te);
    EXPECT_EQ(Runs(te), (std::vector<RunLook>{{0, 0, 12}})) << c.what;
    ExpectConsistent(te);
    // Appending checks the scrap as well and refuses a broken one with -1; on success it returns
    // 0.
    EXPECT_EQ(AppendScrapElement(scrap, 0, &(*te)->hStyle->styles[0]), -1) << c.what;
    DisposeHandle(scrap);
  }
  // Elements at or past the end of the inserted bytes style nothing after them.
  ExtendedTEHandle te = NewStyled("abc");
  // Two zero bytes are a valid scrap with no elements, ready to be appended to.
  Handle scrap = NewHandleClear(2);
  StyleEntry bold = (*te)->hStyle->styles[0];
  bold.face = kBold;
  StyleEntry italic = bold;
  italic.face = 2;
  ASSERT_EQ(AppendScrapElement(scrap, 0, &bold), 0);
  ASSERT_EQ(AppendScrapElement(scrap, 2, &italic), 0);
  // A start near the 32-bit limit is accepted into the scrap; it is the insertion that has to pass
  // over it.
  ASSERT_EQ(AppendScrapElement(scrap, 0x7FFFFFF0, &italic), 0);
  Extended_TESetSelectRaw(te, 1, 1);
  Extended_TEInsertWithStyles("xy", 2, scrap, te);
  // "axybc": bold covers the two new bytes, 1 to 3. The italic element at 2 falls exactly on their
  // end, so "bc" stays plain.
  EXPECT_EQ(Runs(te), (std::vector<RunLook>{{0, 0, 12}, {1, 1, 12}, {3, 0, 12}}));
  ExpectConsistent(te);
  DisposeHandle(scrap);
}

TEST_F(ExtendedTEStyles, AStyledSoftWrapCaretStandsAtTheLowerLine) {
  // 7 pixels a letter, 4 a blank: "aaaa bbbb" wraps after the blank at 40 pixels.
  ExtendedTEHandle te = NewStyled("aaaa bbbb", 40);
  ASSERT_NE(te, nullptr);
  // "aaaa " takes 4 * 7 + 4 = 32 pixels, and the second word's 28 more don't fit in 40. Offset 5
  // is thus both the end of one line and the start of the next.
  ASSERT_EQ(extended_te_fixture::LineStarts(te), (std::vector<int32_t>{0, 5, 9}));
  // Starts at -1 so that an h of 0 can only come from the call.
  ExtendedTEPoint point{-1, -1};
  Extended_TEGetPoint(5, te, &point);
  EXPECT_EQ(point.h, 0);
  EXPECT_EQ(point.v, 24) << "the bottom of the second line";
}

TEST_F(ExtendedTEStyles, MusicFontStylesTakeAQuarterOfTheMetrics) {
  ExtendedTEHandle te = NewStyled("abc");
  ASSERT_NE(te, nullptr);
  StyleEntry music = (*te)->hStyle->styles[0];
  music.font = musicFontNumber;
  // The entry is a copy and still carries the plain style's metrics; AddStyle measures again for
  // the new font and stores a quarter, 2.25 and 3 points.
  int32_t index = AddStyle(&music, (*te)->hStyle, te);
  ASSERT_EQ(index, 1);
  EXPECT_FLOAT_EQ((*te)->hStyle->styles[index].ascent, 9.0f / 4);
  EXPECT_FLOAT_EQ((*te)->hStyle->styles[index].lineHeight, 12.0f / 4);
  EXPECT_FLOAT_EQ((*te)->hStyle->styles[0].lineHeight, 12.0f);
}

}  // namespace extended_te_styles_test
