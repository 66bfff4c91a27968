// Durations that the shape of a head or a rest gives: a half head whose
// stem was not found, a longa without a stem, rest rectangles by their
// staff position, the heads that draw their flags.
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/symbols/symbols.h"

namespace note_shape_durations_test {

RecSymbol Head(int32_t code, bool stemNotFound, bool touching) {
  RecSymbol s;
  std::memset(&s, 0, sizeof s);
  s.kind = kSymbolNote;
  s.glyphCode = code;
  s.note.hasStem = 1;
  s.note.stemNotFound = stemNotFound;
  s.note.stemToucheGauche = touching;
  return s;
}

TEST(NoteShapeDurations, AHalfHeadWithoutItsStemIsAWholeNote) {
  RecSymbol s = Head(250, true, false);
  EXPECT_EQ(NoteDuration(&s), 161280);
  EXPECT_EQ(s.glyphCode, 119);
  EXPECT_EQ(s.note.hasStem, 0);
  EXPECT_EQ(s.note.stemNotFound, 0);
}

TEST(NoteShapeDurations, ALongaWithoutStemIsABreve) {
  RecSymbol s = Head(221, true, false);
  LongaWithoutStem(&s);
  EXPECT_EQ(s.glyphCode, 87);
  EXPECT_EQ(s.displayedDuration, 322560);
  EXPECT_EQ(s.note.hasStem, 0);
  RecSymbol stemmed = Head(221, true, true);
  LongaWithoutStem(&stemmed);
  EXPECT_EQ(stemmed.glyphCode, 221);
  EXPECT_EQ(stemmed.note.stemNotFound, 0);
}

TEST(NoteShapeDurations, RestRectanglesByTheParityOfTheirPosition) {
  struct Case {
    int32_t position;
    int32_t ticks;
  } cases[] = {{-3, 80640}, {-2, 161280}, {3, 80640}, {2, 161280}, {-1, 80640}, {0, 161280}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(RestDuration(4098, c.position), c.ticks);
  }
  EXPECT_EQ(RestDuration(206, 5), 40320);
  EXPECT_EQ(RestDuration(1, 0), -1);
}

// The rest glyphs by their hooks, down to the 128th rest of five hooks
// (MuseScore's imports from MIDI print them).
TEST(NoteShapeDurations, RestsByTheirHooks) {
  struct Case {
    int32_t code;
    int32_t ticks;
  } cases[] = {{228, 20160}, {197, 10080}, {168, 5040}, {244, 2520}, {256, 1260}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(RestDuration(c.code, 0), c.ticks);
  }
}

TEST(NoteShapeDurations, HeadsWithTheirFlags) {
  struct Case {
    int32_t code;
    int32_t ticks;
  } cases[] = {{1282, 20160}, {1284, 20160}, {120, 10080}, {114, 5040}, {198, 2520}, {221, 645120}, {88, 322560},
               {0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(NoteHeadDuration(c.code), c.ticks);
  }
}

}  // namespace note_shape_durations_test
