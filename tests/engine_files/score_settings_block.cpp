// The score settings block: its defaults, its file form across versions,
// the values a reader mends, and blocks cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/files/score_settings_file.h"
#include "engine/model/score_model.h"
#include "engine/files/byte_stream.h"
#include "tests/engine_files/memory_stream_support.h"
#include "tests/toolbox_graphics/fonts_test_support.h"

namespace score_settings_block {

// Ids under which SetUp registers the two fonts. Apart from these the tests rely on 0 meaning that
// no font is set.
constexpr int16_t kArial = 3;
constexpr int16_t kChords = 3010;

class ScoreSettings : public FontTableTest {
 protected:
  // The fonts must be in the table before InitImportDefaults runs, as it looks up the chord font
  // there. With an empty table fontC would become 0, which DefaultsNameTheChordFont shows.
  void SetUp() override {
    FontTableTest::SetUp();
    for (auto [name, id] : {std::pair<const char*, uint16_t>{"Arial", kArial}, {"Tlv Chords", kChords}}) {
      FontEntry e = Entry(name, id);
      AddFontEntry(&e);
    }
    ClearStreamReadEnd();
    InitImportDefaults();
  }
  // Write and Read below leave both the stream and their version set, so that a test can still ask
  // Left(). This is where they are closed and reset.
  void TearDown() override {
    memory_stream::End();
    gReadFileVersion = gWriteFileVersion = kCurrentFileVersion;
    FontTableTest::TearDown();
  }

  // A block unlike the defaults in every field.
  static ScoreSettingsBlock Distinct() {
    // Starting from the defaults leaves fontA unset, which the tests use to follow an unset font
    // through the file. The loops begin at 1 and do not touch A[0] and W[0]. No W becomes zero or
    // negative (W1 is 1007, W79 is 1553), so the reader has nothing to mend.
    ScoreSettingsBlock b = gDefaultScoreSettings;
    for (int i = 1; i < 9; ++i) b.A[i] = static_cast<uint8_t>(200 + i);
    for (int i = 1; i < 80; ++i) b.W[i] = static_cast<int16_t>(1000 + 7 * i);
    for (SettingsSubRecord& r : b.R) {
      r.v1 = 77;
      r.v2 = 88;
      for (int k = 0; k < 6; ++k) r.values[k] = static_cast<int16_t>(-300 - k);
    }
    b.fontB = {kArial, 1, 10, {0x1111, 0x2222, 0x3333}};
    b.fontC = {kArial, 2, 11, {0, 0, 0}};
    b.fontD = {kArial, 0, 14, {0, 0, 0}};
    b.L1 = -5;
    return b;
  }

  static std::string Write(const ScoreSettingsBlock& b, uint16_t version) {
    gWriteFileVersion = version;
    memory_stream::BeginWriting();
    EXPECT_TRUE(WriteScoreSettings(&b));
    return memory_stream::Written();
  }

