// Pictures and graphics of a score's pages: packed pixel data unpacked
// within its image, private pictures, lines and frames placed on their
// page, and credit and direction images read from the score's own archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/packed_blocks.h"
#include "engine/model/page_objects.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/import_body.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "formats/import/musicxml/page_pictures.h"
#include "tests/formats_import/measure_pass_support.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"

namespace page_pictures_test {

// The open dispatch reads MusicXML through the rows filled here.
[[maybe_unused]] static const bool kDispatchRows = (InstallMusicXMLReaders(), true);

using Bytes = std::vector<uint8_t>;

// The output starts as 0xEE throughout, so a byte the unpacker never wrote can be seen. The
// packing's name is passed on as given, so this helper serves the run-length, zip and plain data
// alike; `known` receives whether the call accepted the data.
Bytes Unpack(const char* packing, const Bytes& packed, int32_t size, bool* known = nullptr) {
  Bytes out(static_cast<size_t>(size), 0xEE);
  const bool ok = UnpackRLE1(packing, static_cast<int32_t>(packed.size()), packed.data(), out.data(), size);
  if (known) *known = ok;
  return out;
}

struct RunLengthCase {
  Bytes packed;
  int32_t size;
  Bytes unpacked;
};

// The first byte names the marker, here 0xFF in the first row. After it 0x41 stands for itself, FF
// 03 42 is three times 0x42, and a count of zero, FF 00, is the marker's own value: 1 + 3 + 1 = 5
// bytes. In the row with count 0xFF, 255 copies are asked for and 4 fit.
TEST(PackedPixels, RunLengthsRepeatTheByteAfterTheMarkersCount) {
  const RunLengthCase cases[] = {
      {{0xFF, 0x41, 0xFF, 0x03, 0x42, 0xFF, 0x00}, 5, {0x41, 0x42, 0x42, 0x42, 0xFF}},
      // A lone marker at the end is itself; a marker and count at the end repeat the marker.
      {{0x00, 0x07, 0x00}, 2, {0x07, 0x00}},
      {{0x00, 0x07, 0x00, 0x02}, 3, {0x07, 0x00, 0x00}},
      // Output past the image is dropped; what the data does not reach stays.
      {{0x80, 0x80, 0xFF, 0x09}, 4, {0x09, 0x09, 0x09, 0x09}},
      {{0x80, 0x01}, 3, {0x01, 0xEE, 0xEE}},
  };
  for (const RunLengthCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.packed));
    EXPECT_EQ(Unpack("rle1", c.packed, c.size), c.unpacked);
  }
}

// The image's bytes come in runs of seven, from 0 up to 599 / 7 = 85. The block is unpacked into a
// buffer of its own size, a larger one and one that is a byte too small.
TEST(PackedPixels, ZipIsAPackedBlockNeverUnpackedPastTheImage) {
  Bytes image(600);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i / 7);
  Handle block = PackBlock(image.data(), static_cast<int32_t>(image.size()));
  ASSERT_NE(block, nullptr);
  // The bytes are copied out first, because the block's memory is gone after DisposeHandle.
  const Bytes packed(*block, *block + GetHandleSize(block));
  DisposeHandle(block);
  EXPECT_EQ(Unpack("zip", packed, 600), image);
  // Shorter than its image: the rest stays as it was.
  Bytes larger = Unpack("zip", packed, 700);
  EXPECT_EQ(Bytes(larger.begin(), larger.begin() + 600), image);
  EXPECT_EQ(larger[650], 0xEE);
  // Longer than its image, cut short, or its header alone: refused, nothing unpacked.
  const Bytes refused[] = {packed, Bytes(packed.begin(), packed.begin() + 12), Bytes(packed.begin(), packed.begin() + 5)};
  // Sizes pair with `refused` by index: the whole block against 599 bytes, then the two cut blocks
  // against the full 600.
  const int32_t sizes[] = {599, 600, 600};
  for (int i = 0; i < 3; ++i) {
    // Starting from true, a false afterwards can only come from the call itself.
    bool known = true;
    EXPECT_EQ(Unpack("zip", refused[i], sizes[i], &known), Bytes(static_cast<size_t>(sizes[i]), 0xEE));
    EXPECT_FALSE(known);
  }
}

