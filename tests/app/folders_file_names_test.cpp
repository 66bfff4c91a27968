// The application's file-name helpers, the command-line splitter and the
// file copy that keeps a PDF before it is written into.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/application_folders.h"
#include "tests/app/folders_test_support.h"

namespace folders_file_names_test {

TEST(FileNames, SetFileExtension) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // The name is cut at its last dot, then a dot and the new extension are added: "a.b.c" with "d"
  // becomes "a.b", then "a.b.d". A null extension adds nothing, not even the dot. The search
  // ignores slashes, so "dir.d/file" is cut inside its folder name and gives "dir.x"; pass a bare
  // file name.
  static const Case kCases[] = {
      {"score.xml", "mxl", "score.mxl"}, {"score.xml", nullptr, "score"},
      {"score", "mxl", "score.mxl"},     {"a.b.c", "d", "a.b.d"},
      {"score", nullptr, "score"},       {"score.", "pdf", "score.pdf"},
      {"", "rsr", ".rsr"},               {"dir.d/file", "x", "dir.x"},
  };
  for (const Case& c : kCases) {
    char name[64];
    // The function edits its argument in place, so the literal is copied into a writable buffer
    // first.
    std::snprintf(name, sizeof name, "%s", c.name);
    SetFileExtension(name, sizeof name, c.extension);
    EXPECT_STREQ(name, c.expected) << c.name;
  }
}

TEST(FileNames, SetFileExtensionStaysInItsBuffer) {
  // Six letters, the dot and the closing null fill the 8 bytes, so the dot is kept and none of
  // "longer" fits.
  char name[8] = "abcdef";
  SetFileExtension(name, sizeof name, "longer");
  EXPECT_STREQ(name, "abcdef.");
  // Six letters and the null already fill the 7 bytes. Not even the dot fits and the name stays
  // unchanged.
  char full[7] = "abcdef";
  SetFileExtension(full, sizeof full, "x");
  EXPECT_STREQ(full, "abcdef");
}

TEST(FileNames, SplitFileExtension) {
  struct Case {
    const char* name;
    const char* base;
    const char* extension;
  };
  // The last dot divides the name and belongs to neither part. A leading dot counts like any
  // other, so ".hidden" is all extension with an empty base.
  static const Case kCases[] = {
      {"archive.tar.gz", "archive.tar", "gz"},
      {"README", "README", ""},
      {".hidden", "", "hidden"},
      {"score.", "score", ""},
  };
  for (const Case& c : kCases) {
    char base[kFolderPathSize];
    char extension[kFolderPathSize];
    SplitFileExtension(c.name, base, extension);
    EXPECT_STREQ(base, c.base) << c.name;
    EXPECT_STREQ(extension, c.extension) << c.name;
  }
  // Only the first 780 characters count.
  std::string longName(800, 'x');
  // The dot at index 790 lies beyond the 780 characters that are read, so no extension is found
  // and the base is cut to 780.
  longName[790] = '.';
  char base[kFolderPathSize];
  char extension[kFolderPathSize];
  SplitFileExtension(longName.c_str(), base, extension);
  EXPECT_EQ(std::string(base), std::string(780, 'x'));
  EXPECT_STREQ(extension, "");
}

// The splitter allocates the vector, and the caller must give it back through DisposeCommandLine
// with the same count. The arguments are copied into strings before that, so the result outlives
// the vector.
std::vector<std::string> Split(const char* line) {
  int count = 0;
  char** vector = nullptr;
  EXPECT_TRUE(SplitApplicationCommandLine(line, &count, &vector));
  std::vector<std::string> arguments(vector, vector + count);
  DisposeCommandLine(count, vector);
  return arguments;
}

TEST(FileNames, SplitCommandLine) {
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  };
  // The rules behind the rows: "program" is put in front as argument zero; control characters such
  // as \x01 separate like blanks; a closing quote ends its argument even when text follows at
  // once; an empty pair of quotes is an argument; an apostrophe is plain text. The literal before
  // "c" is broken in two because \x01c would be read as one hexadecimal escape.
  const Case kCases[] = {
      {"-c \"my file.pdf\" x", {"program", "-c", "my file.pdf", "x"}},
      {"", {"program"}},
      {"  \t\r\n ", {"program"}},
      {"a\tb\x01" "c", {"program", "a", "b", "c"}},
      {"\"unterminated quote", {"program", "unterminated quote"}},
      {"\"\" x", {"program", "", "x"}},
      {"it's \"two words\"tail", {"program", "it's", "two words", "tail"}},
  };
  for (const Case& c : kCases) EXPECT_EQ(Split(c.line), c.expected) << c.line;
}

TEST(FileNames, SplitCommandLineKeepsAtMostAThousandEntries) {
  std::string line;
  for (int i = 0; i < 1500; ++i) line += "a ";
  auto arguments = Split(line.c_str());
  // The 1500 arguments exceed the limit, and the leading "program" counts towards it. The surplus
  // is dropped and the call still reports success, which Split checks.
  EXPECT_EQ(arguments.size(), static_cast<size_t>(kMaxCommandLineArguments));
  EXPECT_EQ(arguments.front(), "program");
}

TEST(FileNames, CopyFileToFolder) {
  ScratchHome home;
  std::string source = home.Install() + "/";
  std::string target = home.Home() + "/";
  // The length is given because the text holds a null byte: 4 + 1 + 6 = 11 bytes. A copy that
  // treated the content as a C string would stop after 4.
  ScratchHome::WriteFile(source + "score.pdf", std::string("%PDF\0binary", 11));
  ScratchHome::WriteFile(target + "old.pdf", "previous");

  // The same file: nothing is touched.
  EXPECT_TRUE(CopyFileToFolder(source.c_str(), "score.pdf", source.c_str(), "score.pdf"));
  EXPECT_EQ(ScratchHome::ReadFile(source + "score.pdf"), std::string("%PDF\0binary", 11));
  // The same file under another spelling of its folder.
  std::string other = home.Install() + "/./";
  // The two paths differ as text but name one file. Comparing the names alone would not notice,
  // and opening the target for writing could then empty the source before it is read; the size of
  // 11 shows that it was not.
  EXPECT_TRUE(CopyFileToFolder(source.c_str(), "score.pdf", other.c_str(), "score.pdf"));
  EXPECT_EQ(GetFileSize((source + "score.pdf").c_str()), 11);

  EXPECT_TRUE(CopyFileToFolder(source.c_str(), "score.pdf", target.c_str(), "old.pdf"));
  EXPECT_EQ(ScratchHome::ReadFile(target + "old.pdf"), std::string("%PDF\0binary", 11));

  // A missing source leaves the target as it was, and no stray file.
  EXPECT_FALSE(CopyFileToFolder(source.c_str(), "missing.pdf", target.c_str(), "old.pdf"));
  EXPECT_EQ(ScratchHome::ReadFile(target + "old.pdf"), std::string("%PDF\0binary", 11));
  // Only old.pdf may lie directly in the home. A partial or temporary copy left by the failed call
  // would raise the count to 2.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(target)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);

  // A missing file has size 0, the same as an empty one, so the size alone can't tell them apart.
  EXPECT_EQ(GetFileSize((target + "missing").c_str()), 0);
}

}  // namespace folders_file_names_test