  // Reads over a copy of the defaults.
  static bool Read(const std::string& bytes, uint16_t version, ScoreSettingsBlock* out) {
    // The block is filled with the defaults before the reader runs. A field that the given version
    // does not store therefore keeps its default, and a refused read can be compared with the
    // defaults.
    gReadFileVersion = version;
    ClearStreamReadEnd();
    memory_stream::BeginReading(bytes);
    *out = gDefaultScoreSettings;
    return ReadScoreSettings(out);
  }
};

// Compares member by member, so bytes between the members, if there are any, do not count.
bool SameFont(const FontSpec& a, const FontSpec& b) {
  return a.font == b.font && a.style == b.style && a.size == b.size && a.color.red == b.color.red &&
         a.color.green == b.color.green && a.color.blue == b.color.blue;
}

TEST_F(ScoreSettings, DefaultsNameTheChordFont) {
  const ScoreSettingsBlock& d = gDefaultScoreSettings;
  EXPECT_EQ(d.W[9], 100);
  EXPECT_EQ(d.W[49], 120);
  EXPECT_EQ(d.W[72], 3);
  EXPECT_EQ(d.W[79], 0);
  EXPECT_EQ(d.A[5], 3);
  EXPECT_EQ(d.A[8], 1);
  EXPECT_EQ(d.R[1].v1, 10);
  EXPECT_EQ(d.fontC.font, kChords);
  EXPECT_EQ(d.fontD.font, kChords);
  EXPECT_EQ(d.fontD.size, 12);
  EXPECT_EQ(d.fontA.font, 0);
  // Empties the font table and computes the defaults anew: without a chord font to find, fontC
  // falls back to 0 and not to a stale id.
  ResetFontTable();
  InitImportDefaults();
  EXPECT_EQ(gDefaultScoreSettings.fontC.font, 0) << "no chord font installed";
}

TEST_F(ScoreSettings, RoundTripsAtEachVersion) {
  struct Case {
    uint16_t version;
    bool w73, fontD, l1;
  };
  // The versions sit at the limits where fields were added. W73 to W76 are there at 2403 but not
  // at 2402, fontD at 0x9700 (38656) but not at 38448, and W77 to W79 with L1 at 0x9701 but not at
  // 0x9700.
  const Case cases[] = {{0x9701, true, true, true}, {0x9700, true, true, false}, {38448, true, false, false},
                        {2403, true, false, false}, {2402, false, false, false}};
  const ScoreSettingsBlock written = Distinct();
  const ScoreSettingsBlock& d = gDefaultScoreSettings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::string bytes = Write(written, c.version);
    // Has to stop the test if it fails: with fewer than 37 bytes, the subtraction in the next line
    // would wrap round to a huge position.
    ASSERT_GE(bytes.size(), 37u);
    EXPECT_EQ(bytes.substr(bytes.size() - 37), std::string(37, '\0')) << "the reserved bytes end every block";
    ScoreSettingsBlock read;
    ASSERT_TRUE(Read(bytes, c.version, &read));
    EXPECT_EQ(memory_stream::Left(), 0u);
    EXPECT_EQ(std::memcmp(read.A, written.A, sizeof read.A), 0);
    for (int i = 1; i < 80; ++i) {
      // A field missing in this version must show the default that Read put there beforehand, not
      // the written value and not zero.
      bool absent = (i >= 73 && i <= 76 && !c.w73) || (i >= 77 && !c.l1);
      EXPECT_EQ(read.W[i], absent ? d.W[i] : written.W[i]) << "W" << i;
    }
    EXPECT_EQ(read.L1, c.l1 ? written.L1 : d.L1);
    EXPECT_EQ(std::memcmp(read.R, written.R, sizeof read.R), 0);
    EXPECT_TRUE(SameFont(read.fontB, written.fontB));
    EXPECT_TRUE(SameFont(read.fontC, written.fontC));
    EXPECT_TRUE(SameFont(read.fontD, c.fontD ? written.fontD : d.fontD));
    EXPECT_TRUE(SameFont(read.fontA, d.fontA)) << "an unset font stays as it is";
  }
}

// Three blocks differ in their fonts alone: B set, neither A nor B set, and A set in place of B. A
// and B are both in Arial, so their specs have the same length and the first and third blocks must
// be equally long.
TEST_F(ScoreSettings, UnsetFontsAreStoredAsOneZeroFlag) {
  ScoreSettingsBlock b = Distinct();
  std::string withB = Write(b, 0x9700);
  b.fontB.font = 0;
  std::string withoutB = Write(b, 0x9700);
  b.fontA = b.fontC;
  std::string withA = Write(b, 0x9700);
  // Only the spec itself is added: the flag byte is there either way.
  ASSERT_GT(withB.size(), withoutB.size());
  EXPECT_EQ(withA.size(), withB.size());
  // The length of one stored spec without its flag. The sum below contains it once, for a font
  // that is stored ahead of the two flags, so the flag of font A lies at 169 + spec. Nothing
  // before that place differs between the three blocks, so one offset serves them all.
  size_t spec = withB.size() - withoutB.size();
  // Find the two flags: they follow W58, the last of the seven values of item 9.
  size_t afterW58 = 3 + 34 * 2 + 2 + 12 * 2 + 2 * 14 + 9 * 2 + spec + 6 * 2 + 7 * 2;
  EXPECT_EQ(withoutB[afterW58], '\0') << "font A unset";
  EXPECT_EQ(withoutB[afterW58 + 1], '\0') << "font B unset";
  EXPECT_EQ(withB[afterW58], '\0');
  EXPECT_EQ(withB[afterW58 + 1], '\1');
  EXPECT_EQ(withA[afterW58], '\1');
}

