// The font table's side of glyph identification, without trained filters:
// the glyphs come from the learned glyph base and the text-font database,
// which the tests fill in memory. DetermineFontGlyphs routed by font kind,
// the user's stop, the text check of text glyphs, the search for staves
// drawn with a glyph, and the report of fonts not found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "pdfcapture/fonts/truetype_font.h"
#include "pdfcapture/fonts/type1_font.h"
#include "pdfcapture/fonts/type1c_font.h"
#include "pdfcapture/fonts/type3_font.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/folders.h"

namespace document_fonts_identification_test {

namespace fs = std::filesystem;

// A closed square: each index gives an outline that compares unequal to
// the others (outlines match within one unit).
Handle SquareOutline(int index) {
  // The moves are relative and only three sides are drawn; CLOSEPATH supplies the fourth, back to
  // (10, 10). Index 0 gives a side of 100 and index 1 a side of 110, so neighbouring indexes
  // differ by 10 units, well outside the matching tolerance.
  Handle outline = NewGlyphOutline();
  const float s = static_cast<float>(100 + 10 * index);
  const float move[2] = {10, 10};
  const float right[2] = {s, 0}, up[2] = {0, s}, left[2] = {-s, 0};
  PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, right, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, up, 2);
  PutOutlineOp(outline, GlyphOp::RLINETO, left, 2);
  PutOutlineModeOp(outline, GlyphOp::CLOSEPATH, 1);
  PutOutlineEnd(outline);
  return outline;
}

// Appends a glyph with that outline (taken over) to the font's manager.
void AddGlyph(RecFont* record, Handle outline) {
  // The glyph goes straight into the manager that belongs to the font's kind, with no font file to
  // parse. The outline handle is stored and not copied here, so the caller must not dispose of it
  // afterwards.
  switch (record->fontKind) {
    case kFontType1: {
      Type1GlyphEntry entry{};
      entry.codeCount = 1;
      // The size is read before the push, so the code equals the glyph's position: the first glyph
      // has code 0.
      entry.codes[0] = static_cast<uint16_t>(record->type1Manager->glyphs.size());
      entry.outline = outline;
      record->type1Manager->glyphs.push_back(entry);
      break;
    }
    case kFontType1C: {
      Type1CGlyphEntry entry{};
      entry.outline = outline;
      record->type1CManager->glyphs.push_back(entry);
      break;
    }
    case kFontType3: {
      // The count before storing serves as the new code, which numbers the glyphs 0, 1, 2 as they
      // arrive.
      const int32_t code = record->type3Manager->glyphCount;
      ASSERT_GE(StoreType3Glyph(record->type3Manager, &outline, code, nullptr), 0);
      // A blank record makes the glyph start unidentified, whatever storing it wrote there.
      record->type3Manager->glyphs.back().info = GlyphInfo{};
      break;
    }
    // TrueType and CID TrueType fonts share one manager. With 1000 units per em, a character of
    // size 100 is drawn at 0.1 page unit per outline unit, which the bar measurements below rely
    // on.
    default: {
      TrueTypeGlyph glyph;
      glyph.glyphIndex = static_cast<uint16_t>(record->trueTypeManager->glyphs.size());
      glyph.outline = outline;
      record->trueTypeManager->glyphs.push_back(glyph);
      record->trueTypeManager->unitsPerEm = 1000;
      break;
    }
  }
}

// The hooks are set to lambdas without captures, so what they read and record lives at namespace
// scope. SetUp gives all four a fresh value, and no test inherits another's stops or warnings.
bool gStopAsked = false;
int gStopPolls = 0;
std::string gFolder;
std::vector<std::string> gWarnings;