// An unknown name and data of no length both return false. The name "unpacked" copies the bytes as
// they are and stops at the image's size: four bytes in, three kept.
TEST(PackedPixels, UnknownPackingsAndEmptyDataAreRefused) {
  bool known = true;
  Unpack("lzw", {1, 2, 3}, 3, &known);
  EXPECT_FALSE(known);
  Unpack("rle1", {}, 3, &known);
  EXPECT_FALSE(known);
  EXPECT_EQ(Unpack("unpacked", {1, 2, 3, 4}, 3, &known), (Bytes{1, 2, 3}));
  EXPECT_TRUE(known);
}

// The limit counts decoded bytes, not characters: the eight characters of "QUJDREU=" hold ABCDE,
// and a limit of 2 keeps AB. Spaces, line ends and signs outside the alphabet are passed over
// without breaking the group of four.
TEST(PackedPixels, Base64SkipsForeignCharactersWithinItsLimit) {
  EXPECT_EQ(DecodeBase64("QUJD", 100), "ABC");
  EXPECT_EQ(DecodeBase64("Q U\nJ*D", 100), "ABC");
  EXPECT_EQ(DecodeBase64("QUJDRA==", 100), "ABCD");
  EXPECT_EQ(DecodeBase64("QUJDREU=", 100), "ABCDE");
  EXPECT_EQ(DecodeBase64("QUJDREU=", 2), "AB");
  EXPECT_EQ(DecodeBase64("", 10), "");
}

struct ColourCase {
  const char* attribute;
  RGBColor colour;
};

// Each two-digit value becomes the high byte of a 16-bit component, so FF is 0xFF00 and 80 is
// 0x8000. A colour name, a short triplet, a digit that is not hexadecimal and a missing attribute
// all give black.
TEST(Graphics, ColoursAreHashedHexTripletsElseBlack) {
  const ColourCase cases[] = {
      {"color='#FF0000'", {0xFF00, 0, 0}},
      {"color='#0080ff'", {0, 0x8000, 0xFF00}},
      {"color='red'", {0, 0, 0}},
      {"color='#12'", {0, 0, 0}},
      {"color='#GG0000'", {0, 0, 0}},
      {"", {0, 0, 0}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.attribute);
    Tree tree = ParseText(std::string("<graphic-line ") + c.attribute + "/>");
    ASSERT_TRUE(tree);
    // The colour starts as something other than black, so the rows that expect black show that it
    // was written and not merely left alone.
    RGBColor colour{1, 2, 3};
    ReadGraphicColor(tree->nodes[0], &colour);
    EXPECT_EQ(colour.red, c.colour.red);
    EXPECT_EQ(colour.green, c.colour.green);
    EXPECT_EQ(colour.blue, c.colour.blue);
  }
}

// The page objects a score's private elements give.
struct PageScore : ::testing::Test {
  MusicDocument document{};
  // The import tables outlive a document, so they are reset here; otherwise the scaling one test
  // reads could reach the next.
  void SetUp() override {
    NewPartition(&document);
    ResetImportTables(&document);
  }
  void TearDown() override { FreeMusicDocument(&document); }
  // The defaults are read first because the places of pictures and graphics depend on their
  // scaling. A text that does not parse ends this helper alone, and the test's own count then
  // fails.
  void Read(const std::string& elements) {
    Tree tree = ParseText("<score-partwise>" + elements + "</score-partwise>");
    ASSERT_TRUE(tree);
    ReadMusicXMLDefaults(tree.get());
    ReadAllPictures(&document, tree.get());
    ReadAllGraphics(&document, tree.get());
  }
  int Count() { return PageObjectCount(document.currentScore); }
  const PageObject& Object(int i) { return PageObjects(document.currentScore)[i]; }
};

