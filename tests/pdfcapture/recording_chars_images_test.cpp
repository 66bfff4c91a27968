// Character, image and Type 3 glyph recording: duplicates are dropped,
// small black-and-white images are shared, bad image sizes are refused and
// a Type 3 glyph becomes one character of its Type 3 font.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "tests/pdfcapture/recording_test_support.h"
#include "tests/support/debug_switches_on.h"

namespace recording_chars_images_test {

using namespace recording_test;

class RecordingCharsTest : public RecordingTest {
 protected:
  // Draws an unrotated character of size 12 and width 7 from font 3. The result is that of
  // RecordChar, so false means the character was not kept.
  bool Char(int32_t code, float x, float y, const double* scale = nullptr, int32_t unicode = 0) {
    CaptureGraphicState state = MakeState();
    return RecordChar(document, &state, code, unicode, 0, 0, 3, nullptr, scale, 0, 12, 0, x, y, 7);
  }
};

TEST_F(RecordingCharsTest, CharacterIsRecordedWithItsFields) {
  CaptureGraphicState state = MakeState(Red());
  // The values after the code are the Unicode value 0x41, angle 90, the system font flag 1 and
  // font index 4. After the size 12.5 come face 3, the position (100, 200) and the width 7.5. They
  // all differ, so that two swapped arguments show up in the checks below.
  ASSERT_TRUE(RecordChar(document, &state, 65, 0x41, 90, 1, 4, nullptr, nullptr, 0, 12.5f, 3, 100,
                         200, 7.5f));
  ASSERT_EQ(ObjectCount(), 1);
  const PDFCharData& c = Object(0)->character;
  EXPECT_EQ(Object(0)->kind, PDF_CHAR);
  EXPECT_EQ(c.charCode, 65);
  EXPECT_EQ(c.unicode, 0x41);
  EXPECT_EQ(c.fontFace, 3);
  EXPECT_FLOAT_EQ(c.fontSize, 12.5f);
  EXPECT_FLOAT_EQ(c.charX, 100);
  EXPECT_FLOAT_EQ(Object(0)->y, 200);
  EXPECT_FLOAT_EQ(c.charWidth, 7.5f);
  EXPECT_EQ(c.red, 65535);
  EXPECT_EQ(c.green, 0);
  EXPECT_FLOAT_EQ(c.angle, 90);
  EXPECT_EQ(c.isSystemFont, 1);
  EXPECT_EQ(c.fontIndex, 4);
  EXPECT_EQ(c.textMatrix, nullptr);
  EXPECT_FLOAT_EQ(c.horizontalScale, 1);
  EXPECT_EQ(c.forcedTextChar, 0);
}

TEST_F(RecordingCharsTest, UnicodeZeroTakesTheCode) {
  ASSERT_TRUE(Char(200, 0, 0));
  EXPECT_EQ(Object(0)->character.unicode, 200);
}

// Two draws of the same code count as one when they lie up to one unit apart; at two units both
// are kept. The dropped draw still raises lastPdfIndex, so the index ends at 2 in every case,
// whether one object or two remain.
TEST_F(RecordingCharsTest, DuplicateCharacterIsDroppedButConsumesANumber) {
  struct Case {
    const char* name;
    int32_t secondCode;
    float dx, dy;
    long objects;
  };
  const Case cases[] = {
      {"half a unit apart", 65, 0.5f, 0.5f, 1},
      {"one unit apart", 65, 1.0f, 0, 1},
      {"two units apart", 65, 2.0f, 0, 2},
      {"another code", 66, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty document. Otherwise the first character at (100, 100) would itself
    // be a duplicate of the one left by the case before, and the numbering would go on from there.
    TearDown();
    SetUp();
    EXPECT_TRUE(Char(65, 100, 100));
    EXPECT_EQ(Char(c.secondCode, 100 + c.dx, 100 + c.dy), c.objects == 2);
    EXPECT_EQ(ObjectCount(), c.objects);
    EXPECT_EQ(document->lastPdfIndex, 2);
    // The kept character counts the dropped draw.
    EXPECT_EQ(Object(0)->character.drawnAgain, c.objects == 1 ? 1 : 0);
  }
}

// A scale of 1.2 is kept together with the matrix, while 1.004 is close enough to 1 to be treated
// as unscaled and stores no matrix.
TEST_F(RecordingCharsTest, HorizontalScaleKeepsACopyOfTheMatrix) {
  const double scaled[6] = {1.2, 0, 0, 1, 0, 0};
  const double almostOne[6] = {1.004, 0, 0, 1, 0, 0};
  ASSERT_TRUE(Char(65, 0, 0, scaled));
  ASSERT_TRUE(Char(66, 50, 0, almostOne));
  const PDFCharData& first = Object(0)->character;
  EXPECT_FLOAT_EQ(first.horizontalScale, 1.2f);
  ASSERT_NE(first.textMatrix, nullptr);
  // The matrix passed in belongs to the caller, here an array on the stack, so the character must
  // hold a different pointer with the same values.
  EXPECT_NE(first.textMatrix, scaled);
  EXPECT_DOUBLE_EQ(first.textMatrix[0], 1.2);
  EXPECT_FLOAT_EQ(Object(1)->character.horizontalScale, 1);
  EXPECT_EQ(Object(1)->character.textMatrix, nullptr);
}

TEST_F(RecordingCharsTest, BlackTextSwitchDropsColouredCharactersWithoutANumber) {
  DebugSwitchesOn debug({kDebugBlackTextOnly});
  CaptureGraphicState red = MakeState(Red());
  EXPECT_FALSE(RecordChar(document, &red, 65, 0, 0, 0, 0, nullptr, nullptr, 0, 12, 0, 0, 0, 5));
  // The colour is refused before a number is given out, unlike a duplicate, which uses one up. The
  // black character that follows therefore gets number 1.
  EXPECT_EQ(document->lastPdfIndex, 0);
  EXPECT_TRUE(Char(65, 0, 0));  // black
  EXPECT_EQ(ObjectCount(), 1);
  EXPECT_EQ(document->lastPdfIndex, 1);
}

// ---- Images ----

class RecordingImagesTest : public RecordingTest {
 protected:
  // An 8 x 8 mask drawn 10 units wide at (x, y).
  bool SmallMask(double x, double y, uint8_t fill = 0xAA) {
    // One bit per pixel makes one byte per row, so eight rows need eight bytes. The fill value
    // lets a test make masks of equal size but different content.
    std::vector<uint8_t> bits(8, fill);
    // The matrix maps the unit square with y flipped: (0,0) goes to (x, y + 10) and (1,1) to (x +
    // 10, y), so (x, y) is the corner with the smallest coordinates.
    const double matrix[6] = {10, 0, 0, -10, x, y + 10};
    return RecordImage(8, 8, 1, 1, 0, bits.data(), bits.size(), matrix);
  }
};

// The second draw finds the first one's record and raises its useCount, but still adds a page
// object of its own. Position and matrix belong to the object, the picture to the shared record,
// so changing a record affects each place where it is drawn.
TEST_F(RecordingImagesTest, IdenticalSmallMasksShareOneImageRecord) {
  ASSERT_TRUE(SmallMask(100, 100));
  ASSERT_TRUE(SmallMask(300, 100));
  ASSERT_EQ(ImageRecords(), 1);
  const RecImage* image = ImageRecordAt(document->images, 0);
  EXPECT_EQ(image->useCount, 2);
  // A small mask is kept as an outline and has no pixel handle, so code that reads an image has to
  // check which of the two is set.
  EXPECT_EQ(image->pixels, nullptr);
  ASSERT_NE(image->outline, nullptr);
  ASSERT_EQ(CountOfKind(PDF_IMAGE), 2);
  EXPECT_EQ(Object(0)->image.imageIndex, 0);
  EXPECT_EQ(Object(1)->image.imageIndex, 0);
  EXPECT_FLOAT_EQ(Object(1)->x, 300);
  ASSERT_NE(Object(1)->image.imageMatrix, nullptr);
  EXPECT_DOUBLE_EQ(Object(1)->image.imageMatrix[4], 300);
}

TEST_F(RecordingImagesTest, DifferentMasksGetTheirOwnRecords) {
  ASSERT_TRUE(SmallMask(100, 100, 0xAA));
  ASSERT_TRUE(SmallMask(300, 100, 0x55));
  EXPECT_EQ(ImageRecords(), 2);
}

TEST_F(RecordingImagesTest, MaskOutlineLayout) {
  ASSERT_TRUE(SmallMask(100, 100));
  const RecImage* image = ImageRecordAt(document->images, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(*image->outline);
  // Behind the head come the eight mask bytes and one END byte.
  ASSERT_EQ(GetHandleSize(image->outline), static_cast<Size>(kOutlineImageHeadSize + 8 + 1));
  // The numbers in the head take four bytes each, low byte first, with a single zero byte between
  // the second and the third.
  const uint8_t head[] = {GlyphOp::IMAGE, 8, 0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
  EXPECT_EQ(bytes[kOutlineImageHeadSize], 0xAA);
  EXPECT_EQ(bytes[GetHandleSize(image->outline) - 1], GlyphOp::END);
  EXPECT_EQ(image->isBlackAndWhite, 1);
  EXPECT_EQ(image->isMask, 1);
  EXPECT_EQ(image->byteSize, 8);
}

// SmallMask passes 110 as the vertical offset and -10 as the height, so the box runs from 110 - 10
// = 100 to 110, and the raised corner makes that 111.
TEST_F(RecordingImagesTest, ImageBoxComesFromTheMatrix) {
  ASSERT_TRUE(SmallMask(100, 100));
  const FloatRect& box = Object(0)->image.box;
  EXPECT_FLOAT_EQ(box.left, 100);
  EXPECT_FLOAT_EQ(box.right, 110);
  EXPECT_FLOAT_EQ(box.top, 100);
  EXPECT_FLOAT_EQ(box.bottom, 111);  // the lower corner is raised by one
}

TEST_F(RecordingImagesTest, LargeAndColourImagesKeepTheirPixels) {
  std::vector<uint8_t> bits(8, 0xFF);
  // The image has as few pixels as SmallMask's but is drawn 400 units wide. It keeps its pixels
  // instead of becoming an outline.
  const double large[6] = {400, 0, 0, -400, 0, 400};
  ASSERT_TRUE(RecordImage(8, 8, 1, 0, 0, bits.data(), bits.size(), large));
  // Three bytes per pixel make 2 x 2 x 3 = 12 bytes, the size expected of the pixel handle below.
  std::vector<uint8_t> rgb(2 * 2 * 3, 0x80);
  const double small[6] = {10, 0, 0, -10, 0, 10};
  ASSERT_TRUE(RecordImage(2, 2, 0, 0, 0, rgb.data(), rgb.size(), small));
  ASSERT_EQ(ImageRecords(), 2);
  for (long i = 0; i < 2; ++i) {
    const RecImage* image = ImageRecordAt(document->images, i);
    EXPECT_EQ(image->outline, nullptr);
    ASSERT_NE(image->pixels, nullptr);
  }
  EXPECT_EQ(GetHandleSize(ImageRecordAt(document->images, 1)->pixels), 12);
}

// The byte counts miss the need by one: 16 x 8 pixels at one bit take 2 x 8 = 16 bytes and 15 are
// offered, while 4 x 4 in colour takes 48 and 47 are offered. In the last case width x height x 3
// is beyond even a signed 64-bit number, so the size check itself must not overflow.
TEST_F(RecordingImagesTest, BadImageSizesAreRefused) {
  std::vector<uint8_t> data(64, 0);
  const double matrix[6] = {10, 0, 0, -10, 0, 10};
  struct Case {
    const char* name;
    int32_t width, height;
    uint8_t blackAndWhite;
    size_t byteSize;
  };
  const Case cases[] = {
      {"zero width", 0, 8, 1, 8},
      {"negative height", 8, -1, 1, 8},
      {"too few mask bytes", 16, 8, 1, 15},
      {"too few colour bytes", 4, 4, 0, 47},
      {"size beyond a handle", 0x7FFFFFFF, 0x7FFFFFFF, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(RecordImage(c.width, c.height, c.blackAndWhite, 0, 0, data.data(), c.byteSize, matrix));
  }
  // A refusal has to come before anything is stored: no case may leave an object or an image
  // record behind.
  EXPECT_EQ(ObjectCount(), 0);
  EXPECT_EQ(ImageRecords(), 0);
}

TEST_F(RecordingImagesTest, ImageBeyondTheBudgetIsRefused) {
  // The image needs 40 x 40 x 3 = 4800 bytes, well over the 1000 allowed here.
  ArmAllocationBudget(1000, nullptr, nullptr);
  std::vector<uint8_t> rgb(40 * 40 * 3, 0);
  const double matrix[6] = {10, 0, 0, -10, 0, 10};
  EXPECT_FALSE(CaptureAllocationAllowed(rgb.size()));
  EXPECT_FALSE(RecordImage(40, 40, 0, 0, 0, rgb.data(), rgb.size(), matrix));
  // The budget is not tied to the fixture's document, so it is lifted before the test ends; the
  // same 4800 bytes are then allowed again.
  DisarmAllocationBudget();
  EXPECT_TRUE(CaptureAllocationAllowed(rgb.size()));
  EXPECT_EQ(ImageRecords(), 0);
}

TEST_F(RecordingImagesTest, DigitalPerformerImagesLeaveNoObjects) {
  // The producer has to be set before the image is recorded, as it decides whether a page object
  // is added. The image record is made all the same.
  document->producerKind = kProducerDigitalPerformer;
  ASSERT_TRUE(SmallMask(100, 100));
  EXPECT_EQ(ObjectCount(), 0);
  EXPECT_EQ(ImageRecords(), 1);
}

// ---- Type 3 glyphs ----

class RecordingType3Test : public RecordingTest {};

// CaptureType3Glyph opens the glyph, the drawing calls that follow add to its outline, and
// EndCarType3 turns the whole into one character. Two paths are drawn here to show that they end
// up in a single object and leave no path records.
TEST_F(RecordingType3Test, GlyphBecomesOneCharacterOfItsFont) {
  CaptureGraphicState state = MakeState();
  // The pen gets values that nothing else in the test uses, so that the last two checks can tell a
  // restored pen from one left by the glyph's drawing.
  Page()->penX = 42;
  Page()->penY = 43;
  // The position given here, (100, 200), differs on purpose from the matrix offset (150, 250): the
  // recorded character must take the latter.
  CaptureType3Glyph(65, 100, 16, "F1", 200);
  EXPECT_TRUE(CapturingType3Glyph());
  RecordPathOp(FILL, &state, Triangle(0, 0, 500).Get());
  RecordPathOp(FILL, &state, Rectangle(0, 0, 100, 100).Get());
  EXPECT_EQ(ObjectCount(), 0);  // drawing goes to the glyph
  const double matrix[6] = {0.01, 0, 0, -0.01, 150, 250};
  EndCarType3(matrix);
  EXPECT_FALSE(CapturingType3Glyph());

  ASSERT_EQ(ObjectCount(), 1);
  const PDFObject* object = Object(0);
  EXPECT_EQ(object->kind, PDF_CHAR);
  EXPECT_EQ(object->character.isType3Glyph, 1);
  EXPECT_FLOAT_EQ(object->character.charWidth, -1);
  EXPECT_FLOAT_EQ(object->character.fontSize, 16);
  EXPECT_EQ(object->character.unicode, 65);
  EXPECT_FLOAT_EQ(object->character.charX, 150);  // from the glyph matrix
  EXPECT_FLOAT_EQ(object->character.charY, 250);
  ASSERT_NE(object->character.textMatrix, nullptr);
  EXPECT_EQ(PathRecords(), 0);

  ASSERT_EQ(CountDocumentFonts(document), 1);
  const RecFont* font = GetFontRecord(document, 0);
  EXPECT_EQ(font->fontKind, kFontType3);
  EXPECT_EQ(font->fontId, -1);
  EXPECT_STREQ(font->fontName, "F1");
  EXPECT_EQ(object->character.fontIndex, 0);
  EXPECT_FLOAT_EQ(Page()->penX, 42);  // the pen is given back
  EXPECT_FLOAT_EQ(Page()->penY, 43);
}

TEST_F(RecordingType3Test, GlyphsOfOneTagShareTheirFont) {
  CaptureGraphicState state = MakeState();
  const double matrix[6] = {1, 0, 0, 1, 0, 0};
  // The third glyph repeats the first tag and must find font 0 again instead of adding a third
  // font.
  const char* tags[] = {"F1", "F2", "F1"};
  float x = 0;
  for (const char* tag : tags) {
    CaptureType3Glyph(66, x, 12, tag, 0);
    RecordPathOp(FILL, &state, Triangle(0, 0, 5).Get());
    double m[6];
    std::memcpy(m, matrix, sizeof m);
    // The final position is read from the glyph matrix, so x has to be set here too. Otherwise all
    // three glyphs, which share the code 66, would lie on the same spot and could be dropped as
    // duplicates.
    m[4] = x;
    EndCarType3(m);
    x += 50;
  }
  EXPECT_EQ(CountDocumentFonts(document), 2);
  ASSERT_EQ(ObjectCount(), 3);
  EXPECT_EQ(Object(0)->character.fontIndex, 0);
  EXPECT_EQ(Object(1)->character.fontIndex, 1);
  EXPECT_EQ(Object(2)->character.fontIndex, 0);
}

// With nothing drawn between the two calls no character is made, yet the capture must still be
// closed, or later drawing would go to the glyph.
TEST_F(RecordingType3Test, EmptyGlyphGivesNoCharacter) {
  CaptureType3Glyph(65, 0, 12, "F1", 0);
  const double matrix[6] = {1, 0, 0, 1, 0, 0};
  EndCarType3(matrix);
  EXPECT_EQ(ObjectCount(), 0);
  EXPECT_FALSE(CapturingType3Glyph());
}

// The same kind of mask would make an image record on a page. Inside a glyph it sets type3HasImage
// and becomes part of the character, so the document gets neither an image record nor an image
// object.
TEST_F(RecordingType3Test, ImageInsideAGlyphGoesToItsOutline) {
  CaptureType3Glyph(65, 0, 12, "F1", 0);
  std::vector<uint8_t> bits(8, 0xF0);
  const double matrix[6] = {10, 0, 0, -10, 0, 10};
  ASSERT_TRUE(RecordImage(8, 8, 1, 1, 1, bits.data(), bits.size(), matrix));
  EXPECT_EQ(document->type3HasImage, 1);
  EXPECT_EQ(ImageRecords(), 0);
  const double glyphMatrix[6] = {1, 0, 0, 1, 0, 0};
  EndCarType3(glyphMatrix);
  EXPECT_EQ(CountOfKind(PDF_CHAR), 1);
  EXPECT_EQ(CountOfKind(PDF_IMAGE), 0);
}

TEST_F(RecordingType3Test, GlyphOutlineIsInGlyphSpaceWithFrames) {
  // Inside a glyph the transformation is not applied and the pen starts at
  // the origin; a clipping frame adds nothing.
  CaptureGraphicState state = MakeState();
  // If this matrix were applied, x 2 would become 100 x 2 + 5000 = 5200, which could not be
  // mistaken for the expected 2.
  const double ctm[6] = {100, 0, 0, 100, 5000, 5000};
  std::memcpy(state.ctm, ctm, sizeof ctm);
  CaptureType3Glyph(65, 0, 12, "F1", 0);
  RecordPathOp(CLIP, &state, Rectangle(0, 0, 10, 10).Get());
  // The size after the clip marks where the filled frame's bytes begin, so the test does not
  // depend on what the outline already holds.
  const Size afterClip = GetHandleSize(gCaptureState.type3Outline);
  RecordPathOp(FILL, &state, Rectangle(2, 3, 12, 13).Get());
  // The pointer is taken after the last drawing call, because a growing outline may move in
  // memory.
  const auto* bytes = reinterpret_cast<const uint8_t*>(*gCaptureState.type3Outline);
  // After the clip (and LINESETUP when it comes): the frame opens a path
  // in its own mode, moves to (2, 3), draws its four sides and closes the
  // path in that mode, so that it is filled, not stroked.
  size_t at = static_cast<size_t>(afterClip);
  if (bytes[at] == GlyphOp::LINESETUP) at += 13;
  ASSERT_EQ(bytes[at], GlyphOp::OPENPATH);
  EXPECT_EQ(bytes[at + 1], FILL);
  at += 2;
  ASSERT_EQ(bytes[at], GlyphOp::RMOVETO);
  EXPECT_EQ(LoadOutlineValue(bytes + at + 1), 2000);
  // The first move starts from the origin, so it equals the frame's corner (2, 3) in thousandths.
  // The outline's y axis points the other way, hence -3000.
  EXPECT_EQ(LoadOutlineValue(bytes + at + 5), -3000);
  // Skips RMOVETO and the four sides, each an opcode with two four-byte values, nine bytes in all.
  at += 9 + 4 * 9;
  ASSERT_EQ(bytes[at], GlyphOp::CLOSEPATH);
  EXPECT_EQ(bytes[at + 1], FILL);
  EXPECT_FLOAT_EQ(Page()->penX, 2);
  const double glyphMatrix[6] = {1, 0, 0, 1, 0, 0};
  // Ending the glyph closes the capture, whose state is global and would otherwise still be open
  // after this test.
  EndCarType3(glyphMatrix);
}

}  // namespace recording_chars_images_test