class FontIdentification : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders in force are kept before anything replaces them, because TearDown restores them
    // from this copy.
    saved_ = gCaptureFolders;
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/korvalin-fontid-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    gFolder = folder;
    fs::create_directories(gFolder + "/Debug/Glyphes");
    fs::create_directories(gFolder + "/Debug/Fonts");
    gStopAsked = false;
    gStopPolls = 0;
    gWarnings.clear();
    // The counter tells how often identification asked about a stop, which lets a test check the
    // polling as well as its effect.
    diagnostics_.ops().StopRequested = [] {
      ++gStopPolls;
      return gStopAsked;
    };
    SetGlyphBaseKept(true);
    const int32_t id = FolderIDFromPath(gFolder.c_str());
    // The first six folders are the temporary folder itself and the seventh is its Debug
    // subfolder, where the text check's bitmaps are looked for.
    gCaptureFolders = CaptureFolders{id, id, id, id, id, id,
                                     FolderIDFromPath((gFolder + "/Debug").c_str())};
    DiagnosticHooks::OnWarning() = [](const char*, long, const char* text) { gWarnings.push_back(text); };
    // No trained filter here: a glyph the bases do not know stays as it is.
    DiagnosticHooks::OnLetal() = [](const char*, long, const char*) {};
    // Both bases outlive a test, so they are emptied before the read. The tests count the entries
    // of the glyph base and expect to find only their own.
    ForgetGlyphBase();
    ForgetTextFontDatabases();
    ReadGlyphBase();
    document_ = NewRecognisedDocument(nullptr, {});
    ASSERT_NE(document_, nullptr);
  }
  void TearDown() override {
    FreeRecognisedDocument(document_);
    ForgetGlyphBase();
    SetGlyphBaseKept(false);
    ForgetTextFontDatabases();
    gCaptureFolders = saved_;
    fs::remove_all(gFolder);
  }

  // A font of that kind with `count` square glyphs of indexes 0, 1 ...
  int16_t AddFont(const char* name, int32_t kind, int count) {
    // Without a font file the new font has an empty manager, which AddGlyph then fills. EXPECT is
    // used here because ASSERT cannot stand in a function that returns a value.
    const int16_t font = CreateFont(document_, nullptr, name, nullptr, kind, true);
    EXPECT_GE(font, 0);
    for (int i = 0; i < count; ++i) AddGlyph(GetFontRecord(document_, font), SquareOutline(i));
    return font;
  }
  // Teaches the glyph base that the square of that side is `code`.
  static void LearnSquare(int index, int32_t code) {
    // The font index 5 is a marker: finding it again in a font's glyph shows that the base's
    // record was taken over and not just its symbol code. The outline remains the caller's, hence
    // the disposal.
    Handle outline = SquareOutline(index);
    GlyphInfo info{};
    info.symbolCode = code;
    info.fontIndex = 5;
    ASSERT_TRUE(AddGlyphBaseEntry(outline, &info));
    DisposeHandle(outline);
  }
  // Uses the same squares as AddFont, so the entry for an index matches the glyph at that position
  // in a test font.
  static void LearnTextSquare(int index, uint16_t character) {
    Handle outline = SquareOutline(index);
    LearnTextGlyph(outline, character);
    DisposeHandle(outline);
  }

  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
  PDFDocument* document_ = nullptr;
};

// The five kinds whose glyphs AddGlyph can store. kFontCIDType0 is left out, and a later test uses
// it as the kind without a manager.
const int32_t kManagedKinds[] = {kFontType1, kFontType1C, kFontType3, kFontTrueType, kFontCIDType2};

// The middle square has code 35 between two of code 36, so a lookup shifted by one glyph would
// give the wrong symbol. The glyph number is asked for by position, since numbering can depend on
// the font kind.
TEST_F(FontIdentification, MusicalGlyphsTakeTheGlyphBaseRecordInEveryKind) {
  LearnSquare(0, 36);
  LearnSquare(1, 35);
  LearnSquare(2, 36);
  for (int32_t kind : kManagedKinds) {
    const int16_t font = AddFont("Music", kind, 3);
    EXPECT_TRUE(DetermineFontGlyphs(GetFontRecord(document_, font), true, false)) << kind;
    const int32_t glyph = GetNthGlyphNumber(document_, font, 1);
    GlyphInfo info{};
    CopyGlyphInfo(document_, font, glyph, &info);
    EXPECT_EQ(info.symbolCode, 35) << "kind " << kind;
    EXPECT_EQ(info.fontIndex, 5) << "kind " << kind;
  }
  // Looking up is not learning.
  EXPECT_EQ(CountGlyphBaseEntries(), 3);
}

