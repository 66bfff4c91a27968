// The annotation record: its code tables, its defaults and the template
// new notes take their style from.
#include "tests/app/annotation_window.h"

namespace annotation_records_test {

// A lookup by code gives an index from 0, or -1 for a code the table lacks; a lookup by index
// gives the code, or 0 past the end. The two kinds of miss differ because 0 is itself a valid
// index.
TEST(AnnotationCodes, TablesGiveIndicesAndCodesInPaletteOrder) {
  EXPECT_EQ(FourCharCode("post"), 1886352244u);
  // 'Post' with a capital P, 0x506F7374, is the record's kind; 'post' above, 0x706F7374, is a
  // shape. They differ in one bit, so a mix-up is easy and the table below checks that the kind
  // finds no shape.
  EXPECT_EQ(kAnnotationPost, 1349481332u);
  struct Case {
    const char* title;
    int got, expected;
  };
  const Case cases[] = {
      {"shape 'none'", ShapeCodeIndex(FourCharCode("none")), 0},
      {"shape 'post'", ShapeCodeIndex(FourCharCode("post")), 6},
      {"shape 'fram'", ShapeCodeIndex(FourCharCode("fram")), 8},
      {"a fill code is no shape", ShapeCodeIndex(FourCharCode("stab")), -1},
      {"fill 'stab'", FillCodeIndex(FourCharCode("stab")), 2},
      {"a shape code is no fill", FillCodeIndex(FourCharCode("rect")), -1},
      {"the capital kind is no shape", ShapeCodeIndex(kAnnotationPost), -1},
      {"fletching count", ArrowPartCodeCount(kArrowFletching), 5},
      {"body count", ArrowPartCodeCount(kArrowBody), 6},
      {"peak count", ArrowPartCodeCount(kArrowPeak), 5},
      {"no fourth part", ArrowPartCodeCount(3), 0},
      {"body 'drop'", ArrowPartCodeIndex(kArrowBody, FourCharCode("drop")), 5},
      {"peak 'curv'", ArrowPartCodeIndex(kArrowPeak, FourCharCode("curv")), 3},
      {"'curv' is no fletching", ArrowPartCodeIndex(kArrowFletching, FourCharCode("curv")), -1},
      {"'fthr' is no peak", ArrowPartCodeIndex(kArrowPeak, FourCharCode("fthr")), -1},
      {"a part out of range", ArrowPartCodeIndex(-1, FourCharCode("none")), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.title;
  EXPECT_EQ(ArrowPartCode(kArrowBody, 5), FourCharCode("drop"));
  // Index 5 is the body's last code but already one past the end of the peak's five.
  EXPECT_EQ(ArrowPartCode(kArrowPeak, 5), 0u);
  EXPECT_EQ(ArrowPartCode(3, 0), 0u);
  // 'fram' has index 8, so 9 is the first index outside the shape table.
  EXPECT_EQ(ShapeCodeAt(9), 0u);
  EXPECT_EQ(FillCodeAt(1), FourCharCode("unif"));
}

TEST(AnnotationCodes, ArrowPartsAreReadAndWrittenByPart) {
  Annotation record;
  InitAnnotationDefaults(&record);
  SetArrowPartCode(&record, kArrowBody, FourCharCode("diam"));
  // There are parts 0 to 2 only. A write to part 3 must leave the three real parts as they were,
  // and a read of it gives 0.
  SetArrowPartCode(&record, 3, FourCharCode("circ"));
  EXPECT_EQ(GetArrowPartCode(&record, kArrowFletching), FourCharCode("tria"));
  EXPECT_EQ(GetArrowPartCode(&record, kArrowBody), FourCharCode("diam"));
  EXPECT_EQ(GetArrowPartCode(&record, kArrowPeak), FourCharCode("tria"));
  EXPECT_EQ(GetArrowPartCode(&record, 3), 0u);
}

using AnnotationDefaults = AnnotationWindowTest;

TEST_F(AnnotationDefaults, ARecordStartsAsAPaleYellowNoteWithARedFrameAndNoKind) {
  // The seed is the clock in sixtieths of a second: 123456 * 60 / 1000 = 7407.36, cut to 7407.
  gMilliseconds = 123456;  // 7407 ticks
  Annotation record;
  // Filling the record with a non-zero pattern first makes a field that the defaults leave unset
  // show up as garbage, not as a lucky zero.
  std::memset(&record, 0x5A, sizeof record);
  InitAnnotationDefaults(&record);
  EXPECT_EQ(record.kind, 0u);
  EXPECT_EQ(record.seed, 7407);
  EXPECT_EQ(record.viewNumber, -1);
  EXPECT_EQ(record.fill, FourCharCode("unif"));
  EXPECT_EQ(record.shape, FourCharCode("post"));
  EXPECT_EQ(record.frameColors[1].red, 0xFFFF);
  EXPECT_EQ(record.fillColors[0].blue, 0x6D00);
  EXPECT_EQ(record.arrowColors[0].blue, 0xFF00);
  EXPECT_FLOAT_EQ(record.frameWidth, 15);
  EXPECT_FLOAT_EQ(record.alphaSpeed, 0.03f);
  EXPECT_FLOAT_EQ(record.arrowEnd[0], 30);
  EXPECT_FLOAT_EQ(record.arrowEnd[1], 0);
  EXPECT_EQ(record.text, nullptr);
  EXPECT_EQ(record.picture, nullptr);
  EXPECT_EQ(record.routines.Init, nullptr);
  EXPECT_EQ(record.rotation, 0);
}

TEST_F(AnnotationDefaults, NewNotesTakeTheTemplatesStyleAroundTheClickedPoint) {
  InitAnnotationTemplate();
  EXPECT_EQ(gAnnotationTemplate.kind, kAnnotationPost);
  EXPECT_EQ(gAnnotationTemplate.justification, 1);
  gAnnotationTemplate.shape = FourCharCode("oval");
  gAnnotationTemplate.frameOpacity = 0.25f;
  // Gives the template a picture of its own, so that the checks at the end can tell whether a new
  // note shares it.
  gAnnotationTemplate.picture = NewHandleGuarded(3);

  ASSERT_EQ(AddOn(1, 80, 60), 0);
  const Annotation* note = at(0);
  EXPECT_EQ(note->page, 1);
  EXPECT_EQ(note->shape, FourCharCode("oval"));
  EXPECT_FLOAT_EQ(note->frameOpacity, 0.25f);
  // The order is left, top, right, bottom, unlike a Rect. A click at h 80, v 60 gives 80 - 30, 60
  // - 45, 80 + 30 and 60 + 45, in the page's own coordinates.
  const float frame[4] = {50, 15, 110, 105};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(note->frame[i], frame[i]) << i;
  ASSERT_NE(note->text, nullptr);
  // A new note has an empty text handle, where the bare defaults leave the text null.
  EXPECT_EQ(GetHandleSize(note->text), 0);
  // The note's init replaces the copied picture: the template keeps its own.
  EXPECT_EQ(note->picture, nullptr);
  EXPECT_NE(gAnnotationTemplate.picture, nullptr);
  InitAnnotationTemplate();
  EXPECT_EQ(gAnnotationTemplate.picture, nullptr);
}

}  // namespace annotation_records_test
