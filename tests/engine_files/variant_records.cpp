// Document variants and bar tables in native files: the bytes of each
// field, the round trip, files before variants existed, and sections that
// are cut short or claim more than they hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/bar_table_records.h"
#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/files/page_presentation_records.h"
#include "engine/files/part_group_records.h"
#include "engine/files/score_settings_file.h"
#include "engine/files/variant_records.h"
#include "engine/model/score_model.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/support/test_interface.h"
#include "tests/toolbox_graphics/fonts_test_support.h"
#include "toolbox/core/log.h"

namespace variant_records {

using std::string;

// Tests how document variants and bar tables are stored, by comparing the engine's output with
// strings put together from big-endian words and length-prefixed text, and by reading such strings
// back. AddPartsVariant builds a document with one variant, InitBaseVariant then gives the base
// its identifier, and Write and Read pass the section through the memory stream. The damage tests
// enlarge counts, cut the section short or change single bytes. File versions, default score
// settings and the stream are global state, which SetUp prepares and TearDown puts back.
constexpr int16_t kArial = 3;

// Kept in a function-local static because the lambda installed as ShowAlert captures nothing and
// needs a global way to reach it. It outlives the single test, so SetUp clears it.
std::vector<string>& Alerts() {
  static std::vector<string> texts;
  return texts;
}

// High byte first. The masks reduce a value to its low 16 bits, so -1 and 0xFFFF give the same two
// bytes, and the braced list keeps zero bytes that a C string would end at.
string U16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
string U32(int64_t v) { return U16(static_cast<int>((v >> 16) & 0xFFFF)) + U16(static_cast<int>(v & 0xFFFF)); }
string Zeros(size_t n) { return string(n, '\0'); }
// One length byte and no terminator, so the text can have at most 255 characters.
string Str(const string& s) { return static_cast<char>(s.size()) + s; }
// Arial, plain, 12 points, black.
string ArialSpec() { return U16(kArial) + Str("Arial") + U16(0) + U16(12) + Zeros(6); }

// A 3/4 bar as stored: width 1000, explicit signature, the signature record,
// a page break, extras 16 and 4, numbered 9.
string StoredBar() {
  string mask = U16(0x0007) + Zeros(14);
  // The pieces make 56 bytes: width at 0, explicit flag at 2, signature record from 3 to 46, break
  // flags at 47, extras at 48 and 50, two more bytes at 52 and the number at 54.
  // BarTablesInTheirBytes patches offsets 47 and 52, so it has to follow a change of layout here.
  return U16(1000) + "\x01" + U16(3) + string("\0\x04", 2) + U16(3) + U16(4) + string("\0\x03", 2) + mask +
         Zeros(18) + "\x04" + U16(16) + U16(4) + string("\0\0", 2) + U16(9);
}

// The same bar as StoredBar, in memory; the two have to be changed together. The start tick stays
// 0 because it is not part of the stored bytes.
MesureRecord Bar() {
  MesureRecord bar{};
  bar.widthPerMille = 1000;
  bar.timeSigExplicit = 1;
  bar.timeSignature.numerator = bar.timeSignature.shownNumerator = 3;
  bar.timeSignature.denominator = bar.timeSignature.shownDenominator = 4;
  bar.timeSignature.flagA = 1;
  bar.timeSignature.beatGroupMask[0] = 7;
  bar.pageBreak = 1;
  bar.leadingExtra = 16;
  bar.trailingExtra = 4;
  bar.explicitNumber = 9;
  return bar;
}

class VariantRecords : public FontTableTest {
 protected:
  MusicDocument document{};
  Partition score = nullptr;
  TestInterface savedHooks;
  ScoreSettingsBlock savedSettings{};

  void SetUp() override {
    FontTableTest::SetUp();
    FontEntry e = Entry("Arial", kArial);
    AddFontEntry(&e);
    Alerts().clear();
    savedHooks.ops.ShowAlert = [](const char* text) { Alerts().push_back(text); };
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    ClearStreamReadEnd();
    // Fonts this machine has, so that a round trip keeps them.
    savedSettings = gDefaultScoreSettings;
    for (FontSpec* font : {&gDefaultScoreSettings.fontA, &gDefaultScoreSettings.fontB, &gDefaultScoreSettings.fontC,
                           &gDefaultScoreSettings.fontD})
      font->font = kArial;
    score = NewPartition(&document);
    ASSERT_NE(score, nullptr);
  }
  void TearDown() override {
    memory_stream::End();
    FreeMusicDocument(&document);
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    gDefaultScoreSettings = savedSettings;
    FontTableTest::TearDown();
  }

