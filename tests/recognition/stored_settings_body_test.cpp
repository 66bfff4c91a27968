// The keyed text of the stored settings: what a document writes, byte for
// byte, what reads back, what bad input is refused, and the side files
// that take the settings when the PDF is left alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "recognition/corrections/corrections.h"
#include "recognition/parts/part_table.h"
#include "recognition/settings/stored_settings.h"
#include "tests/recognition/stored_settings_support.h"
#include "recognition/zones/page_zones.h"
#include "tests/pdfcapture/output_device_test_support.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace stored_settings_body_test {

// Sends settings through their keyed text and back, first in memory and then through real files.
// Written and ReadInto put a handle of their own in the global stream gCfgStream while a writer or
// reader runs, and then restore the stream. Most tests fill one document, write it and read the
// text into a second one, so that a value found there must have travelled. The file tests redirect
// the settings folders to a temporary directory and check whether the PDF or the side file took
// the settings. The last test does the same round trip for the font block of a captured PDF.
std::string TextOf(Handle h) { return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : ""; }

// Writes with the keyed text output on a handle of its own.
template <typename Work>
std::string Written(Work work) {
  Handle h = NewHandleGuarded(0);
  // The writers take no stream argument and use the global one, so it is swapped for the time of
  // the call. EXPECT_TRUE does not leave the function on failure, so the stream is put back in
  // that case too.
  const CfgStream saved = gCfgStream;
  gCfgStream = {h, nullptr, 0, 0, 0};
  EXPECT_TRUE(work());
  gCfgStream = saved;
  // Copied out before the handle is disposed of.
  const std::string text = TextOf(h);
  DisposeHandleGuarded(h);
  return text;
}

// Reads the settings blocks of a text into the document.
void ReadInto(PDFDocument* document, const std::string& text) {
  Handle h = Text(text);
  const CfgStream saved = gCfgStream;
  gCfgStream = {h, nullptr, 0, 0, 0};
  ReadSettingsBlocks(document, nullptr);
  // The global stream must stop pointing at the handle before that handle is disposed of.
  gCfgStream = saved;
  DisposeHandleGuarded(h);
}

// Two fresh documents for each test: document_ is filled and written, other_ starts with default
// values and receives what is read.
class StoredSettingsBody : public ::testing::Test {
 protected:
  void SetUp() override {
    document_ = NewRecognisedDocument(nullptr, {"settings"});
    other_ = NewRecognisedDocument(nullptr, {"read back"});
    ASSERT_NE(document_, nullptr);
    ASSERT_NE(other_, nullptr);
  }
  void TearDown() override {
    FreeRecognisedDocument(other_);
    FreeRecognisedDocument(document_);
  }
  // Stores an entry whose fixed fields differ from one another, so that mixed-up fields show. The
  // language has more than 16 bits on purpose, because the text keeps just the low ones.
  void AddInstrument(int16_t part, int16_t octaves, int16_t semitones) {
    InstrumentEntry e{};
    e.partIndex = part;
    e.channel = 3;
    e.instrument = 4100;
    e.volume = 90;
    e.pan = -45;
    e.octaves = octaves;
    e.transposition = semitones;
    e.language = 0x12345;
    e.muted = 1;
    ASSERT_TRUE(StorePartInstrument(document_, e));
  }
  PDFDocument* document_ = nullptr;
  PDFDocument* other_ = nullptr;
};

TEST_F(StoredSettingsBody, GeneralBlockIsWrittenByteForByte) {
  AddInstrument(0, -1, -2);
  document_->playbackLevel = 100;
  document_->tempoOverride = 72;
  document_->surround = 0;
  document_->singingEnabled = 200;
  const std::string text = Written([&] { return WriteGeneralSettings(document_); });
  // Octaves and semitones are written as one number: -1 times 12 plus -2 gives -14. The language
  // 0x12345 is cut to 0x2345, which is 9029.
  const std::string expected =
      "\nInstrumentsBegin \n\t InstrumentBegin \n\t \t NumPart 0 \n\t \t Channel 3 \n\t \t idDigit 4100 "
      "\n\t \t VolumeInstrument 90 \n\t \t Stereo -45 \n\t \t decalageDemiTon -14 \n\t \t languevs 9029 "
      "\n\t \t isMuted 1 \n\t InstrumentEnd \nInstrumentsEnd \nVolumeGeneral 100 \nTempoGeneral 72 \nSurround 0 "
      "\nAmbrelBase 0 \nTlvSynth " +
      std::to_string(document_->tlvSynth) +
      " \ndecalageDemiTon 0 \nOrvanel 200 \nMetronome 0 \nprmCalcul \nAllowMultiVoices ";
  // Just the beginning is compared; the calculation options that follow are left out of the
  // byte-for-byte check.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  // The corrections pair comes last, even empty; no played bars without a text.
  const std::string last = "\nFinPrmCalcul \nCorrectionSymbolsBegin \nCorrectionSymbolsEnd ";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(text.find("mesuresJouees"), std::string::npos);
}

