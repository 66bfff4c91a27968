// Style runs of a styled classic TextEdit record: applying styles to
// ranges and to the caret, the counts of the style table, runs released
// with their text, the closing run, the style scrap of a copy, and text
// inserted with a scrap's styles.
#include <cstring>

#include "tests/toolbox_appearance/classic_te_fixture.h"

namespace classic_te_styles_test {

using classic_te_fixture::ClassicTETest;
using classic_te_fixture::Text;

struct RunAt {
  int32_t start;
  int16_t style;
  bool operator==(const RunAt& o) const { return start == o.start && style == o.style; }
};
std::ostream& operator<<(std::ostream& out, const RunAt& r) { return out << "(" << r.start << "," << r.style << ")"; }

// The runs with the closing one.
std::vector<RunAt> Runs(TEHandle te) {
  const TEStyleRec* s = *(*te)->hStyle;
  std::vector<RunAt> out;
  for (int16_t i = 0; i <= s->nRuns; ++i) out.push_back(RunAt{s->runs[i].startChar, s->runs[i].styleIndex});
  return out;
}

std::vector<int16_t> Counts(TEHandle te) {
  const TEStyleRec* s = *(*te)->hStyle;
  const auto* table = reinterpret_cast<const STElement*>(*s->styleTab);
  std::vector<int16_t> out;
  for (int16_t i = 0; i < s->nStyles; ++i) out.push_back(table[i].stCount);
  return out;
}

// What must hold after every operation: runs ascending from 0, the closing
// run one past the end, every count the number of runs using its style.
void ExpectConsistent(TEHandle te, const char* name) {
  const TEStyleRec* s = *(*te)->hStyle;
  ASSERT_GE(s->nRuns, 1) << name;
  EXPECT_EQ(s->runs[0].startChar, 0) << name;
  EXPECT_EQ(s->runs[s->nRuns].startChar, (*te)->teLength + 1) << name;
  std::vector<int16_t> used(size_t(s->nStyles), 0);
  for (int16_t i = 0; i < s->nRuns; ++i) {
    if (i > 0) {
      EXPECT_LT(s->runs[i - 1].startChar, s->runs[i].startChar) << name;
    }
    ASSERT_GE(s->runs[i].styleIndex, 0) << name;
    ASSERT_LT(s->runs[i].styleIndex, s->nStyles) << name;
    ++used[size_t(s->runs[i].styleIndex)];
  }
  EXPECT_EQ(Counts(te), used) << name;
}

TextStyle StyleAt(TEHandle te, int32_t offset) {
  TextStyle ts{};
  int16_t height = 0, ascent = 0;
  TEGetStyle(offset, &ts, &height, &ascent, te);
  return ts;
}

TEST_F(ClassicTETest, StylesAppliedToRangesSplitAndMergeRuns) {
  TEHandle te = NewStyledRecord("hello world");
  ASSERT_TRUE(TEIsStyled(te));
  ExpectConsistent(te, "new");
  EXPECT_EQ(Runs(te), (std::vector<RunAt>{{0, 0}, {12, -1}}));
  const TextStyle plain = StyleAt(te, 0);
  TextStyle bold = plain;
  bold.tsFace = 1;

  // The style a range already has changes nothing.
  TESetSelect(0, 5, te);
  TESetStyle(&plain, te);
  EXPECT_EQ(Runs(te), (std::vector<RunAt>{{0, 0}, {12, -1}}));
  EXPECT_EQ(Counts(te), (std::vector<int16_t>{1}));

  // A middle split: three runs, two of them in the old style.
  TESetSelect(3, 6, te);
  TESetStyle(&bold, te);
  ExpectConsistent(te, "split");
  EXPECT_EQ(Runs(te), (std::vector<RunAt>{{0, 0}, {3, 1}, {6, 0}, {12, -1}}));
  EXPECT_EQ(Counts(te), (std::vector<int16_t>{2, 1}));
  EXPECT_EQ(StyleAt(te, 4).tsFace, 1);
  EXPECT_EQ(StyleAt(te, 7).tsFace, 0);

  // Deleting the run's text releases its style.
  TESetSelect(3, 6, te);
  TEDelete(te);
  EXPECT_EQ(Text(te), "helworld");
  ExpectConsistent(te, "deleted");
  EXPECT_EQ(Runs(te), (std::vector<RunAt>{{0, 0}, {9, -1}}));
  EXPECT_EQ(Counts(te), (std::vector<int16_t>{1}));
}

TEST_F(ClassicTETest, AStyleOnTheCaretOnlyChangesTheTypingStyle) {
  TEHandle te = NewStyledRecord("hello world");
  TextStyle bold = StyleAt(te, 0);
  bold.tsFace = 1;
  for (int32_t at : {3, 11}) {
    TESetSelect(at, at, te);
    TESetStyle(&bold, te);
    ExpectConsistent(te, "caret");
    EXPECT_EQ(Runs(te), (std::vector<RunAt>{{0, 0}, {12, -1}})) << at;
    STElement typing{};
    TEGetNullStyle((*te)->hStyle, &typing);
    EXPECT_EQ(typing.stFace, 1) << at;
  }
  // Typed text takes the typing style.
  TESetSelect(3, 3, te);
  TESetStyle(&bold, te);
  TEKey('X', te);
  EXPECT_EQ(Text(te), "helXlo world");
  ExpectConsistent(te, "typed");
  EXPECT_EQ(Runs(te), (std::vector<RunAt>{{0, 0}, {3, 1}, {4, 0}, {13, -1}}));
  // After the key the typing style is again the one before the caret.
  STElement typing{};
  TEGetNullStyle((*te)->hStyle, &typing);
  EXPECT_EQ(typing.stFace, 1);
}

TEST_F(ClassicTETest, TheClosingRunFollowsEveryEdit) {
  TEHandle te = NewStyledRecord("abc def");
  TextStyle big = StyleAt(te, 0);
  big.tsSize = 24;
  TESetSelect(4, 7, te);
  TESetStyle(&big, te);
  struct Edit {
    const char* name;
    int32_t a, b;
    const char* insert;
  } const edits[] = {
      {"insert at the start", 0, 0, "xy"},
      {"insert at the end", 9, 9, "zz"},
      {"delete across the boundary", 3, 7, ""},
      {"delete to the end", 2, 7, ""},
      {"delete everything", 0, 2, ""},
      {"insert into nothing", 0, 0, "new"},
  };
  for (const Edit& e : edits) {
    TESetSelect(e.a, e.b, te);
    if (e.a != e.b) TEDelete(te);
    if (*e.insert) TEInsert(e.insert, int32_t(std::strlen(e.insert)), nullptr, te);
    ExpectConsistent(te, e.name);
  }
  EXPECT_EQ(Text(te), "new");
}

TEST_F(ClassicTETest, ALargerStyleMakesItsLineTaller) {
  TEHandle te = NewStyledRecord("small\rlarge\rsmall");
  TextStyle big = StyleAt(te, 0);
  big.tsSize = 36;
  TESetSelect(6, 11, te);
  TESetStyle(&big, te);
  const int32_t small = TEGetHeight(0, 0, te), large = TEGetHeight(1, 1, te);
  EXPECT_GT(large, small);
  EXPECT_EQ(TEGetHeight(2, 2, te), small);
  EXPECT_EQ(TEGetPoint(12, te).v, (*te)->destRect.top + 2 * small + large);
  // A point in the tall line finds it.
  EXPECT_EQ(TEGetOffset(Point{int16_t((*te)->destRect.top + small + large - 2), (*te)->destRect.left}, te), 6);
  // The styled lines draw without leaving the view.
  const Rect view = (*te)->viewRect;
  TEUpdate(&view, te);
}

TEST_F(ClassicTETest, ACopysStyleScrapHasOneElementPerRun) {
  TEHandle te = NewStyledRecord("hello world");
  TextStyle bold = StyleAt(te, 0);
  bold.tsFace = 1;
  TESetSelect(6, 11, te);
  TESetStyle(&bold, te);
  struct Case {
    int32_t a, b;
    std::vector<int32_t> starts;
    std::vector<uint8_t> faces;
  } const cases[] = {
      {0, 4, {0}, {0}},
      {7, 9, {0}, {1}},
      {2, 8, {0, 4}, {0, 1}},
  };
  for (const Case& c : cases) {
    TESetSelect(c.a, c.b, te);
    TECopy(te);
    Handle scrap = NewHandleGuarded(0);
    ASSERT_GT(GetScrap(scrap, kScrapStyleType, nullptr), 0);
    ASSERT_EQ(StyleScrapCount(*scrap, GetHandleSize(scrap)), int32_t(c.starts.size()));
    for (size_t i = 0; i < c.starts.size(); ++i) {
      ScrpSTElement element{};
      ASSERT_TRUE(ReadStyleScrapElement(scrap, int32_t(i), &element));
      EXPECT_EQ(element.scrpStartChar, c.starts[i]) << c.a;
      EXPECT_EQ(element.scrpFace, c.faces[i]) << c.a;
    }
    DisposeHandleGuarded(scrap);
    EXPECT_EQ(GetScrap(nullptr, kScrapTextType, nullptr), c.b - c.a);
  }
}

TEST_F(ClassicTETest, InsertedTextTakesTheScrapsStyles) {
  TEHandle source = NewStyledRecord("ab CD ef");
  TextStyle bold = StyleAt(source, 0);
  bold.tsFace = 1;
  TESetSelect(3, 5, source);
  TESetStyle(&bold, source);
  TESetSelect(1, 7, source);
  Handle scrap = TEGetStyleScrap(source);
  ASSERT_NE(scrap, nullptr);

  TEHandle te = NewStyledRecord("0123");
  TESetSelect(2, 2, te);
  TEInsert("b CD e", 6, scrap, te);
  DisposeHandleGuarded(scrap);
  EXPECT_EQ(Text(te), "01b CD e23");
  ExpectConsistent(te, "inserted");
  EXPECT_EQ(StyleAt(te, 1).tsFace, 0);
  EXPECT_EQ(StyleAt(te, 4).tsFace, 1);
  EXPECT_EQ(StyleAt(te, 5).tsFace, 1);
  EXPECT_EQ(StyleAt(te, 6).tsFace, 0);
  EXPECT_EQ(StyleAt(te, 8).tsFace, 0);  // the text after the insertion keeps its style
}

TEST_F(ClassicTETest, RunOperationsStopAtBadIndexes) {
  TEHandle te = NewStyledRecord("abc");
  TEStyleHandle style = (*te)->hStyle;
  EXPECT_EQ(vemo_NumRun(2, style), 0);
  EXPECT_EQ(vemo_NumRun(3, style), 0);
  EXPECT_EQ(vemo_NumRun(4, style), -1);
  EXPECT_EQ(vemo_NumRun(-1, style), -1);
  EXPECT_EQ(TEInsertRunBoundary(9, 0, style), -1);
  vemo_DelStyle(-1, style);
  vemo_DelStyle(5, style);
  TEDeleteRun(7, style);
  ExpectConsistent(te, "after bad indexes");
  const TextStyle plain = StyleAt(te, 0);
  EXPECT_EQ(TEFindStyle(&plain, style), 0);
  TextStyle other = plain;
  other.tsColor.red = 0xFFFF;
  EXPECT_EQ(TEFindStyle(&other, style), -1);
  EXPECT_EQ(TEAddStyle(&other, style), 1);
  EXPECT_EQ(TEAddStyle(&other, style), 1);
  // A plain record answers with its own font.
  TEHandle plainRecord = NewRecord("abc");
  EXPECT_FALSE(TEIsStyled(plainRecord));
  EXPECT_EQ(StyleAt(plainRecord, 1).tsFont, (*plainRecord)->txFont);
  EXPECT_EQ(TEGetStyleScrap(plainRecord), nullptr);
}

}  // namespace classic_te_styles_test
