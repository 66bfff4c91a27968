// Small notes: grace notes leading into a normal note, cue notes in a bar of
// small notes only or with a time of their own beside normal notes, slash
// heads beside a grace note removed, and nothing at all while graces are
// not allowed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "recognition/shapes/shapes.h"
#include "tests/recognition/beam_page.h"

namespace grace_and_cue_notes_test {

class GraceAndCueNotes : public BeamPage {
 protected:
  RecSymbol* AddHead(float x, float height, int32_t code = 207, long barIndex = 0) {
    RecSymbol s = Note(x);
    s.glyphCode = code;
    s.boxHeight = height;
    return Add(s, barIndex);
  }
};

TEST_F(GraceAndCueNotes, SmallNotesAmongNormalOnesAreGraceNotes) {
  AddHead(200, 6);
  AddHead(230, 10);
  DetectGraceAndCueNotes(document_, page_());
  EXPECT_EQ(at(0).isGrace, 1);
  EXPECT_EQ(at(0).isCue, 0);
  EXPECT_EQ(at(0).realDuration, 0);
  EXPECT_EQ(at(0).compatibleDuration, 0);
  EXPECT_EQ(at(0).displayedDuration, kQuarterTicks);
  EXPECT_EQ(at(1).isGrace, 0);
  EXPECT_FLOAT_EQ(document_->graceNoteSizeSum.count, 1);
  EXPECT_FLOAT_EQ(document_->graceNoteSizeSum.sum, 60);
  EXPECT_FLOAT_EQ(document_->cueNoteSizeSum.count, 0);
}

TEST_F(GraceAndCueNotes, ABarOfSmallNotesIsACuePassage) {
  AddHead(200, 6);
  AddHead(230, 7);
  AddHead(600, 10, 207, 1);  // a normal note in the next bar changes nothing here
  DetectGraceAndCueNotes(document_, page_());
  for (long i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at(i).isCue, 1);
    EXPECT_EQ(at(i).isGrace, 0);
    EXPECT_EQ(at(i).compatibleDuration, kQuarterTicks);
  }
  EXPECT_FLOAT_EQ(document_->cueNoteSizeSum.count, 2);
  EXPECT_FLOAT_EQ(document_->cueNoteSizeSum.sum, 130);
  EXPECT_EQ(at(0, 1).isCue, 0);
}

// Beside normal notes a small note is a grace note only when it leads into
// one (alone or through the tight run of its group) or closes the bar; a
// small voice played with the normal one (heads in the same column or
// overlapping, room of their own) is cue-size music. Interline 10, heads 12 wide, bar 100..500.
TEST_F(GraceAndCueNotes, SmallNotesBesideNormalOnesAreGraceNotesOnlyBeforeTheirMainNote) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> heads;  // x, height
    const char* expected;  // per head: n normal, g grace, c cue
  } cases[] = {
      {"group of three into its main note", {{200, 6}, {213, 6}, {226, 6}, {250, 10}}, "gggn"},
      {"a group's run may be an interline and a half apart", {{200, 6}, {227, 6}, {254, 10}}, "ggn"},
      {"a run too loose for a group", {{200, 6}, {228, 6}, {254, 10}}, "cgn"},
      {"room of its own before the next note", {{200, 6}, {260, 10}}, "cn"},
      {"a run spaced like timed notes after the normal ones", {{150, 10}, {200, 6}, {224, 6}, {248, 6}}, "nccc"},
      {"an after-note closing the bar", {{200, 10}, {470, 6}}, "ng"},
      {"a small voice beside the normal one", {{200, 10}, {201, 6}, {260, 6}, {285, 10}}, "nccn"},
      {"a small head pushed aside by the normal one", {{200, 6}, {211, 10}, {260, 6}, {285, 10}}, "cncn"},
      {"a grace note touching its main note", {{200, 6}, {212, 10}}, "gn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const auto& head : c.heads) AddHead(head.first, head.second);
    DetectGraceAndCueNotes(document_, page_());
    std::string found;
    for (size_t i = 0; i < c.heads.size(); ++i) {
      const RecSymbol& s = at(long(i));
      found += s.isGrace ? (s.isCue ? '?' : 'g') : s.isCue ? 'c' : 'n';
    }
    EXPECT_EQ(found, c.expected);
    // A cue note keeps its time; a grace note has none.
    for (size_t i = 0; i < c.heads.size(); ++i)
      if (at(long(i)).isCue) { EXPECT_EQ(at(long(i)).compatibleDuration, kQuarterTicks); }
  }
}