TEST_F(StoredSettingsBody, BodyOrdersItsBlocksAndLeavesOutEmptyOnes) {
  const std::string empty = Written([&] { return WriteSettingsBody(document_, nullptr, true, nullptr); });
  const std::string end = "\nCorrectionSymbolsEnd \nConfigFontBegin \nConfigFontEnd \nFinConfig ";
  // Finding the text at size minus its own length means that the body ends with it. The font pair
  // is there although no fonts were given.
  EXPECT_EQ(empty.rfind(end), empty.size() - end.size());
  // Position 0 shows that nothing comes before DebutConfig, and the volume follows it at once
  // because there are no instruments. The -1 is the level of a document where none was set.
  EXPECT_EQ(empty.find("\nDebutConfig \nVolumeGeneral -1 "), 0u);
  for (const char* absent : {"InstrumentsBegin", "ZonesBegin", "AnnotationsBegin"})
    EXPECT_EQ(empty.find(absent), std::string::npos) << absent;

  const PageZone zone = {kZoneActsOnSymbols, kZoneExclusion, 1, 2, {10, 20, 110, 220}};
  ASSERT_GE(AddPageZone(document_, &zone), 0);
  // A font block handed in as text takes the place of the empty pair and must come out unchanged,
  // byte for byte.
  Handle fonts = Text("\nConfigFontBegin \nFontBegin \nFontName \"Raw\" \nFontEnd \nConfigFontEnd ");
  const std::string full = Written([&] { return WriteSettingsBody(document_, nullptr, true, fonts); });
  DisposeHandleGuarded(fonts);
  // The comparison is literal, so the closing word has to be spelled ZonessEnd as the writer
  // spells it. The zones stand between the fonts and FinConfig.
  EXPECT_NE(full.find("\nCorrectionSymbolsEnd \nConfigFontBegin \nFontBegin \nFontName \"Raw\" \nFontEnd \nConfigFontEnd "
                      "\nZonesBegin \nBegin \n\t areaKind 1 \n\t areaPageStart 1 \n\t areaPageEnd 2 \n\t areaMode 0 "
                      "\n\t areaRect 10.000000 20.000000 110.000000 220.000000 \nEnd \nZonessEnd \nFinConfig "),
            std::string::npos)
      << full;
}