  // One variant "Parts" (identifier 7) with one staff entry and two bars.
  void AddPartsVariant(MusicDocument* target) {
    DocumentVariant v{};
    v.identifier = 7;
    std::strcpy(v.name, "Parts");
    v.flags[0] = 1;
    v.flags[2] = 3;
    // Alternating 0 and 1 makes an ownership byte written in its neighbour's place visible.
    for (int i = 0; i < kOwnershipCount; ++i) v.owns[i] = i % 2;
    VariantStaffEntry entry{};
    entry.identifier = 42;
    entry.breakMarks = NewHandle(0);
    const BreakMark mark{'S', 4, 99};
    // PtrAndHand appends a bytewise copy. Handles inside the local records, such as this one and
    // staffEntries, therefore pass to the copy in the document and must not be disposed of here.
    PtrAndHand(&mark, entry.breakMarks, sizeof mark);
    std::strcpy(entry.display.name, "Alto");
    entry.display.nameFont = entry.display.abbreviationFont = FontSpec{kArial, 0, 12, {0, 0, 0}};
    entry.display.nameDisplay = 2;
    std::strcpy(entry.display.abbreviation, "A.");
    entry.display.abbreviationDisplay = 5;
    for (LyricLineSettings& s : entry.display.lyricSettings) {
      s.font = FontSpec{kArial, 0, 12, {0, 0, 0}};
      s.slotMode = 3;
      s.slotParam = 1;
      s.lineHeight = 14;
      s.below = 4;
    }
    entry.display.lyricSettings[0].shownOnce = 1;
    entry.display.lyricLines2 = 1;
    v.staffEntries = NewHandle(0);
    PtrAndHand(&entry, v.staffEntries, sizeof entry);
    MesureRecord bars[2] = {Bar(), Bar()};
    v.barTable = NewHandle(0);
    PtrAndHand(bars, v.barTable, sizeof bars);
    v.barCount = 2;
    v.importSettings = gDefaultScoreSettings;
    v.extraByte = 0;
    InitLayoutBlock(&v.layout, 0);
    // The fonts are set to the one that SetUp put into the table, so that reading back does not
    // replace them.
    v.layout.firstTexts.font1.font = v.layout.firstTexts.font2.font = v.layout.firstTexts.font3.font = kArial;
    v.layout.secondTexts.font1.font = v.layout.secondTexts.font2.font = v.layout.secondTexts.font3.font = kArial;
    v.layoutDefaults = gCurrentLayoutDefaults;
    PartGroupRecord group{};
    group.kind = kPartGroupBracket;
    group.lastStaff = 1;
    std::strcpy(group.name, "Strings");
    group.nameFont = group.abbreviationFont = FontSpec{kArial, 0, 12, {0, 0, 0}};
    v.partGroups = NewHandle(0);
    PtrAndHand(&group, v.partGroups, sizeof group);
    for (PageText& text : v.pageTexts) text.font = FontSpec{kArial, 0, 16, {0, 0, 0}};
    std::strcpy(v.pageTexts[0].text, "Title");
    target->variants = NewHandle(0);
    PtrAndHand(&v, target->variants, sizeof v);
    // The highest identifier in use is that of the staff entry. InitBaseVariant takes the next
    // one, 43, so it has to be called after this method.
    target->largestId = 42;
  }

  string Write() {
    memory_stream::BeginWriting();
    EXPECT_TRUE(WriteVariants(&document));
    string bytes = memory_stream::Written();
    memory_stream::End();
    return bytes;
  }

  // The read-end state is cleared on both sides because the tests call this in loops with damaged
  // bytes, and a read that ran past the end must not influence the next one.
  static bool Read(MusicDocument* target, const string& bytes) {
    memory_stream::BeginReading(bytes);
    ClearStreamReadEnd();
    bool read = ReadVariants(target);
    ClearStreamReadEnd();
    return read;
  }