TEST_F(ScoreSettings, ReaderMendsZerosAndKeepsAnUnsetW72) {
  struct Case {
    int field;
    int16_t stored;
    int16_t read;
  };
  // A zero in W9, W28 or W29 is replaced by 100, 2 or 6. For W9 a negative value is kept, as -1
  // shows, whereas W72 takes 3 for -5 as well as for 0 and keeps 9.
  const Case cases[] = {{9, 0, 100}, {28, 0, 2}, {29, 0, 6}, {72, -5, 3}, {72, 0, 3}, {72, 9, 9}, {9, -1, -1}};
  for (const Case& c : cases) {
    ScoreSettingsBlock b = gDefaultScoreSettings;
    b.W[c.field] = c.stored;
    ScoreSettingsBlock read;
    ASSERT_TRUE(Read(Write(b, 0x9700), 0x9700, &read));
    EXPECT_EQ(read.W[c.field], c.read) << "W" << c.field << " stored " << c.stored;
  }
  ScoreSettingsBlock b = gDefaultScoreSettings;
  // W56 to W58 are mended as a group. When the first two are both zero, all three are replaced, so
  // even the valid 7 in W58 becomes 50. Once W57 is 1, the zero in W56 and the 7 are kept.
  b.W[56] = b.W[57] = 0;
  b.W[58] = 7;
  ScoreSettingsBlock read;
  ASSERT_TRUE(Read(Write(b, 0x9700), 0x9700, &read));
  EXPECT_EQ(read.W[56], 25);
  EXPECT_EQ(read.W[57], 40);
  EXPECT_EQ(read.W[58], 50);
  b.W[57] = 1;
  ASSERT_TRUE(Read(Write(b, 0x9700), 0x9700, &read));
  EXPECT_EQ(read.W[56], 0) << "one zero alone is kept";
  EXPECT_EQ(read.W[58], 7);
}

TEST_F(ScoreSettings, BlockCutShortChangesNothing) {
  std::string bytes = Write(Distinct(), 0x9701);
  // The longest cut, size - 38, drops the 37 reserved bytes and one byte of real content. Even
  // then no field read so far may reach the caller's block, so the reader must not store values
  // before it knows that the block is whole.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{40}, bytes.size() / 2, bytes.size() - 38}) {
    ScoreSettingsBlock read;
    EXPECT_FALSE(Read(bytes.substr(0, cut), 0x9701, &read)) << cut;
    EXPECT_EQ(std::memcmp(&read, &gDefaultScoreSettings, sizeof read), 0) << cut;
  }
}

TEST_F(ScoreSettings, NewScoreAfterAFileStartsFromTheDefaults) {
  MusicDocument document{};
  Partition opened = NewPartition(&document);
  ASSERT_NE(opened, nullptr);
  ScoreSettingsBlock stored;
  ASSERT_TRUE(Read(Write(Distinct(), kCurrentFileVersion), kCurrentFileVersion, &stored));
  (*opened)->settings = stored;
  // Makes sure that the first score really holds values from the file (W40 is 1280). Otherwise the
  // 100 found in the second score would prove nothing.
  EXPECT_EQ((*opened)->settings.W[40], 1000 + 7 * 40);

  // Computes the defaults anew before the second score is made. Both scores belong to one
  // document, so the checks below show that the settings of the first do not leak into the next.
  InitImportDefaults();  // as before the next file
  Partition fresh = NewPartition(&document);
  ASSERT_NE(fresh, nullptr);
  const ScoreSettingsBlock& b = (*fresh)->settings;
  EXPECT_EQ(std::memcmp(b.W, gDefaultScoreSettings.W, sizeof b.W), 0);
  EXPECT_EQ(std::memcmp(b.A, gDefaultScoreSettings.A, sizeof b.A), 0);
  EXPECT_EQ(b.W[40], 100);
  EXPECT_TRUE(SameFont(b.fontB, gDefaultScoreSettings.fontB));
  EXPECT_EQ(b.fontC.font, kChords);
  EXPECT_EQ(b.R[0].v1, 10);
  EXPECT_EQ(b.L1, 0);
  FreeMusicDocument(&document);
}

}  // namespace score_settings_block