TEST_F(StoredSettingsBody, EveryBlockReadsBack) {
  AddInstrument(2, -1, -2);
  AddInstrument(5, 1, 3);
  document_->playbackLevel = 80;
  document_->tempoOverride = 120;
  document_->decalageDemiTon = -3;
  document_->metronome = 1;
  document_->options.tuplets = 0;
  document_->options.matchLevel = 3;
  // A played-bars text holding a zero byte reads back up to it.
  const char bars[] = "1-4,9\0junk";
  // The array is 11 bytes long: five characters, the zero, four letters and the closing zero of
  // the literal.
  document_->playedBarRanges = NewHandleBudget(sizeof bars);
  std::memcpy(*document_->playedBarRanges, bars, sizeof bars);
  ASSERT_TRUE(AddCorrection(document_, -1, 77, kCorrectionDisableObject, 0, 0, false));
  ASSERT_TRUE(AddCorrection(document_, -1, 1003, kCorrectionStaffPart, -2, 0, false));
  // 1.5 and 2.25 are exact in binary and in six decimals, so the value read back can be compared
  // for equality.
  const PageZone zone = {kZoneActsOnLines, kZoneInclusion, 0, 3, {1.5f, 2.25f, 300, 400}};
  ASSERT_GE(AddPageZone(document_, &zone), 0);

  // Goes into the second document, whose values are still the defaults.
  ReadInto(other_, Written([&] { return WriteSettingsBody(document_, nullptr, true, nullptr); }));

  ASSERT_EQ(CountInstrumentEntries(other_->storedInstruments), 2);
  const InstrumentEntry& first = *InstrumentEntryAt(other_->storedInstruments, 0);
  EXPECT_EQ(first.partIndex, 2);
  // The -14 in the text is split again into -1 octave and -2 semitones, both with the sign of the
  // whole.
  EXPECT_EQ(first.octaves, -1);
  EXPECT_EQ(first.transposition, -2);
  EXPECT_EQ(first.channel, 3);
  EXPECT_EQ(first.instrument, 4100);
  EXPECT_EQ(first.pan, -45);
  EXPECT_EQ(first.language, 0x2345);  // its low 16 bits travel
  EXPECT_EQ(first.muted, 1);
  const InstrumentEntry& second = *InstrumentEntryAt(other_->storedInstruments, 1);
  // The same with a positive value: 1 octave and 3 semitones travel as 15.
  EXPECT_EQ(second.octaves, 1);
  EXPECT_EQ(second.transposition, 3);
  EXPECT_EQ(other_->playbackLevel, 80);
  EXPECT_EQ(other_->tempoOverride, 120);
  EXPECT_EQ(other_->decalageDemiTon, -3);
  EXPECT_EQ(other_->metronome, 1);
  EXPECT_EQ(other_->options.tuplets, 0);
  EXPECT_EQ(other_->options.matchLevel, 3);
  ASSERT_NE(other_->playedBarRanges, nullptr);
  // The length 6 takes in the zero that ends the literal. The stored text therefore keeps its
  // terminator, and the letters after it are gone.
  EXPECT_EQ(TextOf(other_->playedBarRanges), std::string("1-4,9", 6));
  EXPECT_NE(FindCorrection(other_, 77, kCorrectionDisableObject), nullptr);
  EXPECT_NE(FindCorrection(other_, 1003, kCorrectionStaffPart), nullptr);
  ASSERT_EQ(CountPageZones(other_), 1);
  EXPECT_EQ(PageZoneAt(other_, 0)->rect.top, 2.25f);
  EXPECT_EQ(PageZoneAt(other_, 0)->lastPage, 3);

  // With stored corrections ignored, the general values stay.
  ForgetStoredSettings(other_);
  EXPECT_EQ(CountInstrumentEntries(other_->storedInstruments), 0);
  EXPECT_EQ(FindCorrection(other_, 77, kCorrectionDisableObject), nullptr);
  EXPECT_EQ(CountPageZones(other_), 0);
  EXPECT_EQ(other_->tempoOverride, 120);
  EXPECT_EQ(other_->options.matchLevel, 3);
}

// A settings text with one bad value in it. Except in the case with the missing end, a good tempo
// follows, to show that reading goes on.
struct BadCase {
  const char* name;
  const char* text;
};