  // The bytes one writer gives; the records have goldens of their own.
  template <typename Writer>
  static string BytesOf(Writer write) {
    return memory_stream::BytesOf(write);
  }
};

TEST_F(VariantRecords, TheSectionInItsBytes) {
  AddPartsVariant(&document);
  InitBaseVariant(&document);  // the base takes identifier 43
  const DocumentVariant* v = GetVariant(&document, 0);
  // The widths differ between similar fields: the name display and the lyric slot mode take four
  // bytes, the abbreviation display two. The two lyric lines differ only in their shown-once byte,
  // 1 and then 0; lyricLines2 and two zero bytes close the block.
  string displayBlock = Str("Alto") + ArialSpec() + U32(2) + Str("A.") + ArialSpec() + U16(5) + ArialSpec() +
                        U32(3) + U16(1) + U16(14) + U16(4) + "\x01" + ArialSpec() + U32(3) + U16(1) + U16(14) +
                        U16(4) + string("\0", 1) + "\x01" + string("\0\0", 2);
  // The header takes 4 + 2 + 4 + 16 = 26 bytes and the variant count 2 more. Index 0xFFFF is -1,
  // no variant selected. The literal of 11 bytes holds 3 flags and 8 ownership bytes.
  string expected = U32(43) + U16(0xFFFF) + U32(43) + Zeros(16) + U16(1) +
                    // The variant.
                    U32(7) + Str("Parts") + string("\x01\0\x03\0\x01\0\x01\0\x01\0\x01", 11) + Zeros(16) +
                    U16(1) + U32(42) + U16(1) + U16('S') + U16(4) + U32(99) + displayBlock +
                    BytesOf([&] { WriteLayoutBlock(&v->layout); }) + U16(2) + StoredBar() + StoredBar() +
                    BytesOf([&] { WriteScoreLayoutDefaults(&v->layoutDefaults); }) +
                    BytesOf([&] { WriteScoreSettings(&gDefaultScoreSettings); }) + string("\0", 1) +
                    // One bracket over staves 0 and 1.
                    BytesOf([&] { WritePartGroups(v->partGroups); }) +
                    BytesOf([&] { WritePageText(&v->pageTexts[0]); }) +
                    BytesOf([&] { WritePageText(&v->pageTexts[1]); }) +
                    BytesOf([&] { WritePageText(&v->pageTexts[2]); }) + Zeros(16);
  EXPECT_EQ(Write(), expected);
}

TEST_F(VariantRecords, WrittenThenReadTheSectionIsTheSame) {
  AddPartsVariant(&document);
  InitBaseVariant(&document);
  string bytes = Write();
  MusicDocument read{};
  ASSERT_TRUE(Read(&read, bytes));
  EXPECT_EQ(memory_stream::Left(), 0u);
  ASSERT_EQ(CountVariants(&read), 1);
  const DocumentVariant* v = GetVariant(&read, 0);
  EXPECT_EQ(v->identifier, 7);
  EXPECT_STREQ(v->name, "Parts");
  // Index -1 reaches the base variant, which CountVariants leaves out of its count.
  EXPECT_EQ(GetVariant(&read, -1)->identifier, 43);
  EXPECT_EQ(read.largestId, 43);
  ASSERT_EQ(CountVariantStaffEntries(v), 1);
  const VariantStaffEntry& entry = reinterpret_cast<const VariantStaffEntry*>(*v->staffEntries)[0];
  EXPECT_EQ(entry.identifier, 42);
  EXPECT_STREQ(entry.display.name, "Alto");
  EXPECT_EQ(entry.display.lyricSettings[1].lineHeight, 14);
  ASSERT_EQ(v->barCount, 2);
  // The first bar is 3/4 and so three quarters long, which is where the second one starts.
  EXPECT_EQ(MesureTable(v->barTable)[1].startTick, 3 * kTicksPerQuarter) << "start ticks are recomputed";
  EXPECT_EQ(MesureTable(v->barTable)[1].explicitNumber, 9);
  // AddPartsVariant does not set the factor or this text; both come from InitLayoutBlock and show
  // that its defaults pass through the file too.
  EXPECT_FLOAT_EQ(v->layout.factor, 0.7f);
  EXPECT_STREQ(v->layout.firstTexts.text3, "$Q");
  ASSERT_EQ(PartGroupCount(v->partGroups), 1);
  EXPECT_STREQ(PartGroupsOf(v->partGroups)[0].name, "Strings");
  EXPECT_STREQ(v->pageTexts[0].text, "Title");
  // The read section written again gives the same bytes.
  std::swap(document.variants, read.variants);
  // The base variant and the largest identifier move along because the header is written from
  // them. After the swaps the original variants belong to read and are freed by FreeVariants
  // below, while those just read are left to TearDown.
  std::swap(document.baseVariant, read.baseVariant);
  std::swap(document.largestId, read.largestId);
  EXPECT_EQ(Write(), bytes);
  FreeVariants(&read);
}

TEST_F(VariantRecords, TheStoredIndexFollowsTheViewMode) {
  struct Case {
    int viewMode, current, saved;
  } cases[] = {{1, 0, -1}, {0, -1, 0}, {2, -1, 0}};
  AddPartsVariant(&document);
  InitBaseVariant(&document);
  SelectVariant(&document, 0);
  (*score)->viewMode = 1;
  string bytes = Write();
  EXPECT_EQ(document.currentVariant, 0) << "selected again after writing";
  // The same bytes are read under three view modes. In mode 1 the stored index 0 becomes the
  // current variant; in modes 0 and 2 it goes to savedVariant and the current one is -1. A saved
  // value of -1 in the table means that savedVariant is not checked.
  for (const Case& c : cases) {
    MusicDocument read{};
    // The view mode belongs to the score, so the score has to exist before the section is read.
    Partition readScore = NewPartition(&read);
    (*readScore)->viewMode = c.viewMode;
    ASSERT_TRUE(Read(&read, bytes));
    EXPECT_EQ(read.currentVariant, c.current) << c.viewMode;
    if (c.saved >= 0) {
      EXPECT_EQ(read.savedVariant, c.saved) << c.viewMode;
    }
    // TearDown knows only the fixture's document, so the variants and the score of this local one
    // are freed here.
    FreeVariants(&read);
    DeletePartition(&read, readScore);
  }
}

TEST_F(VariantRecords, FilesBeforeVariantsHaveNoSection) {
  // Values other than -1 show that the reader resets both indices even when it takes nothing from
  // the stream.
  document.currentVariant = 3;
  document.savedVariant = 2;
  gReadFileVersion = kVariantsVersion - 1;
  memory_stream::BeginReading(U32(1) + U16(0));
  EXPECT_TRUE(ReadVariants(&document));
  EXPECT_EQ(memory_stream::Left(), 6u) << "nothing read";
  EXPECT_EQ(document.currentVariant, -1);
  EXPECT_EQ(document.savedVariant, -1);
  EXPECT_EQ(CountVariants(&document), 0);
}

TEST_F(VariantRecords, ADamagedSectionLeavesTheDocumentAsItWas) {
  AddPartsVariant(&document);
  InitBaseVariant(&document);
  string bytes = Write();
  // As long as the real header, so header.size() + 2 skips that header and its variant count.
  string header = U32(43) + U16(0) + U32(43) + Zeros(16);
  // The staff entry count lies at 28 + 4 + 6 + 11 + 16 = 65, after the header with its count, the
  // identifier, the name, the flag and ownership bytes and 16 zeros. The bar case states no staff
  // entries, so the layout follows at once; 65535 bars of 56 bytes would then need far more than
  // the half section behind the count.
  struct Case {
    string name, bytes;
  } cases[] = {{"65535 variants", header + U16(0xFFFF) + bytes.substr(header.size() + 2)},
               {"65535 staff entries", bytes.substr(0, 28 + 4 + 6 + 11 + 16) + U16(0xFFFF) +
                                           bytes.substr(28 + 4 + 6 + 11 + 16 + 2)},
               {"65535 bars", header + U16(1) + U32(7) + Str("Parts") + Zeros(11 + 16) + U16(0) +
                                  BytesOf([&] { WriteLayoutBlock(&GetVariant(&document, 0)->layout); }) +
                                  U16(0xFFFF) + bytes.substr(bytes.size() / 2)}};
  for (const Case& c : cases) {
    Alerts().clear();
    // The target already holds a variant, so the reader may replace it only once the new section
    // has been read completely.
    EXPECT_FALSE(Read(&document, c.bytes)) << c.name;
    EXPECT_FALSE(Alerts().empty()) << c.name;
    ASSERT_EQ(CountVariants(&document), 1) << c.name;
    EXPECT_EQ(GetVariant(&document, 0)->identifier, 7) << c.name;
  }
  // Every cut of the section fails without touching the document.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(Read(&document, bytes.substr(0, n))) << n;
    ASSERT_EQ(CountVariants(&document), 1) << n;
    ASSERT_EQ(CountVariantStaffEntries(GetVariant(&document, 0)), 1) << n;
  }
}