TEST_F(GraceAndCueNotes, WithoutGracesAllowedDurationsStay) {
  document_->options.allowGraces = 0;
  AddHead(200, 6);
  AddHead(230, 10);
  DetectGraceAndCueNotes(document_, page_());
  EXPECT_EQ(at(0).isGrace, 0);
  EXPECT_EQ(at(0).compatibleDuration, kQuarterTicks);
}

TEST(SmallNotes, GlyphsDrawingTheirStemAreMeasuredWhole) {
  struct Case {
    int32_t code;
    float height;
    bool small;
  } cases[] = {
      {207, 9.3f, true}, {207, 9.5f, false}, {113, 35, true}, {113, 36, false},
      {1284, 30, true},  {201, 30, true},    {250, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RecSymbol s{};
    s.kind = kSymbolNote;
    s.glyphCode = c.code;
    s.boxHeight = c.height;
    EXPECT_EQ(IsSmallNote(s, 10), c.small);
  }
}

// MuseScore's slash heads stand 2.1 spaces tall, its cue-sized ones 1.47.
TEST(SmallNotes, SlashHeadsAreMeasuredAgainstAFullSlash) {
  struct Case {
    int32_t code;
    float height;
    bool small;
  } cases[] = {{159, 21, false}, {159, 14.7f, true}, {158, 21, false}, {158, 14.7f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.height);
    RecSymbol s{};
    s.kind = kSymbolNote;
    s.glyphCode = c.code;
    s.boxHeight = c.height;
    EXPECT_EQ(IsSmallNote(s, 10), c.small);
  }
}

// Shape notes are lower than a round head but as wide: a font's shaped
// head is grace-sized by its width; a round head and the generic shapes of
// path-drawn pages by their height. Interline 10.
TEST(SmallNotes, ShapedHeadsAreMeasuredByTheirWidth) {
  struct Case {
    const char* name;
    int32_t code;
    float width, height;
    bool small;
  } cases[] = {
      {"square (la)", 208, 13, 9, false},         {"grace square", 208, 9, 6.4f, true},
      {"diamond (mi)", 226, 13, 9, false},        {"grace diamond", 226, 9, 6.4f, true},
      {"half-moon (re)", 133, 13, 9, false},      {"hollow triangle (do)", 177, 13, 9, false},
      {"round head as low", 207, 13, 9, true},    {"generic square path", 4103, 13, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecSymbol s{};
    s.kind = kSymbolNote;
    s.glyphCode = c.code;
    s.boxLeft = 100;
    s.boxRight = 100 + c.width;
    s.boxHeight = c.height;
    EXPECT_EQ(IsSmallNote(s, 10), c.small);
  }
}

TEST_F(GraceAndCueNotes, ASlashHeadBesideAGraceNoteIsNoNote) {
  StaffAt(page_()->staves, 0)->largestHeadHeight = 10;
  AddHead(200, 6);
  AddHead(205, 12, 159);  // the slash of the grace note
  AddHead(225, 10);
  AddHead(400, 12, 159);  // alone: a slash head of its own
  DetectGraceAndCueNotes(document_, page_());
  EXPECT_EQ(at(1).kind, kSymbolUnidentified);
  EXPECT_EQ(at(3).kind, kSymbolNote);
  EXPECT_EQ(at(0).isGrace, 1);
}

}  // namespace grace_and_cue_notes_test