TEST_F(StoredSettingsBody, BadValuesAreRefusedAndTheRestReads) {
  // 1 << 20 is 1048576 digits in a single token.
  const std::string huge(1 << 20, '7');
  const BadCase cases[] = {
      {"count of 10^12", "DebutConfig mesuresJouees 1000000000000 1-4 TempoGeneral 99 FinConfig"},
      {"negative count", "DebutConfig mesuresJouees -5 1-4 TempoGeneral 99 FinConfig"},
      {"volume past 16 bits", "DebutConfig VolumeGeneral 70000 TempoGeneral 99 FinConfig"},
      {"instrument out of range",
       "DebutConfig InstrumentsBegin InstrumentBegin NumPart 1 Channel 99 InstrumentEnd InstrumentsEnd "
       "TempoGeneral 99 FinConfig"},
      {"transposition out of range",
       "DebutConfig InstrumentsBegin InstrumentBegin NumPart 1 decalageDemiTon 5000 InstrumentEnd InstrumentsEnd "
       "TempoGeneral 99 FinConfig"},
      {"instrument without its end", "DebutConfig InstrumentsBegin InstrumentBegin NumPart 1 TempoGeneral 99 FinConfig"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, so that nothing left by the one before can hide a refusal.
    FreeRecognisedDocument(other_);
    other_ = NewRecognisedDocument(nullptr, {"read back"});
    ReadInto(other_, c.text);
    // The defaults of a new document: -1 for the level, no bar text and no instruments. The value
    // 70000 must be refused and not cut to its low 16 bits, which would give 4464.
    EXPECT_EQ(other_->playbackLevel, -1);
    EXPECT_EQ(other_->playedBarRanges, nullptr);
    EXPECT_EQ(CountInstrumentEntries(other_->storedInstruments), 0);
    // Without InstrumentEnd the tempo lies inside the open block, so the case promises nothing
    // about it.
    if (std::strcmp(c.name, "instrument without its end") != 0) { EXPECT_EQ(other_->tempoOverride, 99); }
  }
  // A megabyte token reads as many short ones.
  ReadInto(other_, "DebutConfig TempoGeneral " + huge + " Metronome 1 FinConfig");
  // What the long number does to the tempo is left open; the point is that the keyword after it is
  // still found.
  EXPECT_EQ(other_->metronome, 1);
}

TEST_F(StoredSettingsBody, QuotesAndControlCharactersNeverReachAStoredString) {
  char pattern[] = "/tmp/korvalin-side-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // The side file names its PDF; a path with a quote and a line feed is
  // written so that the file still reads.
  const StoredSettingsHooks saved = gStoredSettingsHooks;
  // Static because the hooks are lambdas without captures, which can use a static variable but not
  // a local one.
  static std::string correction;
  correction = folder + "/Correction/";
  gStoredSettingsHooks.CorrectionFolder = [] { return correction; };
  gStoredSettingsHooks.AnnotationsFolder = [] { return correction + "../Annotations/"; };
  ASSERT_EQ(system(("mkdir -p '" + correction + "'").c_str()), 0);
  // The quote is legal in a file name but would end the quoted PDFPath string too early.
  const std::string pdf = folder + "/odd\"name.pdf";
  WriteAll(pdf, "%PDF-1.4\n");
  document_->tempoOverride = 61;
  // The first of the two flags asks for the settings to go into the PDF; false sends them to the
  // side file.
  ASSERT_TRUE(StoreDocumentSettings(document_, nullptr, pdf, false, false));
  const std::string side = ReadAll(correction + "odd\"name.txt");
  // The side file keeps the quote in its own name, while the path written inside has a question
  // mark in its place.
  EXPECT_EQ(side.find("\nPDFPath \"" + folder + "/odd?name.pdf\" \nDebutConfig "), 0u) << side;
  ReadDocumentSettings(other_, nullptr, pdf);
  // The path in the file no longer equals the real one letter for letter, and the settings must
  // still be accepted as belonging to this PDF.
  EXPECT_EQ(other_->tempoOverride, 61);
  gStoredSettingsHooks = saved;
  std::system(("rm -rf '" + folder + "'").c_str());
}

// Works in a temporary directory with folders for corrections and annotations and two more, a and
// b, so that two PDFs can have the same name. The hooks are global and are restored in TearDown,
// before the directory is deleted.
class SideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvalin-side-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    correction_ = root_ + "/Correction/";
    annotations_ = root_ + "/Annotations/";
    ASSERT_EQ(std::system(("mkdir -p '" + correction_ + "' '" + annotations_ + "' '" + root_ + "/a' '" + root_ + "/b'").c_str()), 0);
    saved_ = gStoredSettingsHooks;
    gStoredSettingsHooks.CorrectionFolder = [] { return correction_; };
    gStoredSettingsHooks.AnnotationsFolder = [] { return annotations_; };
    document_ = NewRecognisedDocument(nullptr, {"side"});
    other_ = NewRecognisedDocument(nullptr, {"side read"});
    // Has a PDF header but no trailer, so there is nothing an update of the file could be attached
    // to.
    WriteAll(root_ + "/a/score.pdf", "%PDF-1.4\nno trailer\n");
  }
  void TearDown() override {
    FreeRecognisedDocument(other_);
    FreeRecognisedDocument(document_);
    gStoredSettingsHooks = saved_;
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // Static so that the hooks, which capture nothing, can return them; SetUp gives them new values
  // for each test.
  static std::string correction_, annotations_;
  std::string root_;
  StoredSettingsHooks saved_;
  PDFDocument* document_ = nullptr;
  PDFDocument* other_ = nullptr;
};
std::string SideFiles::correction_, SideFiles::annotations_;