struct GraphicCase {
  const char* element;
  int32_t kind;
  Rect position;
  int16_t lineWidth;
};

// Positions are in tenths of a millimetre from the top left, while the source counts upwards from
// the bottom. In the first row y-start 2000 is 250 mm, so the top is 297 - 250 = 47 mm, or 470,
// and x 80 is 10 mm, or 100. Expected kinds are 9 for a level line, 10 for an upright one, 11 for
// a slanted one, 3 for a frame and 4 for a filled one.
TEST_F(PageScore, LinesAndFramesStandOnTheirPageInTenths) {
  // 0.125 mm per tenth on an A4 page (297 mm high).
  const GraphicCase cases[] = {
      {"<graphic-line page='2' x-start='80' y-start='2000' x-end='80' y-end='1000' width='2'/>", 10,
       {470, 100, 1720, 100}, 4},
      {"<graphic-line x-start='80' y-start='2000' x-end='400' y-end='2000' width='1'/>", 9, {470, 100, 470, 500}, 2},
      {"<graphic-line x-start='0' y-start='0' x-end='8' y-end='8' width='0'/>", 11, {2970, 0, 2960, 10}, 0},
      {"<graphic-frame x-start='0' y-start='0' x-end='8' y-end='8' width='1' mode='FILL'/>", 4, {2970, 0, 2960, 10},
       2},
      {"<graphic-frame x-start='0' y-start='0' x-end='8' y-end='8' width='1'/>", 3, {2970, 0, 2960, 10}, 2},
      // A missing value counts as the largest integer: kept at the 16-bit limit.
      {"<graphic-frame x-start='0' y-start='0' x-end='8'/>", 3, {2970, 0, -32768, 10}, 32767},
  };
  for (const GraphicCase& c : cases) {
    SCOPED_TRACE(c.element);
    // The fixture's own steps are run by hand to give the row a fresh document; otherwise objects
    // would pile up and the count of one would fail.
    TearDown();
    SetUp();
    Read(std::string("<defaults><scaling><millimeters>1</millimeters><tenths>8</tenths></scaling></defaults>") +
         c.element);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Object(0).kind, c.kind);
    EXPECT_EQ(Object(0).position.top, c.position.top);
    EXPECT_EQ(Object(0).position.left, c.position.left);
    EXPECT_EQ(Object(0).position.bottom, c.position.bottom);
    EXPECT_EQ(Object(0).position.right, c.position.right);
    EXPECT_EQ(Object(0).lineWidth, c.lineWidth);
  }
  // This looks at the last row's object: without a page attribute it stands on the first page,
  // index 0.
  EXPECT_EQ(Object(0).page, 0);
}

// The colour read from #FF0000 is 0xFF00, which is no exact match for the entry's 0xFFFF, so the
// nearest entry is taken. "blue" has no hash and counts as black.
TEST_F(PageScore, AGraphicsColourIsThePaletteEntryNearestIt) {
  Read("<graphic-line x-start='0' y-start='0' x-end='8' y-end='8' color='#FF0000'/>"
       "<graphic-line x-start='0' y-start='0' x-end='8' y-end='8' color='blue'/>");
  ASSERT_EQ(Count(), 2);
  RGBColor entry;
  GetStandardPaletteEntry(Object(0).colour, &entry);
  EXPECT_EQ(entry.red, 0xFFFF);
  EXPECT_EQ(entry.green, 0);
  EXPECT_EQ(entry.blue, 0);
  GetStandardPaletteEntry(Object(1).colour, &entry);
  EXPECT_EQ(entry.red + entry.green + entry.blue, 0);
}

