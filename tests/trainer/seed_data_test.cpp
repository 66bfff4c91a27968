// The data seeded beside the filters: the glyph base holds one entry per
// distinct labelled music outline, with the outline's own label, and reads
// back through the program's glyph base; the text-font database holds one
// line per outline key, read back by the program's reader; the same
// glyphs give the same bytes; a trainer of the wrong kind, one without
// glyphs, and a file that cannot be written are refused with a message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "toolbox/core/folders.h"
#include "tools/trainer/filter_trainer.h"
#include "tools/trainer/seed_data.h"

namespace seed_data_test {

namespace fs = std::filesystem;

// Builds small rectangle outlines in memory, labels them through a trainer, writes the seed files
// into a temporary folder and checks both the files' text and what the program's own lookups
// answer from them. Outlines are owned by a smart pointer and handed to the trainer as raw handles
// that are disposed when the statement ends, so the tests rely on the trainer not needing a handle
// after the call. The fixture points the process-wide capture folders at the temporary folder and
// puts them back afterwards. A seed file must therefore be written there before a lookup can find
// it.
struct HandleDeleter {
  void operator()(Handle handle) const { DisposeHandle(handle); }
};
using Outline = std::unique_ptr<std::remove_pointer_t<Handle>, HandleDeleter>;

// A filled rectangle w x h outline units at (x, 10); none at all for w 0.
Outline Box(float w, float h, float x = 10) {
  Handle outline = NewGlyphOutline();
  const float hsbw[] = {0, w};
  PutOutlineOp(outline, GlyphOp::HSBW, hsbw, 2);
  if (w > 0) {
    const float move[] = {x, 10};
    // Steps are relative to the current point and draw three sides; CLOSEPATH supplies the fourth.
    // Box(100, 40) starts at (10, 10) and runs through (110, 10) and (110, 50) to (10, 50).
    const float lines[][2] = {{w, 0}, {0, h}, {-w, 0}};
    PutOutlineOp(outline, GlyphOp::RMOVETO, move, 2);
    for (const auto& line : lines) PutOutlineOp(outline, GlyphOp::RLINETO, line, 2);
    PutOutlineModeOp(outline, GlyphOp::CLOSEPATH, 1);
  }
  // Reached for w 0 as well, so a blank glyph is still a complete outline with a width and an end,
  // just without a path.
  PutOutlineOp(outline, GlyphOp::ENDCHAR, nullptr, 0);
  PutOutlineEnd(outline);
  return Outline(outline);
}

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string
// rather than a failure, so callers first assert that the write succeeded.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An EXPECT, because GoogleTest's fatal assertions cannot be used in a function that returns a
// value; after an unknown name the test goes on with the bad code.
int32_t Code(const char* name) {
  const int32_t code = GetSymbolCodeByName(name);
  EXPECT_GT(code, 0) << name;
  return code;
}


class SeedData : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/korvalin-seed-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The trailing slash lets the tests append a bare file name.
    folder_ = std::string(pattern) + "/";
    saved_ = gCaptureFolders;
    gCaptureFolders = CaptureFolders{};
    SetGlyphBaseKept(true);
    gCaptureFolders.glyphes = FolderIDFromPath(folder_.c_str());
    // The glyph base outlives a single test, so it is dropped here and again in TearDown; entries
    // from one test's folder must not answer in the next.
    ForgetGlyphBase();
  }
  void TearDown() override {
    ForgetGlyphBase();
    SetGlyphBaseKept(false);
    gCaptureFolders = saved_;
    // With an error code, remove_all reports a failed removal instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The music glyphs of the cases below, in training order.
  void TrainMusic(trainer::FilterTrainer* music) {
    // Order matters: the first label given to an outline wins. These five glyphs yield two
    // entries, DIESE for the 100 x 40 box and BECARRE for the 200 x 80 one.
    music->AddGlyph(Code("DIESE"), "sharp", Box(100, 40).get());
    music->AddGlyph(Code("BEMOL"), "flat", Box(100, 40).get());      // same outline: the first label stays
    music->AddGlyph(Code("BECARRE"), "n", Box(100, 40, 10.5f).get());  // within one unit: answered already
    music->AddGlyph(Code("BECARRE"), "natural", Box(200, 80).get());   // the same shape, larger
    music->AddGlyph(Code("BEMOL"), "blank", Box(0, 0).get());          // no ink: nothing to answer
  }

  CaptureFolders saved_{};
  std::string folder_;
};