// The same square is in both bases with different answers, 35 as music and 'x' as text. Passing
// false as the second argument of DetermineFontGlyphs must pick the text database, and the 35 must
// not leak into the record.
TEST_F(FontIdentification, TextGlyphsTakeTheTextDatabaseCharacterNotTheGlyphBase) {
  LearnSquare(0, 35);
  LearnTextSquare(0, 'x');
  for (int32_t kind : kManagedKinds) {
    const int16_t font = AddFont("Text", kind, 1);
    EXPECT_TRUE(DetermineFontGlyphs(GetFontRecord(document_, font), false, false));
    GlyphInfo info{};
    CopyGlyphInfo(document_, font, GetNthGlyphNumber(document_, font, 0), &info);
    EXPECT_EQ(info.textChar, 'x') << "kind " << kind;
    EXPECT_NE(info.symbolCode, 35) << "kind " << kind;
  }
}

TEST_F(FontIdentification, DeterminedGlyphsAreLeftAlone) {
  LearnSquare(0, 35);
  for (int32_t kind : kManagedKinds) {
    const int16_t font = AddFont("Music", kind, 1);
    // This pointer leads into the font's own record, so the values set below are what
    // identification sees, and the checks after it read the same record. The 77 and 'q' differ
    // from the base's 35, which makes an overwrite visible.
    GlyphInfo* info = GetGlyphInfo(document_, font, GetNthGlyphNumber(document_, font, 0));
    ASSERT_NE(info, nullptr);
    info->determined = 1;
    info->symbolCode = 77;
    info->textChar = 'q';
    EXPECT_TRUE(DetermineFontGlyphs(GetFontRecord(document_, font), true, true));
    EXPECT_EQ(info->symbolCode, 77) << "kind " << kind;
    EXPECT_EQ(info->textChar, 'q') << "kind " << kind;
  }
  // Nothing was learned from them.
  EXPECT_EQ(CountGlyphBaseEntries(), 1);
}

TEST_F(FontIdentification, AStopEndsIdentificationAfterTheTwelfthGlyph) {
  // Every glyph is known to the base, so identification is quick.
  for (int index = 0; index < 30; ++index) LearnSquare(index, 35);
  struct Case {
    int32_t kind;
    bool stops;  // a Type 1 font is identified whole
  };
  // All five fonts are run with the stop asked for. The Type 1 font must return true regardless,
  // and the other four must return false.
  const Case cases[] = {{kFontType1, false}, {kFontType1C, true}, {kFontType3, true}, {kFontTrueType, true},
                        {kFontCIDType2, true}};
  for (const Case& c : cases) {
    const int16_t font = AddFont("Music", c.kind, 30);
    gStopAsked = true;
    gStopPolls = 0;
    EXPECT_EQ(DetermineFontGlyphs(GetFontRecord(document_, font), true, false), !c.stops) << "kind " << c.kind;
    if (!c.stops) continue;
    // A single poll for thirty glyphs means that the question is put after a batch of twelve and
    // that the loop ends on the first yes. Position 11 is thus the last glyph identified, and
    // position 12 still has symbol code 0.
    EXPECT_EQ(gStopPolls, 1) << "kind " << c.kind;
    // The first twelve glyphs were identified, the rest wait for the next pass.
    GlyphInfo info{};
    CopyGlyphInfo(document_, font, GetNthGlyphNumber(document_, font, 11), &info);
    EXPECT_EQ(info.symbolCode, 35) << "kind " << c.kind;
    CopyGlyphInfo(document_, font, GetNthGlyphNumber(document_, font, 12), &info);
    EXPECT_EQ(info.symbolCode, 0) << "kind " << c.kind;
    // Without the stop the pass goes to the end.
    gStopAsked = false;
    // The second call works on the same font, so it has to pick up the glyphs left over by the
    // interrupted pass and reach position 29.
    EXPECT_TRUE(DetermineFontGlyphs(GetFontRecord(document_, font), true, false));
    CopyGlyphInfo(document_, font, GetNthGlyphNumber(document_, font, 29), &info);
    EXPECT_EQ(info.symbolCode, 35) << "kind " << c.kind;
  }
}

// False is reserved for an interrupted pass. With nothing to identify the answer is true, so a
// caller does not mistake a missing font for a stop by the user.
TEST_F(FontIdentification, NoFontOrAnUnmanagedKindIsNoStop) {
  EXPECT_TRUE(DetermineFontGlyphs(nullptr, true, true));
  RecFont record{};
  record.fontKind = kFontCIDType0;
  EXPECT_TRUE(DetermineFontGlyphs(&record, true, true));
}