TEST_F(PageScore, APictureIsPNGDataAtItsRectangle) {
  // 10 x 2 at one bit: two bytes a row. 0.125 mm per tenth.
  Read("<defaults><scaling><millimeters>1</millimeters><tenths>8</tenths></scaling></defaults>"
       "<image page='3' source-width='10' source-height='2' colorbits='bitmap' x-size='200' y-size='80' "
       "default-x='120' default-y='2256'>gEDAAA==</image>");
  ASSERT_EQ(Count(), 1);
  const PageObject& object = Object(0);
  EXPECT_EQ(object.kind, kPageObjectPicture);
  EXPECT_EQ(object.page, 2);
  // Left is 120 x 0.125 = 15 mm, or 150, and the width of 200 tenths adds 250. The top is 297 -
  // 2256 x 0.125 = 15 mm, also 150, and the height of 80 tenths adds 100. The source's page 3 is
  // index 2.
  EXPECT_EQ(object.position.left, 150);
  EXPECT_EQ(object.position.top, 150);
  EXPECT_EQ(object.position.right, 400);
  EXPECT_EQ(object.position.bottom, 250);
  EXPECT_EQ(object.imageType, 3);
  ASSERT_NE(object.data, nullptr);
  ASSERT_TRUE(IsPNGData(object.data));
  GWorldPtr world = DecodePNGToGWorld(object.data);
  ASSERT_NE(world, nullptr);
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  Rect bounds{};
  // Null is passed for the buffers the test does not need. `pixels` points into the world, so it
  // may be read only until DisposeGWorld; a pixel takes three bytes.
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bounds.right, 10);
  EXPECT_EQ(bounds.bottom, 2);
  // Row 0 is 0x80 0x40: pixels 0 and 9 black; row 1 0xC0 0x00: pixels 0 and 1.
  auto black = [&](int x, int y) { return pixels[y * rowBytes + x * 3] == 0; };
  EXPECT_TRUE(black(0, 0));
  EXPECT_FALSE(black(1, 0));
  EXPECT_TRUE(black(9, 0));
  EXPECT_TRUE(black(1, 1));
  EXPECT_FALSE(black(9, 1));
  DisposeGWorld(world);
}

struct BadPictureCase {
  const char* element;
};

// The rows fail by size, by a zero or missing dimension, by empty data, by an unknown packing or
// by a missing packed size. In the second, 32000 x 32000 x 3 bytes is 3072000000, more than a
// signed 32-bit size can hold. Each still leaves one picture object, with image type 0 and no PNG
// data.
TEST_F(PageScore, UnusablePicturesLeaveAnEmptyPictureBehind) {
  const BadPictureCase cases[] = {
      {"<image source-width='100000' source-height='100000'>AAAA</image>"},
      {"<picture source-width='32000' source-height='32000' colorbits='24bitcolor' packedsize='99999999' "
       "packing='rle1'>/wD/</picture>"},
      {"<image source-width='0' source-height='4'>AAAA</image>"},
      {"<image source-height='4'>AAAA</image>"},
      {"<image source-width='4' source-height='4'></image>"},
      {"<picture source-width='4' source-height='4' packedsize='3' packing='lzw'>AAAA</picture>"},
      {"<picture source-width='4' source-height='4' packing='rle1'>AAAA</picture>"},
  };
  for (const BadPictureCase& c : cases) {
    SCOPED_TRACE(c.element);
    TearDown();
    SetUp();
    Read(c.element);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Object(0).kind, kPageObjectPicture);
    EXPECT_EQ(Object(0).imageType, 0);
    EXPECT_FALSE(IsPNGData(Object(0).data));
  }
}