TEST_F(VariantRecords, ChangedBytesNeverBreakTheReader) {
  AddPartsVariant(&document);
  InitBaseVariant(&document);
  const string bytes = Write();
  // Zero can empty a count or length, 0xFF can make it huge or negative, and 0x7F can make it
  // large but positive. Some changes, such as one letter of a name, leave a readable section, so
  // either result is accepted.
  for (size_t i = 0; i < bytes.size(); ++i)
    for (char value : {'\0', '\xFF', '\x7F'}) {
      string changed = bytes;
      changed[i] = value;
      MusicDocument read{};
      if (Read(&read, changed)) {
        EXPECT_LE(CountVariants(&read), 1) << i;
      }
      // Also runs after a refused read, so the reader has to leave the target in a state that can
      // be freed.
      FreeVariants(&read);
    }
}

TEST_F(VariantRecords, BarTablesInTheirBytes) {
  MesureRecord bars[2] = {Bar(), Bar()};
  bars[1].numberHidden = bars[1].keepWithNext = bars[1].flag6 = 1;
  Handle table = NewHandle(0);
  PtrAndHand(bars, table, sizeof bars);
  memory_stream::BeginWriting();
  ASSERT_TRUE(WriteMesures(table, 2));
  string written = memory_stream::Written();
  memory_stream::End();
  string second = StoredBar();
  second[47] = '\x0E';  // page break, flag 6, keep with next
  second[52] = '\x04';  // number hidden
  EXPECT_EQ(written, U16(2) + StoredBar() + second);
  DisposeHandle(table);

  // The stored leading extra is 20 and the one expected for 1855 is 16, so a value read can be
  // told from the one supplied where a file has none. Bar numbers are stored from 2048 on, hence
  // the 0 for 2047.
  struct Case {
    uint16_t version;
    int16_t leading;
    int16_t number;
  } cases[] = {{kCurrentFileVersion, 20, 9}, {2047, 20, 0}, {1855, 16, 0}};
  for (const Case& c : cases) {
    gReadFileVersion = c.version;
    // The signature record of older files is shorter: one mask word from
    // 1936, no flags and no mask before.
    string signature = U16(3) + string("\0\x04", 2) + U16(3) + U16(4) + string("\0", 1);
    if (c.version >= 2336) signature += string("\x03", 1) + U16(7) + Zeros(14 + 18);
    else if (c.version >= 1936) signature += string("\x03", 1) + U16(7);
    string stored = U16(1000) + "\x01" + signature + "\x04";
    if (c.version >= 1856) stored += U16(20) + U16(4);
    if (c.version >= 2048) stored += string("\0\0", 2) + U16(9);
    memory_stream::BeginReading(stored);
    // Starts as true so that the reader has to clear it. The number of bars is passed in, which is
    // why stored lacks the count word that WriteMesures puts first.
    bool failed = true;
    Handle read = ReadMesures(1, &failed);
    ASSERT_FALSE(failed) << c.version;
    EXPECT_EQ(memory_stream::Left(), 0u) << c.version;
    EXPECT_EQ(MesureTable(read)[0].leadingExtra, c.leading) << c.version;
    EXPECT_EQ(MesureTable(read)[0].explicitNumber, c.number) << c.version;
    EXPECT_EQ(MesureTable(read)[0].timeSignature.numerator, 3) << c.version;
    DisposeHandle(read);
  }
}

}  // namespace variant_records
