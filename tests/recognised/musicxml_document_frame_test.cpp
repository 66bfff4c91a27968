// The MusicXML document around the measures: versions, defaults, the
// played-measures instruction, the part list with hidden parts and part
// groups, and where the text goes (a handle, a file, the export kind, the
// recognised result).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "recognised/output_services.h"
#include "recognition/command_line.h"
#include "recognition/repeats/repeats.h"
#include "recognition/result_export.h"
#include "tests/recognised/score_document.h"
#include "tests/support/test_interface.h"

namespace musicxml_document_frame_test {

namespace fs = std::filesystem;

// Collects error reports as "module: text", one after another with no separator, so an exact
// comparison also proves that nothing else was reported. The fixture's SetUp clears it before each
// of its tests.
std::string gErrors;
void RecordError(const char* module, long, const char* text) { gErrors += std::string(module) + ": " + text; }

// The copy includes the closing NUL, because the text is stored as a C string. The old handle in
// the field is overwritten without being disposed, so use this on a field that holds none yet.
void SetText(Handle* handle, const std::string& text) {
  *handle = NewHandleBudget(Size(text.size() + 1));
  std::memcpy(**handle, text.c_str(), text.size() + 1);
}

// Unlike SetText this stores no terminator: the handle's size, two bytes per UTF-16 unit, is what
// tells the length. An empty text gives a handle of size zero, not a null handle.
void SetName(Handle* handle, const std::u16string& text) {
  *handle = NewHandleBudget(Size(2 * text.size()));
  std::memcpy(**handle, text.data(), 2 * text.size());
}

// Each part gets a single bar filled by one whole note in 4/4, enough for a valid part when the
// test is about what surrounds the measures.
void OneBarParts(ScoreDocument& score, int count) {
  for (int i = 0; i < count; ++i) {
    const long p = score.AddPart();
    score.Add(score.AddBar(p), {Clef(kClefG), Time(4, 4), Note(0, kWhole, 0)});
  }
}

TEST(MusicXMLFrame, AHiddenPartTurnsLayoutOffAndKeepsThePartNumbers) {
  ScoreDocument score;
  OneBarParts(score, 3);
  score.part(1)->hidden = 1;
  // The arguments ask for version 2.0 with layout, so the missing supports and width below come
  // from the hidden part and not from the call.
  const std::string text = score.Write(true, true);
  EXPECT_NE(text.find("<score-part id=\"P1\">"), std::string::npos);
  // The search omits the element name, so it rules out the part-list entry and the part body of P2
  // together. P3 keeps its number instead of moving up to P2.
  EXPECT_EQ(text.find("id=\"P2\""), std::string::npos);
  EXPECT_NE(text.find("<score-part id=\"P3\">"), std::string::npos);
  EXPECT_NE(text.find("<part id=\"P3\">"), std::string::npos);
  EXPECT_EQ(text.find("<supports"), std::string::npos);
  EXPECT_EQ(text.find("width="), std::string::npos);
  // Without layout every fourth bar starts a system.
  EXPECT_NE(text.find("<print new-system=\"yes\"></print>"), std::string::npos);
}

TEST(MusicXMLFrame, LayoutInVersion2SaysWhatItSupports) {
  ScoreDocument score;
  OneBarParts(score, 1);
  const std::string text = score.Write(true, true);
  // The supports elements need both conditions, version 2.0 and layout; the hidden-part test shows
  // them vanish when layout is off.
  EXPECT_EQ(Occurrences(text, "<supports attribute="), 2);
  EXPECT_NE(text.find("<measure number=\"1\" width=\"142\">"), std::string::npos);
  EXPECT_NE(text.find("<print new-page=\"yes\">"), std::string::npos);
}

// The result depends on spacing divided by scale: 7 / 1 and 14 / 2 both give 7, and 4 * 7 / 72 *
// 25.4 = 9.877778. A spacing or scale of zero, or a negative spacing, falls back to 10
// millimeters, so no division by zero reaches the text.
TEST(MusicXMLFrame, MillimetersFollowTheStaffSpacing) {
  struct Case {
    float spacing, scale;
    const char* millimeters;
  } cases[] = {{7, 1, "<millimeters>9.877778</millimeters>"},
               {14, 2, "<millimeters>9.877778</millimeters>"},
               {0, 1, "<millimeters>10.000000</millimeters>"},
               {-3, 1, "<millimeters>10.000000</millimeters>"},
               {7, 0, "<millimeters>10.000000</millimeters>"}};
  for (const Case& c : cases) {
    ScoreDocument score;
    OneBarParts(score, 1);
    score.document()->documentMeanInterline = c.spacing;
    score.document()->captureScale = c.scale;
    const std::string text = score.Write(true);
    EXPECT_NE(text.find(c.millimeters), std::string::npos) << c.spacing << " " << c.scale;
    // A scale that is no scale gives no position rather than an infinite one.
    if (c.scale == 0) { EXPECT_NE(text.find("<page-height>0.000</page-height>"), std::string::npos); }
    // These two searches cover the whole document, so a title or name containing the letters "inf"
    // or "nan" would fail them as well.
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
  }
}

// Semicolons, commas and blanks all separate ranges, and empty items are dropped: " ,3,, 5 ;"
// becomes "3,5". A text of separators alone still writes the element, but empty. The extension
// preference is left untouched here, yet the instruction appears.
TEST(MusicXMLFrame, PlayedBarsAreWrittenAsRangesWhateverTheExtensionsSay) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {{"1-4;7, 9", "<played-measures>1-4,7,9</played-measures>"},
               {";;", "<played-measures></played-measures>"},
               {" ,3,, 5 ;", "<played-measures>3,5</played-measures>"}};
  for (const Case& c : cases) {
    ScoreDocument score;
    OneBarParts(score, 1);
    SetText(&score.document()->playedBarRanges, c.text);
    const std::string text = score.Write(false);
    EXPECT_NE(text.find("<?Talvex\r\n\t" + std::string(c.written) + "\r\n\t?>"), std::string::npos) << c.text;
  }
  // With no handle set the whole element is left out, which differs from the empty element that
  // ";;" produces.
  ScoreDocument none;
  OneBarParts(none, 1);
  EXPECT_EQ(none.Write(false).find("played-measures"), std::string::npos);
}

