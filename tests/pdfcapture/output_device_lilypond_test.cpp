// A real engraved page: character positions agree with the text
// extraction of poppler-utils, and the font table with its font listing
// (both taken once into fixture files).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output_device_test_support.h"
#include "pdfcapture/fonts/document_fonts.h"

namespace output_device_lilypond_test {

const std::string kFolder = std::string(KORVALIN_FIXTURES) + "/pdf/";

struct TextBox {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// Blank lines, lines starting with # and lines with fewer than five fields are passed over. A
// missing file gives an empty list, which the count check in the test catches.
std::vector<TextBox> ReadBoxes() {
  std::vector<TextBox> boxes;
  std::ifstream in(kFolder + "lilypond-gtablature.bbox.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TextBox box;
    if (fields >> box.xMin >> box.yMin >> box.xMax >> box.yMax >> box.text) boxes.push_back(box);
  }
  return boxes;
}

struct ListedFont {
  int objectNumber;
  int32_t kind;
  std::string name;
};

// A type name that is not in the table gives -1, so a new entry in the fixture file needs its kind
// added here.
int32_t KindOfListedType(const std::string& type) {
  struct Entry {
    const char* type;
    int32_t kind;
  };
  const Entry entries[] = {{"Type 1", kFontType1},     {"Type 1C", kFontType1C},       {"Type 3", kFontType3},
                           {"TrueType", kFontTrueType}, {"CID TrueType", kFontCIDType2}};
  for (const Entry& e : entries)
    if (type == e.type) return e.kind;
  return -1;
}

std::vector<ListedFont> ReadFonts() {
  std::vector<ListedFont> fonts;
  std::ifstream in(kFolder + "lilypond-gtablature.fonts.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // "object type name", where the type may hold a blank.
    size_t first = line.find(' '), last = line.rfind(' ');
    // The first and last blanks bound the type. In "12 Type 1C Name" they stand at 2 and 10, so
    // the type is the 7 characters from 3, "Type 1C". A line with fewer than two blanks is
    // skipped.
    if (first == std::string::npos || last <= first) continue;
    fonts.push_back({std::stoi(line.substr(0, first)), KindOfListedType(line.substr(first + 1, last - first - 1)),
                     line.substr(last + 1)});
  }
  return fonts;
}

// The page is captured anew for each test. The member run_ owns the document, and document_ merely
// points to it.
class OutputDeviceLilyPond : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = CapturePdf(kFolder + "lilypond-gtablature.pdf", 1, 1, &run_);
    ASSERT_NE(document_, nullptr);
    ASSERT_EQ(CountPageRecords(document_->pages), 1);
  }
  CaptureRun run_;
  PDFDocument* document_ = nullptr;
};

TEST_F(OutputDeviceLilyPond, CharacterPositionsMatchTheTextBoxes) {
  std::vector<TextBox> boxes = ReadBoxes();
  ASSERT_EQ(boxes.size(), 10u);
  // The listed boxes are multiplied by this scale to bring them into captured units. Both sides
  // count y downwards, so nothing has to be turned over.
  float scale = document_->captureScale;
  std::vector<PDFObject> chars = ObjectsOfKind(document_, 0, PDF_CHAR);
  for (const TextBox& box : boxes) {
    // The search compares just the first character of the box's text, so a longer text would be
    // matched in part.
    ASSERT_EQ(box.text.size(), 1u);
    const PDFObject* match = nullptr;
    // A match needs the same character, an x within one captured unit of the left edge, and a y
    // anywhere between top and bottom. The loop does not stop at a match, so the last one found is
    // used.
    for (const PDFObject& c : chars)
      if (c.character.unicode == box.text[0] && std::fabs(c.character.charX - box.xMin * scale) <= 1 &&
          c.character.charY >= box.yMin * scale && c.character.charY <= box.yMax * scale)
        match = &c;
    ASSERT_NE(match, nullptr) << "'" << box.text << "' at " << box.xMin << "," << box.yMin;
    EXPECT_NEAR(match->character.charWidth, (box.xMax - box.xMin) * scale, 1) << box.text;
    EXPECT_EQ(match->character.isSystemFont, 0);
    RecFont* font = GetFontRecord(document_, match->character.fontIndex);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->fontName, "PNEZVH+C059-Bold");
  }
}

TEST_F(OutputDeviceLilyPond, RecordedFontsMatchTheFontListing) {
  std::vector<ListedFont> listed = ReadFonts();
  ASSERT_EQ(listed.size(), 2u);
  // Equal counts, together with finding each listed font below, show that the table has no extra
  // fonts as well as no missing ones.
  ASSERT_EQ(CountDocumentFonts(document_), static_cast<int32_t>(listed.size()));
  for (const ListedFont& expected : listed) {
    // The lookup goes by the font's object number in the PDF and gives an index into the font
    // table, negative when there is none.
    int16_t index = FindFontById(document_, expected.objectNumber);
    ASSERT_GE(index, 0) << expected.name;
    RecFont* font = GetFontRecord(document_, index);
    EXPECT_EQ(font->fontKind, expected.kind) << expected.name;
    EXPECT_STREQ(font->fontName, expected.name.c_str());
    EXPECT_EQ(font->disabled, 0);
  }
  // Every character of the page names one of these fonts.
  for (const PDFObject& c : ObjectsOfKind(document_, 0, PDF_CHAR)) {
    // A system font would be looked up elsewhere, so this has to be 0 before the index can be held
    // against the document's fonts.
    EXPECT_EQ(c.character.isSystemFont, 0);
    EXPECT_NE(GetFontRecord(document_, c.character.fontIndex), nullptr);
  }
}

}  // namespace output_device_lilypond_test