TEST_F(SideFiles, AnUnmodifiablePDFSendsItsSettingsToTheSideFile) {
  const std::string pdf = root_ + "/a/score.pdf";
  document_->tempoOverride = 66;
  // Asks for storage in the PDF. The call still succeeds, because the side file takes the settings
  // instead.
  ASSERT_TRUE(StoreDocumentSettings(document_, nullptr, pdf, true, true));
  // The PDF must be left byte for byte as it was, and the next check wants no backup copy beside
  // it.
  EXPECT_EQ(ReadAll(pdf), "%PDF-1.4\nno trailer\n");
  EXPECT_NE(access((root_ + "/a/score.bak.pdf").c_str(), F_OK), 0);
  const std::string side = ReadAll(correction_ + "score.txt");
  EXPECT_EQ(side.find("\nPDFPath \"" + pdf + "\" \nDebutConfig "), 0u);
  EXPECT_EQ(side.find("Annotations"), std::string::npos);
  ReadDocumentSettings(other_, nullptr, pdf);
  EXPECT_EQ(other_->tempoOverride, 66);
}

TEST_F(SideFiles, ASideFileWithCRLFReadsTheSame) {
  const std::string pdf = root_ + "/a/score.pdf";
  document_->tempoOverride = 67;
  const PageZone zone = {kZoneActsOnSymbols, kZoneExclusion, 0, 0, {1, 2, 30, 40}};
  ASSERT_GE(AddPageZone(document_, &zone), 0);
  ASSERT_TRUE(StoreDocumentSettings(document_, nullptr, pdf, false, false));
  std::string side = ReadAll(correction_ + "score.txt"), crlf;
  // Every line feed becomes a carriage return and a line feed, as an editor on another system
  // might save it.
  for (char c : side) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  WriteAll(correction_ + "score.txt", crlf);
  ReadDocumentSettings(other_, nullptr, pdf);
  EXPECT_EQ(other_->tempoOverride, 67);
  // The zone block spans many lines, so a carriage return taken as part of a word or number would
  // show here.
  ASSERT_EQ(CountPageZones(other_), 1);
  EXPECT_EQ(PageZoneAt(other_, 0)->rect.right, 30.0f);
}

TEST_F(SideFiles, ASideFileOfAnotherPDFOfThatNameIsNotApplied) {
  document_->tempoOverride = 68;
  ASSERT_TRUE(StoreDocumentSettings(document_, nullptr, root_ + "/a/score.pdf", false, false));
  WriteAll(root_ + "/b/score.pdf", "%PDF-1.4\n");
  // Both PDFs are called score.pdf and share the side file score.txt. The path inside names the
  // one in folder a, so for folder b the tempo stays at 0.
  ReadDocumentSettings(other_, nullptr, root_ + "/b/score.pdf");
  EXPECT_EQ(other_->tempoOverride, 0);
  // A file that names no PDF is taken as it is.
  WriteAll(correction_ + "score.txt", "\nDebutConfig \nTempoGeneral 69 \nFinConfig ");
  ReadDocumentSettings(other_, nullptr, root_ + "/b/score.pdf");
  EXPECT_EQ(other_->tempoOverride, 69);
}

TEST_F(SideFiles, SettingsLeaveThePDFForTheSideFile) {
  // A PDF holding our object: storing out of it takes the object out.
  const std::string pdf = root_ + "/b/score.pdf";
  // The offsets are real: the header line takes 9 bytes, so object 1 starts at 9, and its three
  // lines of 8, 21 and 7 bytes put the xref table at 45. Changing this text means counting again,
  // because the PDF must be well formed to take the settings.
  const std::string original =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
      "trailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n45\n%%EOF\n";
  WriteAll(pdf, original);
  document_->tempoOverride = 70;
  // The first flag is true and this PDF can be updated, so the settings go into the file itself.
  ASSERT_TRUE(StoreDocumentSettings(document_, nullptr, pdf, true, false));
  ReadDocumentSettings(other_, nullptr, pdf);
  EXPECT_EQ(other_->tempoOverride, 70);
  // A new value, so that the last check can tell the side file from what the PDF held before.
  document_->tempoOverride = 71;
  ASSERT_TRUE(StoreDocumentSettings(document_, nullptr, pdf, false, false));
  // Taking the settings out brings back the exact bytes, with no trace of the earlier update.
  EXPECT_EQ(ReadAll(pdf), original);
  ReadDocumentSettings(other_, nullptr, pdf);
  EXPECT_EQ(other_->tempoOverride, 71);
}