TEST(MusicXMLFrame, VersionsDifferInRootAppearanceAndVolume) {
  ScoreDocument score;
  OneBarParts(score, 1);
  score.AddInstrument(0, 4000, 3);
  // Gives the appearance block of version 2.0 a stem width to write; version 1.1 must leave the
  // block out although the document holds the same value.
  score.document()->stemWidth = 1;
  const std::string v1 = score.Write(false);
  const std::string v2 = score.Write(true);
  EXPECT_NE(v1.find("\"-//Recordare//DTD MusicXML 1.1 Partwise//EN\""), std::string::npos);
  // The line breaks on both sides pin the bare root tag, so a version attribute in the 1.1 text
  // would fail here.
  EXPECT_NE(v1.find("\r\n<score-partwise>\r\n"), std::string::npos);
  EXPECT_EQ(v1.find("<appearance>"), std::string::npos);
  EXPECT_EQ(v1.find("<volume>"), std::string::npos);
  EXPECT_NE(v2.find("\"-//Recordare//DTD MusicXML 2.0 Partwise//EN\""), std::string::npos);
  EXPECT_NE(v2.find("\r\n<score-partwise version=\"2.0\">\r\n"), std::string::npos);
  EXPECT_NE(v2.find("<line-width type=\"stem\">"), std::string::npos);
  EXPECT_NE(v2.find("<volume>50</volume>"), std::string::npos);
  EXPECT_NE(v2.find("<midi-channel>3</midi-channel>"), std::string::npos);
  EXPECT_NE(v2.find("<midi-program>41</midi-program>"), std::string::npos);
}