// The image nested in the part must not count, so one object remains. Its data, "/w==", is the
// single byte 0xFF.
TEST_F(PageScore, OnlyImagesOfTheScoreItselfArePictures) {
  Read("<part><image source-width='1' source-height='1'>AAAA</image></part>"
       "<image source-width='1' source-height='1' colorbits='8bitgray'>/w==</image>");
  ASSERT_EQ(Count(), 1);
  GWorldPtr world = DecodePNGToGWorld(Object(0).data);
  ASSERT_NE(world, nullptr);
  uint8_t* pixels = nullptr;
  GetGWorldBuffers(world, nullptr, &pixels, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A grey of 255 is black.
  EXPECT_EQ(pixels[0], 0);
  DisposeGWorld(world);
}

// Credit and direction images of the archive the score came from.
struct ArchiveScore : ::testing::Test {
  MusicDocument document{};
  void TearDown() override { FreeMusicDocument(&document); }
  // This gathers copies of the picture records alone, in page-object order, so other objects on
  // the page do not disturb the count.
  std::vector<PageObject> Pictures() {
    std::vector<PageObject> found;
    for (int i = 0; i < PageObjectCount(document.currentScore); ++i)
      if (PageObjects(document.currentScore)[i].kind == kPageObjectPicture)
        found.push_back(PageObjects(document.currentScore)[i]);
    return found;
  }
};

// Without a size in the source, 100 x 50 pixels are taken as tenths of 0.15 mm: 15 mm by 7.5 mm,
// so right is 200 + 150 and bottom 300 + 75.
TEST_F(ArchiveScore, ACreditImageTakesItsPixelsAsTenths) {
  ASSERT_EQ(OpenPartitionFile(&document, FixturePath("credit_image.mxl").c_str(), nullptr, nullptr, 0, 0), 1);
  // logo.png is 100 x 50 at x 20 mm, y 30 mm; "Logo.png" and "missing.png"
  // are not members of that exact name.
  const std::vector<PageObject> pictures = Pictures();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].position.left, 200);
  EXPECT_EQ(pictures[0].position.top, 300);
  EXPECT_EQ(pictures[0].position.right, 350);
  EXPECT_EQ(pictures[0].position.bottom, 375);
  EXPECT_EQ(pictures[0].page, 0);
  EXPECT_EQ(pictures[0].imageType, 3);
  ASSERT_NE(pictures[0].data, nullptr);
  EXPECT_TRUE(IsPNGData(pictures[0].data));
  // The archive's path is shared state and must be empty again once the file is open, or a later
  // import could look for images in it.
  EXPECT_TRUE(ImportArchive().empty());
}

// The file still opens, with result 1; its image is left out and does not make the import fail.
TEST_F(ArchiveScore, APlainScoreFileHasNoArchiveToReadImagesFrom) {
  ASSERT_EQ(OpenPartitionFile(&document, FixturePath("credit_image.xml").c_str(), nullptr, nullptr, 0, 0), 1);
  EXPECT_TRUE(Pictures().empty());
}

struct DirectionImageScore : MeasurePass {};

// The reader is called directly on the parsed nodes: node 0 is the direction, nodes 1 and 2 its
// images. Of the three calls the first alone can succeed; the second names a member the archive
// lacks, and the third comes after the archive is cleared.
TEST_F(DirectionImageScore, ADirectionImageSpansTicksByItsWidth) {
  ASSERT_TRUE(Run(OnePart({""})));
  Portee staff = (*Score())->portees[0];
  Tree images = ParseText("<direction><image source='small.png' type='image/png'/>"
                          "<image source='none.png' type='image/png'/></direction>");
  ASSERT_TRUE(images);
  SetImportArchive(FixturePath("credit_image.mxl").c_str());
  ReadDirectionImage(&document, images->nodes[1], staff, 1000, 1, -1);
  ReadDirectionImage(&document, images->nodes[2], staff, 2000, 1, -1);
  SetImportArchive(nullptr);
  ReadDirectionImage(&document, images->nodes[1], staff, 3000, 1, -1);
  // One graphic means that neither failed call left an empty object behind, unlike the score's own
  // pictures. It starts at the tick passed in, and its width makes it last 9480 - 1000 = 8480
  // ticks.
  ASSERT_EQ((*staff)->graphicCount, 1);
  const GraphicObject& object = reinterpret_cast<GraphicObject*>(*GetPorteeHeader(staff)->graphics)[0];
  EXPECT_EQ(object.start, 1000);
  EXPECT_EQ(object.end, 9480);
  EXPECT_EQ(object.bottom - object.top, 5);
  EXPECT_EQ(object.pictureKind, 3);
  EXPECT_NE(object.picture, nullptr);
}

}  // namespace page_pictures_test
