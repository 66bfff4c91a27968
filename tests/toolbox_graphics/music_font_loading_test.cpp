// The music font that the build makes is one the program loads: its family
// is found under the file's name, it is a symbol font, and its characters
// measure as glyphs of their own.
#include <string>

#include "platform/fonts_table.h"
#include "tests/toolbox_graphics/fonts_test_support.h"

namespace music_font_loading_test {

const char* const kFolder = KORVALIN_MUSIC_FONT_FOLDER;

class MusicFontLoading : public FontTableTest {};

TEST_F(MusicFontLoading, GeneratedFontIsTheProgramsSymbolFont) {
  std::string path = std::string(kFolder) + kMusicFontFileName;
  if (!kFolder[0] || !FileExists(path.c_str())) GTEST_SKIP() << "music font not made by this build";
  const PlatformFontSystem* saved = GetPlatformFontSystem();
  InstallFontServices();
  ASSERT_TRUE(LoadMusicFontFile(kFolder));
  FontEntry* entry = GetFontEntryByName("Sbrisola");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry->filePath), path);
  EXPECT_EQ(entry->textFont, 0);  // drawn from bytes, never converted as text
  EXPECT_EQ(NewFontsAreTextFonts, 1);
  ReadFontMetrics(entry);
  EXPECT_GT(entry->ascent, 0);
  EXPECT_GT(entry->descent, 0);
  DetectSymbolFont(entry);
  EXPECT_EQ(entry->symbolFont, 1);  // characters at U+F000 + code
  SetPlatformFontSystem(saved);
}

}  // namespace music_font_loading_test