TEST(MusicXMLFrame, TextsAreEscapedIntoTheirElements) {
  ScoreDocument score;
  OneBarParts(score, 1);
  // Covers the four characters &, ", < and > in one title. The other two names check the change
  // from UTF-16 to UTF-8, for example U+00EF to the bytes C3 AF.
  SetName(&score.document()->titleText.chars, u"Tom & \"Jerry\" <1>");
  SetName(&score.document()->composerText.chars, u"Ana\u00EFs");
  SetName(&score.part(0)->name.nameText, u"Fl\u00FBte");
  const std::string text = score.Write(true);
  EXPECT_NE(text.find("<work-title>Tom &amp; &quot;Jerry&quot; &lt;1&gt;</work-title>"), std::string::npos);
  EXPECT_NE(text.find("<creator type=\"composer\">Ana\xC3\xAFs</creator>"), std::string::npos);
  // No poet was set, so its creator element must be absent rather than empty.
  EXPECT_EQ(text.find("type=\"poet\""), std::string::npos);
  EXPECT_NE(text.find(">Fl\xC3\xBBte</part-name>"), std::string::npos);
}

// One row per document of three parts. The range from first to last is inclusive and counts from
// zero, and starts is also the number of stops expected, since groups must be balanced.
struct GroupCase {
  const char* name;
  int32_t kind;
  int32_t first, last;
  int16_t staves;       // of every part
  int hiddenMask;       // bit n hides part n
  int starts;           // part-group starts written
};

// Hidden parts are taken out before a group is judged: mask 0b011 leaves one part of three, so
// nothing is written, while 0b010 leaves two and the line group stays. The brace rows expect no
// part-group element at all. The test counts starts and stops; it does not check beside which part
// they stand.
TEST(MusicXMLFrame, PartGroupsOpenOnTheirFirstVisiblePartAndCloseOnTheLast) {
  const GroupCase cases[] = {
      {"bracket over two parts", PART_GROUP_BRACKET, 0, 1, 1, 0, 1},
      {"all hidden but one", PART_GROUP_BRACKET, 0, 2, 1, 0b011, 0},
      {"brace around one two-staff part", PART_GROUP_BRACE, 0, 0, 2, 0, 0},
      {"brace over two two-staff parts", PART_GROUP_BRACE, 0, 1, 2, 0, 0},
      {"line over three, middle hidden", PART_GROUP_LINE, 0, 2, 1, 0b010, 1},
      // A damaged range reaching far beyond the table counts as the table.
      {"range beyond the table", PART_GROUP_BRACKET, INT32_MIN, INT32_MAX, 1, 0, 1},
  };
  for (const GroupCase& c : cases) {
    ScoreDocument score;
    for (int i = 0; i < 3; ++i) {
      const long p = score.AddPart(c.staves);
      score.Add(score.AddBar(p), {Note(0, kWhole, 0)});
      score.part(p)->hidden = (c.hiddenMask >> i) & 1;
    }
    RecPartGroup group;
    // Zeroes the fields that the lines below do not set, so the record has no random contents.
    std::memset(&group, 0, sizeof group);
    group.kind = c.kind;
    group.firstStaff = c.first;
    group.lastStaff = c.last;
    group.barlineMode = 1;
    ASSERT_TRUE(AppendRecord(&score.document()->partGroups, &group, sizeof group));
    const std::string text = score.Write(true);
    EXPECT_EQ(Occurrences(text, "<part-group type=\"start\" number=\"1\">"), c.starts) << c.name;
    EXPECT_EQ(Occurrences(text, "<part-group type=\"stop\" number=\"1\"/>"), c.starts) << c.name;
    if (c.starts) { EXPECT_NE(text.find("<group-barline>yes</group-barline>"), std::string::npos) << c.name; }
  }
}

// Writing must leave the document as it found it. If the writer corrected beams, rests or gaps in
// place, or kept state from one call to the next, the second text would differ from the first.
TEST(MusicXMLFrame, WritingTwiceGivesTheSameText) {
  ScoreDocument score;
  const long p = score.AddPart();
  RecBar* bar = score.AddBar(p, 3 * kQuarter);
  // A beam with no beginning: id 5 is set on this note alone, so the writer has to cope with it
  // each time without changing the record.
  RecSymbol unbegun = Note(0, kQuarter / 2, 0, 0, 1);
  unbegun.beamUniqueId = 5;
  unbegun.beamState = 3;
  // The whole rest is longer than this bar of three quarters, and the first note ends half a
  // quarter before the next begins.
  score.Add(bar, {Clef(kClefG), Time(3, 4), Rest(0, kWhole), unbegun, Note(kQuarter, 2 * kQuarter, -1, 0, 1)});
  const std::string first = score.Write(true);
  EXPECT_EQ(score.Write(true), first);
}