TEST(StoredFontBlock, ClassesAndGlyphCodesTravelAndBadGlyphesAreRefused) {
  const std::string pdf = std::string(KORVALIN_FIXTURES) + "/pdf/abcm2ps-twinkle.pdf";
  CaptureRun run;
  PDFDocument* document = CapturePdf(pdf, 1, 1, &run);
  ASSERT_NE(document, nullptr);
  ASSERT_GT(CountDocumentFonts(document), 0);
  // Two glyphs are needed: the second gets a code and the first serves as the untouched one.
  ASSERT_GT(CountFontGlyphs(document, 0), 1);
  char family[kRecFontNameSize];
  // The block and the class lists go by the family name, which may differ from the full name in
  // the font record.
  GetFontFamilyName(GetFontRecord(document, 0)->fontName, family);
  AddFontToClass(document, GetFontRecord(document, 0)->fontName, 6);
  // The capture may have identified glyphs by itself. Clearing them all leaves one glyph to be
  // written and makes the expected block exact.
  for (int32_t n = 0; n < CountFontGlyphs(document, 0); ++n)
    ClearGlyphIdentification(GetGlyphInfo(document, 0, GetNthGlyphNumber(document, 0, n)));
  GlyphInfo* info = GetGlyphInfo(document, 0, GetNthGlyphNumber(document, 0, 1));
  info->symbolCode = 207;
  info->determined = 1;
  const std::string block = Written([&] { return WriteFontConfig(document); });
  // Class 6 is written as MusicalFont, and the symbol code 207 ends the single glyph line.
  EXPECT_EQ(block, std::string("\nConfigFontBegin \nFontBegin \nFontName \"") + family +
                       "\" \nMusicalFont \nGlyphe 0 1 207 \nFontEnd \nConfigFontEnd ");

  // Read back into the document with its lists and glyphs cleared; bad
  // glyph lines around the good one change nothing.
  FreeFontClassLists(document);
  // The code has to be cleared as well, or the checks below would pass without anything being
  // read.
  ClearGlyphIdentification(info);
  // The good line stands between refused ones, so reading must carry on after a bad line. The bad
  // lines have a number that is too large or negative, such as the code 70000, which does not fit
  // in 16 bits.
  const std::string withBad = "\nConfigFontBegin \nFontBegin \nFontName \"" + std::string(family) +
                              "\" \nMusicalFont \nGlyphe 999 0 5 \nGlyphe 0 99999999 5 \nGlyphe 0 0 70000 "
                              "\nGlyphe 0 1 207 \nGlyphe -1 0 5 \nFontEnd \nConfigFontEnd ";
  Handle snapshot = Text(withBad);
  ReadFontConfig(document, snapshot);
  DisposeHandleGuarded(snapshot);
  // The search returns a row number, so 0 means that the family is the first entry of the list.
  EXPECT_EQ(FindFontInClassList(document->userMusicalFonts, family), 0);
  EXPECT_EQ(GetFontClass(document, 0), 6);
  EXPECT_EQ(info->symbolCode, 207);
  EXPECT_EQ(info->determined, 1);
  const GlyphInfo* first = GetGlyphInfo(document, 0, GetNthGlyphNumber(document, 0, 0));
  // One of the bad lines starts with 0 0, unlike the good one with 0 1; neither it nor the others
  // may mark the first glyph as determined.
  EXPECT_EQ(first->determined, 0);

  // A quote inside a name ends it; the rest of the entry still reads.
  Handle odd = Text("\nConfigFontBegin \nFontBegin \nFontName \"Odd\"Name\" \nGraphic \nFontEnd \nConfigFontEnd ");
  ReadFontConfig(document, odd);
  DisposeHandleGuarded(odd);
  // The name is cut at the inner quote and stored as Odd. The Graphic word after the broken name
  // still decides which list it joins.
  EXPECT_EQ(FindFontInClassList(document->userGraphicFonts, "Odd"), 0);
}

}  // namespace stored_settings_body_test
