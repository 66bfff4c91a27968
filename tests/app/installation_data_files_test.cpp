// The local part of the update check: Base64, the product code, and the
// choice between an installed data file and its copy in the updates folder.
#include <gtest/gtest.h>

#include <utime.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/resources.h"

namespace installation_data_files_test {

namespace fs = std::filesystem;

// A line length of 0 gives one unbroken line. The text is built from the handle's size, since a
// handle's bytes need not end in a null.
std::string Encode(const std::string& bytes, int32_t lineLength) {
  Handle input = NewHandle(static_cast<Size>(bytes.size()));
  if (!bytes.empty()) std::memcpy(*input, bytes.data(), bytes.size());
  Handle output = EncodeBase64Handle(input, lineLength);
  EXPECT_NE(output, nullptr);
  // The marker makes the caller's comparison fail instead of reading through a null handle.
  if (!output) return "<none>";
  std::string text(*output, static_cast<size_t>(GetHandleSize(output)));
  DisposeHandle(output);
  return text;
}

TEST(Base64, RfcVectors) {
  struct Case {
    const char* in;
    const char* out;
  };
  static const Case kCases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Encode(c.in, 0), c.out) << c.in;
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.in);
    // This variant writes the result over its input, so the buffer must have room for the longer
    // text.
    EXPECT_TRUE(EncodeBase64String(text, sizeof text));
    EXPECT_STREQ(text, c.out);
  }
  // High bytes and a null must pass as plain data. FF FE 00 splits into the six-bit values 63, 63,
  // 56 and 0, which are "/", "/", "4" and "A".
  EXPECT_EQ(Encode(std::string("\xff\xfe\x00", 3), 0), "//4A");
}

TEST(Base64, LineBreaksEveryRoundedLineLength) {
  // 5 rounds up to 8 characters a line.
  EXPECT_EQ(Encode("foobarfoobar", 5), "Zm9vYmFy\r\nZm9vYmFy\r\n");
  // The 9 bytes make 12 characters. A break follows each full line of 8, but not the shorter rest;
  // when the text ends on a full line, as above, a break closes it too.
  EXPECT_EQ(Encode("foobarfoo", 8), "Zm9vYmFy\r\nZm9v");
  // A negative length means no breaks, just as 0 does.
  EXPECT_EQ(Encode("foobar", -3), "Zm9vYmFy");
}

TEST(Base64, StringThatWouldOverflowIsLeftAlone) {
  char text[8] = "foobar";  // needs 9 bytes encoded
  // Six bytes encode to 8 characters and a null, 9 bytes in all. The size is checked before
  // anything is written, so a refused string keeps its old text.
  EXPECT_FALSE(EncodeBase64String(text, sizeof text));
  EXPECT_STREQ(text, "foobar");
  char exact[9] = "foobar";
  EXPECT_TRUE(EncodeBase64String(exact, sizeof exact));
  EXPECT_STREQ(exact, "Zm9vYmFy");
}

TEST(Installation, ProductCode) { EXPECT_STREQ(GetProductCode(), "KRVP"); }

// A home with its trees and the shipped resources (for the version that
// names the updates folder), and an installed Data folder.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resource files that were already open are noted, so that TearDown closes only those this
    // test opened.
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next) before_.insert(f->refNum);
    data_ = home_.Install() + "/Data/";
    fs::create_directories(data_ + "OCRData");
    ASSERT_TRUE(SetUpApplicationFolders());
    gApplicationFolders.rsrc = 0;
    ASSERT_TRUE(OpenApplicationResources());
    // The path joins the product code and the version. It is only composed here; the folder itself
    // appears when a data file is first opened.
    updates_ = home_.Maker() + "Updates/KRVP1.0.0/";
  }
  void TearDown() override {
    // The numbers are gathered before anything is closed, because closing a file changes the list
    // this loop walks.
    std::set<int16_t> opened;
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next)
      if (!before_.count(f->refNum)) opened.insert(f->refNum);
    for (int16_t refNum : opened) CloseResFile(refNum);
  }
  static void SetTime(const std::string& path, time_t when) {
    utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  // Returns at most 63 bytes of the chosen copy, enough to tell which one was opened. The caller
  // owns the stream and has to close it.
  std::string Opened(const char* name) {
    FILE* file = OpenNewestDataFile(name);
    if (!file) return "<none>";
    char buffer[64] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return std::string(buffer, n);
  }
  ScratchHome home_;
  std::string data_, updates_;
  std::set<int16_t> before_;
};

TEST_F(DataFiles, NewestCopyIsChosen) {
  ScratchHome::WriteFile(data_ + "filter.dat", "installed");
  size_t depth = FolderStackDepth();
  EXPECT_EQ(Opened("filter.dat"), "installed");
  // The search enters several folders, so the folder stack must be back at its former depth when
  // the file has been opened.
  EXPECT_EQ(FolderStackDepth(), depth);
  ASSERT_TRUE(fs::is_directory(updates_));

  // A newer copy in the updates folder wins.
  ScratchHome::WriteFile(updates_ + "filter.dat", "updated");
  // The times are set by hand because files written in quick succession could carry the same one.
  // The updated copy is 100 seconds newer here and 1000 seconds older in the next step.
  SetTime(data_ + "filter.dat", 1000000000);
  SetTime(updates_ + "filter.dat", 1000000100);
  EXPECT_EQ(Opened("filter.dat"), "updated");

  // An older one is deleted and the installed copy used.
  SetTime(updates_ + "filter.dat", 999999000);
  EXPECT_EQ(Opened("filter.dat"), "installed");
  EXPECT_FALSE(fs::exists(updates_ + "filter.dat"));

  // The settings folder's copy comes first.
  ScratchHome::WriteFile(home_.Settings() + "filter.dat", "mine");
  EXPECT_EQ(Opened("filter.dat"), "mine");
}

TEST_F(DataFiles, MissingFileOpensNothing) {
  EXPECT_EQ(Opened("absent.dat"), "<none>");
  EXPECT_FALSE(SelectDataFileFolder("absent.dat", gApplicationFolders.data, false));
}

// The chosen folder stays current, so the caller can open the file by its bare name. The last
// argument decides whether the settings folder takes part: with false its copy is passed over,
// with true it is taken.
TEST_F(DataFiles, SelectionLeavesTheChosenFolderCurrent) {
  ScratchHome::WriteFile(data_ + "font.lst", "installed");
  ScratchHome::WriteFile(home_.Settings() + "font.lst", "mine");
  char folder[kFolderPathSize];
  ASSERT_TRUE(SelectDataFileFolder("font.lst", gApplicationFolders.data, false));
  GetCurrentFolder(nullptr, folder, nullptr);
  EXPECT_EQ(std::string(folder), data_);
  ASSERT_TRUE(SelectDataFileFolder("font.lst", gApplicationFolders.data, true));
  GetCurrentFolder(nullptr, folder, nullptr);
  EXPECT_EQ(std::string(folder), home_.Settings());
}

}  // namespace installation_data_files_test