TEST(MusicXMLFrame, ExtensionInstructionsFollowThePreference) {
  ScoreDocument score;
  const long p = score.AddPart();
  score.AddInstrument(p, 4012, 2);
  // Staff positions grow downwards, so the lowest pitch has the larger number. From 2 to -3 is
  // five steps up: C, D, E, F, G, A. The clef in the bar below is needed to turn positions into
  // pitches.
  score.part(p)->ambitus[0] = 2;   // C4 under a G clef
  score.part(p)->ambitus[1] = -3;  // A4
  score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
  EXPECT_EQ(score.Write(false).find("<?Talvex"), std::string::npos);

  // The same document is written again with just this preference changed, so the instructions that
  // now appear are due to it.
  score.document()->captureSettings.exports.musicXml.allowExtensions = 1;
  const std::string v1 = score.Write(false);
  const std::string v2 = score.Write(true);
  EXPECT_NE(v1.find("<?Talvex\r\n\t\t\t\t<midi-volume>64</midi-volume>\r\n\t\t\t\t?>"), std::string::npos);
  EXPECT_NE(v1.find("<midi-panning>0</midi-panning>"), std::string::npos);
  EXPECT_NE(v1.find("<iddigit>4012</iddigit>"), std::string::npos);
  // Version 2.0 has its own volume element, so the instruction carrying the volume is left to
  // version 1.1.
  EXPECT_EQ(v2.find("<midi-volume>"), std::string::npos);
  // Narrowed to the ambitus because notes write step and octave elements too, and a match there
  // would hide a missing one here.
  const std::string ambitus = Between(v1, "<ambitus>", "</ambitus>");
  EXPECT_NE(ambitus.find("<lowpitch>\r\n\t\t\t\t<step>C</step>\r\n\t\t\t\t<octave>4</octave>"), std::string::npos)
      << ambitus;
  EXPECT_NE(ambitus.find("<highpitch>\r\n\t\t\t\t<step>A</step>\r\n\t\t\t\t<octave>4</octave>"), std::string::npos)
      << ambitus;
}

// The skeleton counts measures from 0. The three bars become four measures: 0 is the first bar, 1
// and 2 are the rest of two bars, and 3 is the last. The rest's end style belongs to its final
// measure, so 2 has the barline and 1 has none.
TEST(MusicXMLFrame, TheSkeletonHoldsOnePartOfBarlines) {
  ScoreDocument score;
  for (int i = 0; i < 2; ++i) {
    const long p = score.AddPart();
    score.Add(score.AddBar(p), {Clef(kClefG), Note(0, kWhole, 0)});
    RecBar* rest = score.AddBar(p);
    rest->multiRestCount = 2;
    rest->endStyle = 6;
    score.Add(score.AddBar(p), {Note(0, kWhole, 0)});
  }
  // Set on the second part, which the skeleton does not write. Its double bar must still appear in
  // measure 0 of the single part, so barlines are gathered across parts.
  score.bar(1, 0)->endStyle = 2;
  Handle output = NewHandleBudget(0);
  // With a null path the text goes to the handle. Compared with the calls to Write, the fifth
  // argument chooses version 2.0 and the eighth turns layout on; the last one asks for the
  // skeleton.
  ASSERT_EQ(SaveMusicXML(score.document(), nullptr, "Korvalin Pro", output, true, false, nullptr, true, true), 1);
  const std::string text(*output, size_t(GetHandleSize(output)));
  DisposeHandleBudget(output);
  EXPECT_EQ(text.find("<identification>"), std::string::npos);
  EXPECT_EQ(Occurrences(text, "<score-part "), 1);
  EXPECT_EQ(Occurrences(text, "<part id="), 1);
  EXPECT_EQ(text.find("<note>"), std::string::npos);
  EXPECT_NE(Between(text, "<measure number=\"0\">", "</measure>").find("light-light"), std::string::npos);
  EXPECT_EQ(Between(text, "<measure number=\"1\">", "</measure>").find("<barline"), std::string::npos);
  EXPECT_NE(Between(text, "<measure number=\"2\">", "</measure>").find("light-heavy"), std::string::npos);
  EXPECT_NE(text.find("<measure number=\"3\">"), std::string::npos);
  EXPECT_EQ(text.find("<measure number=\"4\">"), std::string::npos);
}