// ---- The text check ----

TEST_F(FontIdentification, AmbiguousCharactersAreNeverChecked) {
  // Two groups are exempt: characters whose shapes are easily confused, such as 'l', 'I' and '1',
  // and codes outside 1 to 4095. The second list holds both ends of that range, 1 and 4095, which
  // are still checked.
  const int32_t ambiguous[] = {'l', 'L', 'i', 'I', 'O', 'o', '1', '0', '[', ']', 0, -1, 4096, 0x7FFF};
  for (int32_t code : ambiguous) EXPECT_TRUE(IsAmbiguousTextChar(code)) << code;
  const int32_t checked[] = {'a', 'A', 'x', '7', '(', 1, 4095, 0xE9};
  for (int32_t code : checked) EXPECT_FALSE(IsAmbiguousTextChar(code)) << code;

  LearnTextSquare(0, 'Z');
  const int16_t font = AddFont("Text", kFontTrueType, 1);
  GlyphInfo info{};
  // The database knows this square as 'Z', so 'l' would disagree if it were compared. True comes
  // back because the code is ambiguous.
  info.symbolCode = 'l';
  EXPECT_TRUE(RecogniseTextGlyph(document_, font, 0, &info));
  // The glyph was not handed out: a real check still finds it.
  info.symbolCode = 'b';
  EXPECT_FALSE(RecogniseTextGlyph(document_, font, 0, &info));
}

TEST_F(FontIdentification, TextCheckAcceptsTheSameLetterInTheOtherCase) {
  LearnTextSquare(0, 'A');
  LearnTextSquare(1, 'a');
  LearnTextSquare(2, '7');
  const int16_t font = AddFont("Text", kFontType1C, 3);
  struct Case {
    int32_t glyph;
    int32_t fontCode;
    bool agrees;
  };
  // Each case has its own glyph, because an outline that was checked once is accepted without a
  // comparison the next time. Reusing one would make the test pass for the wrong reason.
  const Case cases[] = {{0, 'a', true}, {1, 'A', true}, {2, '7', true}};
  for (const Case& c : cases) {
    GlyphInfo info{};
    info.symbolCode = c.fontCode;
    EXPECT_EQ(RecogniseTextGlyph(document_, font, c.glyph, &info), c.agrees) << char(c.fontCode);
  }
}

TEST_F(FontIdentification, DisagreementKeepsTheBitmapAndEachGlyphIsCheckedOnce) {
  LearnTextSquare(0, 'A');
  const int16_t font = AddFont("ABCDEF+Serif", kFontType3, 1);
  GlyphInfo info{};
  info.symbolCode = 'b';
  EXPECT_FALSE(RecogniseTextGlyph(document_, font, 0, &info));
  // The names carry the codes in hexadecimal: 62 is the font's 'b', which also names the folder,
  // and 41 is the 'A' found in the database. The subset prefix "ABCDEF+" is dropped from the font
  // name.
  EXPECT_TRUE(fs::exists(gFolder + "/Debug/Glyphes/62 b/OCR-Serif-41 62.bmp"));
  // The outline goes to the check only once.
  EXPECT_TRUE(RecogniseTextGlyph(document_, font, 0, &info));
}

TEST_F(FontIdentification, DisagreementOnASlashStaysInTheGlyphesFolder) {
  LearnTextSquare(0, 'A');
  const int16_t font = AddFont("Odd/Name", kFontTrueType, 1);
  GlyphInfo info{};
  // A slash in a path would open another folder level. Both the character in the folder name and
  // the one in the font name become '_', while the code 2f still tells which character was meant.
  info.symbolCode = '/';
  EXPECT_FALSE(RecogniseTextGlyph(document_, font, 0, &info));
  EXPECT_TRUE(fs::exists(gFolder + "/Debug/Glyphes/2f _/OCR-Odd_Name-41 2f.bmp"));
}

// ---- Staves drawn with a glyph ----