TEST_F(SeedData, TheGlyphBaseHoldsEachDistinctOutlineUnderItsOwnLabel) {
  trainer::FilterTrainer music(trainer::TrainerOptions{});
  TrainMusic(&music);
  std::string error;
  // Written under the base's own file name in the glyph folder, which is where the lookups below
  // read it.
  ASSERT_TRUE(trainer::WriteSeedGlyphBase(music, folder_ + kGlyphBaseFileName, &error)) << error;

  const std::string text = ReadFile(folder_ + kGlyphBaseFileName);
  EXPECT_EQ(text.compare(0, 8, "1 DIESE "), 0) << text;
  // Numbered 2 although its glyph was added fourth: entries count what is written, not what was
  // trained.
  EXPECT_NE(text.find("\n2 BECARRE "), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;

  const struct {
    Outline outline;
    const char* code;
  } cases[] = {
      {Box(100, 40), "DIESE"},
      {Box(100, 40, 10.5f), "DIESE"},
      {Box(200, 80), "BECARRE"},
  };
  for (const auto& c : cases) {
    GlyphInfo info{};
    EXPECT_TRUE(FindInGlyphBase(c.outline.get(), &info)) << c.code;
    EXPECT_EQ(info.symbolCode, Code(c.code));
    EXPECT_EQ(info.fontIndex, MusicFontIndex());
  }
  // Still two after the lookups, so finding a glyph adds no entry, not even for the box shifted by
  // half a unit.
  EXPECT_EQ(CountGlyphBaseEntries(), 2);
  GlyphInfo info{};
  EXPECT_FALSE(FindInGlyphBase(Box(50, 50).get(), &info));
}

// Shapes made up for training teach the filter but are kept out of the
// seed: no document draws them exactly.
TEST_F(SeedData, OutlinesGivenWhileNotKeptStayOutOfTheSeed) {
  trainer::FilterTrainer music(trainer::TrainerOptions{});
  music.AddGlyph(Code("DIESE"), "sharp", Box(100, 40).get());
  // The switch affects the glyphs added while it is off; those before and after it are kept, which
  // leaves two of the three for the base.
  music.KeepOutlinesForSeeds(false);
  music.AddGlyph(Code("BECARRE"), "made up", Box(200, 300).get());
  music.KeepOutlinesForSeeds(true);
  music.AddGlyph(Code("BEMOL"), "flat", Box(300, 100).get());
  EXPECT_EQ(music.referenceCount(), 3u) << "the filter learns all three";
  std::string error;
  ASSERT_TRUE(trainer::WriteSeedGlyphBase(music, folder_ + kGlyphBaseFileName, &error)) << error;
  GlyphInfo info{};
  EXPECT_FALSE(FindInGlyphBase(Box(200, 300).get(), &info));
  EXPECT_TRUE(FindInGlyphBase(Box(300, 100).get(), &info));
  EXPECT_EQ(CountGlyphBaseEntries(), 2);
}

TEST_F(SeedData, TheTextDatabaseGivesEachOutlineKeyItsFirstCharacter) {
  trainer::TrainerOptions options;
  options.textOutputs = true;
  trainer::FilterTrainer text(options);
  text.AddGlyph('A', "A", Box(100, 40).get());
  text.AddGlyph('B', "B", Box(100, 40).get());
  text.AddGlyph('l', "l", Box(30, 90).get());
  text.AddGlyph('i', "dotlessi", Box(0, 0).get());
  std::string error;
  const std::string name = "DataBaseTextFontsSystem.txt";
  ASSERT_TRUE(trainer::WriteTextFontDatabase(text, folder_ + name, &error)) << error;

  char expected[64];
  // Each line is the outline key and the character, both in hexadecimal: 41 is A, 6c is l. B
  // shares A's outline and the blank i has no ink, so neither gets a line.
  std::snprintf(expected, sizeof expected, "%lx 41\n%lx 6c\n",
                static_cast<unsigned long>(TextGlyphKey(Box(100, 40).get())),
                static_cast<unsigned long>(TextGlyphKey(Box(30, 90).get())));
  EXPECT_EQ(ReadFile(folder_ + name), expected);

  PushPath();
  // The reader is given a bare file name, so the current folder has to be the temporary one while
  // it runs; PushPath and PopPath bracket the change.
  ASSERT_EQ(SetCurrentFolderPath(0, folder_.c_str()), 0);
  const TextFontTable table = ReadTextFontDatabase(name.c_str());
  PopPath();
  uint16_t character = 0;
  EXPECT_EQ(table.size(), 2u);
  EXPECT_TRUE(FindTextFontEntry(TextGlyphKey(Box(30, 90).get()), table, &character));
  EXPECT_EQ(character, 'l');
}

TEST_F(SeedData, TheSameGlyphsGiveTheSameBytes) {
  std::string error;
  for (const char* name : {"a.txt", "b.txt"}) {
    // A fresh trainer and freshly allocated outlines for each file, so bytes that depended on
    // addresses or on leftover state could differ.
    trainer::FilterTrainer music(trainer::TrainerOptions{});
    TrainMusic(&music);
    ASSERT_TRUE(trainer::WriteSeedGlyphBase(music, folder_ + name, &error)) << error;
  }
  EXPECT_EQ(ReadFile(folder_ + "a.txt"), ReadFile(folder_ + "b.txt"));
}

TEST_F(SeedData, WrongTrainersAndUnwritableFilesAreRefused) {
  trainer::FilterTrainer music(trainer::TrainerOptions{});
  TrainMusic(&music);
  trainer::TrainerOptions textOptions;
  textOptions.textOutputs = true;
  trainer::FilterTrainer text(textOptions);
  text.AddGlyph('A', "A", Box(100, 40).get());
  trainer::FilterTrainer blank(trainer::TrainerOptions{});
  // Holds a glyph, but one without ink, so there is no outline to write.
  blank.AddGlyph(Code("DIESE"), "blank", Box(0, 0).get());

  using Writer = bool (*)(const trainer::FilterTrainer&, const std::string&, std::string*);
  // Both writers share one signature, so one table covers wrong kind, nothing to write and
  // unwritable path.
  const struct {
    const char* what;
    Writer write;
    const trainer::FilterTrainer* trainer;
    std::string path;
  } cases[] = {
      {"a glyph base from text glyphs", trainer::WriteSeedGlyphBase, &text, folder_ + "base.txt"},
      {"a text database from music glyphs", trainer::WriteTextFontDatabase, &music, folder_ + "db.txt"},
      {"a glyph base without inked glyphs", trainer::WriteSeedGlyphBase, &blank, folder_ + "blank.txt"},
      {"a folder that does not exist", trainer::WriteSeedGlyphBase, &music, folder_ + "missing/base.txt"},
      {"a text database in a missing folder", trainer::WriteTextFontDatabase, &text, folder_ + "missing/db.txt"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(c.write(*c.trainer, c.path, &error)) << c.what;
    // The message has to name the path that was asked for, whatever the reason for the refusal.
    EXPECT_NE(error.find(c.path), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(fs::exists(c.path)) << c.what;
  }
  // Nothing half written is left behind.
  for (const auto& entry : fs::directory_iterator(folder_)) ADD_FAILURE() << entry.path();
}

}  // namespace seed_data_test