// Tests that touch the disk or the installed export functions. These functions are global, so the
// fixture saves them before InstallMusicXMLExport and puts them back afterwards; otherwise later
// tests in the same process would run with them.
class MusicXMLFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("korvalin-musicxml-files-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    savedServices_ = gCaptureFolders;
    DiagnosticHooks::OnError() = RecordError;
    gErrors.clear();
    savedWriter_ = gResultWriters[kExportMusicXML];
    savedResult_ = gWriteResultMusicXML;
    savedSource_ = gWriteMeasureListSource;
    InstallMusicXMLExport();
  }
  void TearDown() override {
    gCaptureFolders = savedServices_;
    gResultWriters[kExportMusicXML] = savedWriter_;
    gWriteResultMusicXML = savedResult_;
    gWriteMeasureListSource = savedSource_;
    fs::remove_all(folder_);
  }
  // Binary mode keeps the \r\n line ends, which the comparisons with Write depend on. A file that
  // cannot be opened reads as an empty string.
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path folder_;
  DiagnosticHooks diagnostics_;
  CaptureFolders savedServices_;
  ResultWriter savedWriter_ = nullptr;
  int16_t (*savedResult_)(PDFDocument*, Handle) = nullptr;
  int16_t (*savedSource_)(PDFDocument*, Handle) = nullptr;
};

TEST_F(MusicXMLFiles, AFileHoldsTheSameTextAsAHandle) {
  ScoreDocument score;
  OneBarParts(score, 2);
  const fs::path path = folder_ / "score.xml";
  EXPECT_EQ(SaveMusicXML(score.document(), path.c_str(), "Korvalin Pro", nullptr, true, false, nullptr, true, false),
            1);
  EXPECT_EQ(Read(path), score.Write(true, true));
  EXPECT_EQ(gErrors, "");
}

TEST_F(MusicXMLFiles, AnUnwritablePathGivesZeroAndSaysSo) {
  ScoreDocument score;
  OneBarParts(score, 1);
  // The folder "missing" is never created, so opening the file has to fail.
  const fs::path path = folder_ / "missing" / "score.xml";
  EXPECT_EQ(SaveMusicXML(score.document(), path.c_str(), "Korvalin Pro", nullptr, false, false, nullptr, false,
                         false),
            0);
  // The part before the first colon is the module name that RecordError puts in front; the message
  // itself ends with a line break.
  EXPECT_EQ(gErrors, "pdfsavemusicxml: Erreur SaveMusicXML can't open " + path.string() + "\n");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(MusicXMLFiles, AFailedWriteKeepsThePreviousFile) {
  ScoreDocument score;
  OneBarParts(score, 1);
  const fs::path path = folder_ / "score.xml";
  // The temporary stream closes at the end of this statement, so the old contents are on disk
  // before the folder becomes read-only.
  std::ofstream(path) << "previous";
  // The file is written beside its name first: a read-only folder stops
  // that before anything is lost (for everyone but root).
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = geteuid() == 0;
  const uint8_t result =
      SaveMusicXML(score.document(), path.c_str(), "Korvalin Pro", nullptr, false, false, nullptr, false, false);
  // Permissions return before the skip and the checks, since both can end the test and TearDown
  // must be able to delete the folder.
  fs::permissions(folder_, fs::perms::owner_all);
  if (root) GTEST_SKIP() << "root writes into read-only folders";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(path), "previous");
}