TEST_F(FontIdentification, StaffLinesAreFoundOnlyInFontsOfNoTextList) {
  // Both fonts hold the staff-line square at position 1, so only the text list can explain the
  // different answers. The listed font has to be tested alone first, since one unlisted font is
  // enough to turn the result true.
  LearnSquare(0, 35);
  LearnSquare(1, kStaffLinesSymbolCode);
  AddFont("Serif", kFontTrueType, 2);
  AppendToClassList(&document_->userTextFonts, "Serif");
  EXPECT_FALSE(HasStaffLineGlyphs(document_));
  // The same glyph in a font no list names.
  AddFont("ABCDEF+Staves", kFontType1C, 2);
  EXPECT_TRUE(HasStaffLineGlyphs(document_));
  // Identified as music symbols, without learning anything.
  EXPECT_EQ(CountGlyphBaseEntries(), 2);
  // The list's entries belong to the list.
  FreeClassList(&document_->userTextFonts);
}

TEST_F(FontIdentification, NoStaffLinesWithoutFontsOrImages) {
  // The first call has no font to look at. In the second the glyphs are known to the base, but
  // both are 35, so identification alone must not count as finding a staff.
  EXPECT_FALSE(HasStaffLineGlyphs(document_));
  LearnSquare(0, 35);
  LearnSquare(1, 35);
  AddFont("Music", kFontType3, 2);
  EXPECT_FALSE(HasStaffLineGlyphs(document_));
}

// ---- Fonts not found ----

TEST_F(FontIdentification, MissingFontsAreReportedOnceWithTheInterfaceText) {
  InterfaceStrings strings({{1000, 44, "Fonts not found:"}});
  SetMissingFontWarning(true);
  // The list and its preference belong to no document, so names left by other code would show up
  // here. For the same reason both are put back at the end of the test.
  ClearMissingFontNames();

  ReportMissingFonts();
  EXPECT_TRUE(gWarnings.empty());  // nothing to report

  AddMissingFontName("Garamond");
  AddMissingFontName("Futura");
  // The two names are gathered into one warning, joined by a comma and a blank after the interface
  // text.
  ReportMissingFonts();
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_EQ(gWarnings[0], "Fonts not found: Garamond, Futura");

  ClearMissingFontNames();
  SetMissingFontWarning(false);
}

TEST_F(FontIdentification, MissingFontListKeepsToItsSizeAndItsPreference) {
  ClearMissingFontNames();
  SetMissingFontWarning(false);
  // With the preference off the name is refused when it is added, not just hidden when reported,
  // so turning the preference on later does not bring it back.
  AddMissingFontName("Garamond");
  EXPECT_STREQ(MissingFontNames(), "");

  SetMissingFontWarning(true);
  // The limit compares the list's length plus the name's and leaves out the separator. That is why
  // "Four" fits: 245 + 4 is 249, though the list then holds 251 characters. A refused name leaves
  // the list unchanged, and a shorter one can still follow.
  const std::string long245(245, 'x');
  AddMissingFontName(long245.c_str());
  AddMissingFontName("Sixsix");  // 245 + 6 reaches 250
  EXPECT_EQ(std::string(MissingFontNames()), long245);
  AddMissingFontName("Four");  // 245 + 4 stays below
  EXPECT_EQ(std::string(MissingFontNames()), long245 + ", Four");
  ClearMissingFontNames();
  SetMissingFontWarning(false);
}

// A closed polygon through the points (outline units, y up), from (0, 0).
Handle PolygonOutline(std::initializer_list<std::pair<float, float>> steps) {
  // Each step is relative to the last point, and CLOSEPATH draws the final side. Three steps
  // therefore make a four-cornered bar, and two make a triangle.
  Handle outline = NewGlyphOutline();
  const float start[2] = {0, 0};
  PutOutlineOp(outline, GlyphOp::RMOVETO, start, 2);
  for (const auto& step : steps) {
    const float d[2] = {step.first, step.second};
    PutOutlineOp(outline, GlyphOp::RLINETO, d, 2);
  }
  PutOutlineModeOp(outline, GlyphOp::CLOSEPATH, 1);
  PutOutlineEnd(outline);
  return outline;
}

PDFObject CharObject(int16_t font, int32_t code, float x, float y, float size) {
  // Fields not set here stay zero. The character code doubles as the Unicode value, which is
  // enough for tests that find the glyph by its code.
  PDFObject object{};
  object.kind = PDF_CHAR;
  object.character.fontIndex = font;
  object.character.charCode = code;
  object.character.unicode = code;
  object.character.charX = x;
  object.character.charY = y;
  object.character.fontSize = size;
  return object;
}