TEST_F(MusicXMLFiles, TheExportKindWritesTheFileOrSaysWhyNot) {
  ScoreDocument score;
  // Shared by both exports below, so the empty message after the second one shows that success
  // clears the earlier reason.
  char message[kExportMessageCapacity];
  const std::string destination = folder_.string() + "/";
  EXPECT_EQ(ExportBatchResult(score.document(), destination.c_str(), "empty.xml", kExportMusicXML, message), 0);
  EXPECT_STREQ(message, "no music was recognised");
  EXPECT_FALSE(fs::exists(folder_ / "empty.xml"));

  OneBarParts(score, 1);
  EXPECT_EQ(ExportBatchResult(score.document(), destination.c_str(), "score.xml", kExportMusicXML, message), 1);
  EXPECT_STREQ(message, "");
  // The preferences' defaults: version 1.1 with the layout.
  EXPECT_EQ(Read(folder_ / "score.xml"), score.Write(false, true));
}

// What the application hands down with the document reaches the file: the
// version, the layout switch and the program's version text.
TEST_F(MusicXMLFiles, TheExportKindFollowsTheDocumentsExportSettings) {
  // The version text follows " v" directly: an empty one leaves "v,", and "a<b" shows that it is
  // escaped like other text.
  const struct {
    const char* title;
    bool version2;
    bool noLayout;
    const char* versionText;
    const char* software;
  } cases[] = {
      {"Defaults", false, false, "", "<software>Korvalin Pro v, the Korvalin developers</software>"},
      {"Version2", true, false, "3.1 Build 5",
       "<software>Korvalin Pro v3.1 Build 5, the Korvalin developers</software>"},
      {"NoLayout", true, true, "a<b", "<software>Korvalin Pro va&lt;b, the Korvalin developers</software>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ScoreDocument score;
    OneBarParts(score, 1);
    ExportSettings& exports = score.document()->captureSettings.exports;
    exports.musicXml.useVersion2 = c.version2;
    exports.musicXml.noLayoutExport = c.noLayout;
    std::snprintf(exports.versionText, sizeof exports.versionText, "%s", c.versionText);
    char message[kExportMessageCapacity];
    const std::string destination = folder_.string() + "/";
    ASSERT_EQ(ExportBatchResult(score.document(), destination.c_str(), "score.xml", kExportMusicXML, message), 1);
    const std::string text = Read(folder_ / "score.xml");
    // noLayoutExport is a negative switch while Write takes a positive one, hence the inversion.
    EXPECT_EQ(text, score.Write(c.version2, !c.noLayout));
    EXPECT_NE(text.find(c.software), std::string::npos) << Between(text, "<encoding>", "</encoding>");
  }
}

TEST_F(MusicXMLFiles, TheRecognisedResultGoesIntoTheDocumentAndDropsThePlayedMeasureSource) {
  ScoreDocument score;
  OneBarParts(score, 1);
  PDFDocument* document = score.document();
  // Ten bytes stand in for a source built earlier; their contents do not matter, as the test
  // checks that the handle is gone and the field is null.
  document->measureListSource = NewHandleBudget(10);
  EXPECT_EQ(BuildResultMusicXML(document), 1);
  ASSERT_NE(document->musicXml, nullptr);
  // The export settings are untouched, so the stored result is version 1.1 with layout, the same
  // defaults as the exported file.
  EXPECT_EQ(std::string(*document->musicXml, size_t(GetHandleSize(document->musicXml))), score.Write(false, true));
  EXPECT_EQ(document->measureListSource, nullptr);
}

// The expected text is built by a direct call for a version 1.1 skeleton without layout, then
// compared byte for byte with the stored source. The skeleton handle belongs to the test, while
// the source stays with the document.
TEST_F(MusicXMLFiles, ThePlayedMeasureSourceIsTheSkeletonOfTheResult) {
  ScoreDocument score;
  OneBarParts(score, 2);
  PDFDocument* document = score.document();
  ASSERT_EQ(EnsureMeasureListSource(document), 1);
  ASSERT_NE(document->measureListSource, nullptr);
  Handle skeleton = NewHandleBudget(0);
  ASSERT_EQ(SaveMusicXML(document, nullptr, "Korvalin Pro", skeleton, false, false, nullptr, false, true), 1);
  const std::string expected(*skeleton, size_t(GetHandleSize(skeleton)));
  DisposeHandleBudget(skeleton);
  EXPECT_EQ(std::string(*document->measureListSource, size_t(GetHandleSize(document->measureListSource))), expected);
  EXPECT_EQ(expected.find("<print"), std::string::npos);
}

}  // namespace musicxml_document_frame_test