// ---- Glyphs that are bars ----

TEST_F(FontIdentification, GlyphsIdentifiedAsBarsMeasureTheirEndsAndThickness) {
  const int16_t font = CreateFont(document_, nullptr, "Music", nullptr, kFontTrueType, true);
  // A bar 500 units long and 40 thick, and the same shape as a sharp.
  AddGlyph(GetFontRecord(document_, font), PolygonOutline({{500, 0}, {0, 40}, {-500, 0}}));
  AddGlyph(GetFontRecord(document_, font), PolygonOutline({{500, 0}, {0, 40}, {-500, 0}}));
  GetGlyphInfo(document_, font, 0)->symbolCode = 159;  // CORPS_FRITE_NOIRE
  GetGlyphInfo(document_, font, 1)->symbolCode = 35;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, thickness = 0;

  const PDFObject bar = CharObject(font, 0, 100.7f, 200.2f, 100);  // 0.1 unit per outline unit
  EXPECT_FALSE(MeasureGlyphAsBar(document_, &bar, 2, &x1, &y1, &x2, &y2, &thickness, true));  // not musical
  // At 0.1 the bar is 50 long and 4 thick, so it runs from about x 100 to 150. Outline y points up
  // and page y points down: the middle line lies 2 above the baseline at 200, hence 198.
  ASSERT_TRUE(MeasureGlyphAsBar(document_, &bar, 2, &x1, &y1, &x2, &y2, &thickness, false));
  EXPECT_NEAR(x1, 100, 1.5);
  EXPECT_NEAR(x2, 150, 1.5);
  EXPECT_NEAR(y1, 198, 1.5);
  EXPECT_NEAR(y2, 198, 1.5);
  EXPECT_NEAR(thickness, 4, 1.5);
  // With the last argument true, only a font marked as musical qualifies; the same call failed
  // above before the mark was set.
  GetFontRecord(document_, font)->isMusical = 1;
  EXPECT_TRUE(MeasureGlyphAsBar(document_, &bar, 2, &x1, &y1, &x2, &y2, &thickness, true));

  // The shape is identical to the bar's, so the refusal comes from its symbol code 35: the
  // identification decides, not the outline.
  const PDFObject sharp = CharObject(font, 1, 100, 200, 100);
  EXPECT_FALSE(MeasureGlyphAsBar(document_, &sharp, 2, &x1, &y1, &x2, &y2, &thickness, false));
  const PDFObject noFont = CharObject(-1, 0, 100, 200, 100);
  EXPECT_FALSE(MeasureGlyphAsBar(document_, &noFont, 2, &x1, &y1, &x2, &y2, &thickness, false));
}

TEST_F(FontIdentification, AType3GlyphThatIsNoBarGivesItsBounds) {
  const int16_t font = CreateFont(document_, nullptr, "T3", nullptr, kFontType3, true);
  // A triangle: its thickness is not even.
  AddGlyph(GetFontRecord(document_, font), PolygonOutline({{60, 0}, {-60, 30}}));
  GetGlyphInfo(document_, font, 0)->symbolCode = 4608;  // BARRE_ACCROCHE
  const PDFObject object = CharObject(font, 0, 10, 20, 12);
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, thickness = 0;
  // The symbol code says bar, but the triangle narrows from 30 units to nothing. The measurement
  // falls back on the bounding box: the line runs along its middle height, and the box's full
  // height counts as the thickness.
  ASSERT_TRUE(MeasureGlyphAsBar(document_, &object, 1, &x1, &y1, &x2, &y2, &thickness, false));
  FloatRect box;
  // The box is obtained separately for the same position and size, so the expected values do not
  // depend on the scale of the Type 3 font.
  ASSERT_TRUE(GetCharBounds(document_, 0, 0, 10, 20, 12, font, nullptr, nullptr, &box));
  EXPECT_FLOAT_EQ(x1, box.left);
  EXPECT_FLOAT_EQ(x2, box.right);
  EXPECT_FLOAT_EQ(y1, (box.top + box.bottom) / 2);
  EXPECT_FLOAT_EQ(y2, y1);
  EXPECT_FLOAT_EQ(thickness, box.bottom - box.top);
}

}  // namespace document_fonts_identification_test
