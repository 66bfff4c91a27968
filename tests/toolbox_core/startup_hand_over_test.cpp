// A second start hands its file name over to the running instance: the
// name goes into the first free "%08x.tmp" of the preferences folder, and
// the running instance is told to activate, then to open or print.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "toolbox/core/startup.h"

namespace startup_hand_over_test {

// The tests follow a file name from the command line of a second start to the running instance:
// parsing it, writing it to a numbered file, sending the request with that number, and the whole
// exchange through FindRunningInstance. The fixture points the settings and runtime folders at a
// temporary directory and swaps the application name, start-up folder and alert functions, all of
// them process-wide, then puts them back. Alerts and sent requests are collected in global lists
// that the tests inspect.
std::vector<std::string> gAlerts;
void RecordAlert(const char*, const char* text) { gAlerts.push_back(text); }
void NoBeep() {}
const PlatformAlertOps kRecordingAlert = {RecordAlert, NoBeep};

// Binary reading keeps the NUL that ends a handed-over name, so tests can compare it. A missing
// file reads as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A private settings folder and runtime folder per test, named through the
// environment as the user's session names them.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kv-handover-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The runtime folder is expected to be open to its owner only.
    ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
    Save("XDG_CONFIG_HOME", root_ + "/config");
    Save("XDG_RUNTIME_DIR", root_ + "/run");
    std::snprintf(savedName_, sizeof savedName_, "%s", gApplicationName);
    // The process id gives each test process its own application name, so test programs running
    // side by side do not share one.
    SetApplicationName(("Korvalin Test " + std::to_string(getpid())).c_str());
    std::snprintf(savedStartup_, sizeof savedStartup_, "%s", gStartupFolder);
    // A fixed folder makes the absolute form of a relative name predictable: "song.pdf" becomes
    // "/home/user/scores/song.pdf".
    std::snprintf(gStartupFolder, sizeof gStartupFolder, "/home/user/scores");
    gAlerts.clear();
    previousAlert_ = SetPlatformAlert(&kRecordingAlert);
  }

  void TearDown() override {
    SetPlatformAlert(previousAlert_);
    // A test that called FindRunningInstance holds the instance guard; unless it is released, the
    // next test could not act as a first start.
    PlatformReleaseInstance();
    ClearStartupCommandLine();
    SetApplicationName(savedName_);
    std::snprintf(gStartupFolder, sizeof gStartupFolder, "%s", savedStartup_);
    for (auto& [name, value] : saved_) {
      // A variable that was not set before is removed again, since an empty value is not the same
      // as none.
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::filesystem::remove_all(root_);
  }

  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after it.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::string PreferencesFolder() const {
    char folder[1024];
    EXPECT_TRUE(GetHandOverFolder(folder, sizeof folder));
    // rfind with position 0 tests for a prefix. It makes sure that the folder lies below the
    // temporary root and not in the user's real settings.
    EXPECT_EQ(std::string(folder).rfind(root_ + "/config/", 0), 0u) << folder;
    return folder;
  }

  std::string root_;
  // Each entry is a variable's name, whether it was set, and its old value.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
  char savedName_[256];
  char savedStartup_[kStartupFolderCapacity];
  const PlatformAlertOps* previousAlert_ = nullptr;
};

struct ParseCase {
  const char* commandLine;
  bool handsOver;
  const char* name;
  uint32_t request;
  size_t alerts;
};

// HandOverTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ParseHandOverTest : public HandOverTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseHandOverTest, KeepsTheLastNameAndTheRequest) {
  std::string name;
  uint32_t request = 0;
  EXPECT_EQ(ParseHandOverCommandLine(GetParam().commandLine, &name, &request), GetParam().handsOver);
  EXPECT_EQ(name, GetParam().name);
  EXPECT_EQ(request, GetParam().request);
  // Each unknown option raises one alert, so "/q /z song.pdf" gives two, and parsing carries on to
  // the name.
  ASSERT_EQ(gAlerts.size(), GetParam().alerts);
  for (const std::string& alert : gAlerts) EXPECT_EQ(alert, "Unknown parameter in command line");
}

// An option is a slash with a single character, and a later name replaces an earlier one: in the
// third row the unquoted rest wins over "a.pdf". A line with "/p" alone still sets the print
// request, though without a name there is nothing to hand over.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ParseHandOverTest,
    ::testing::Values(
        // Of two quoted names only the second is handed over.
        ParseCase{"\"first.pdf\" \"second one.pdf\"", true, "second one.pdf", kVemoOpen, 0},
        // An unquoted name runs to the end of the line, blanks included.
        ParseCase{"my score part 2.pdf", true, "my score part 2.pdf", kVemoOpen, 0},
        ParseCase{"\"a.pdf\" rest of the line", true, "rest of the line", kVemoOpen, 0},
        ParseCase{"/p \"song.pdf\"", true, "song.pdf", kVemoPrint, 0},
        // An unknown option is reported; the name is still used.
        ParseCase{"/x \"song.pdf\"", true, "song.pdf", kVemoOpen, 1},
        ParseCase{"/q /z song.pdf", true, "song.pdf", kVemoOpen, 2},
        // A slash followed by more than one character is an absolute path.
        ParseCase{"/home/me/song.pdf", true, "/home/me/song.pdf", kVemoOpen, 0},
        ParseCase{"/p /home/me/song.pdf", true, "/home/me/song.pdf", kVemoPrint, 0},
        ParseCase{"\"unclosed name.pdf", true, "unclosed name.pdf", kVemoOpen, 0},
        ParseCase{"/p", false, "", kVemoPrint, 0},
        ParseCase{"   ", false, "", kVemoOpen, 0},
        ParseCase{"", false, "", kVemoOpen, 0}));

TEST_F(HandOverTest, WritesIntoTheFirstFreeNumberAndNeverOverwrites) {
  std::string folder = root_;
  std::ofstream(folder + "/00000000.tmp") << "keep 0";
  std::ofstream(folder + "/00000001.tmp") << "keep 1";
  // A link in the way is not followed.
  std::ofstream(folder + "/target") << "target";
  ASSERT_EQ(symlink((folder + "/target").c_str(), (folder + "/00000002.tmp").c_str()), 0);

  // Numbers 0 and 1 are files and 2 is a link, so 3 is the first free one. The start value 99
  // shows that the call really sets the number.
  uint32_t number = 99;
  ASSERT_TRUE(WriteHandOverFile(folder.c_str(), "/music/a.pdf", &number));
  EXPECT_EQ(number, 3u);
  // The name has 12 characters; the length 13 takes in the NUL that the file must end with.
  EXPECT_EQ(ReadWhole(folder + "/00000003.tmp"), std::string("/music/a.pdf", 13));
  EXPECT_EQ(ReadWhole(folder + "/00000000.tmp"), "keep 0");
  EXPECT_EQ(ReadWhole(folder + "/00000001.tmp"), "keep 1");
  EXPECT_EQ(ReadWhole(folder + "/target"), "target");

  ASSERT_TRUE(WriteHandOverFile(folder.c_str(), "b.pdf", &number));
  EXPECT_EQ(number, 4u);
}

TEST_F(HandOverTest, FailsInAFolderThatCannotBeWritten) {
  uint32_t number = 0;
  // The folder is not created on the way, and the search for a free number has to give up instead
  // of trying on without end.
  EXPECT_FALSE(WriteHandOverFile((root_ + "/missing").c_str(), "a.pdf", &number));
}

std::vector<std::pair<uint32_t, uint32_t>> gSent;
bool RecordSend(uint32_t request, uint32_t parameter) {
  gSent.push_back({request, parameter});
  return true;
}

TEST_F(HandOverTest, SendsTheRequestWithTheFileNumberAndAnAbsoluteName) {
  // The fixture does not empty this list, so each test that uses RecordSend clears it first.
  gSent.clear();
  ASSERT_TRUE(HandOverCommandLine("/p \"part one.pdf\"", RecordSend));
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0], std::make_pair(uint32_t{kVemoPrint}, uint32_t{0}));
  EXPECT_EQ(ReadWhole(PreferencesFolder() + "/00000000.tmp"),
            std::string("/home/user/scores/part one.pdf") + '\0');

  ASSERT_TRUE(HandOverCommandLine("/srv/b.pdf", RecordSend));
  ASSERT_EQ(gSent.size(), 2u);
  // The first file is still in the folder, so the second name gets number 1. It is absolute
  // already and is written without the start-up folder in front.
  EXPECT_EQ(gSent[1], std::make_pair(uint32_t{kVemoOpen}, uint32_t{1}));
  EXPECT_EQ(ReadWhole(PreferencesFolder() + "/00000001.tmp"), std::string("/srv/b.pdf") + '\0');
}

TEST_F(HandOverTest, WithoutANameNothingIsWrittenNorSent) {
  gSent.clear();
  // The result is false even though "/p" is a valid option: without a name there is no file and
  // therefore no number to send.
  EXPECT_FALSE(HandOverCommandLine("/p", RecordSend));
  EXPECT_TRUE(gSent.empty());
  EXPECT_FALSE(std::filesystem::exists(PreferencesFolder() + "/00000000.tmp"));
}

TEST_F(HandOverTest, ASecondStartTellsTheFirstAndHandsItsNameOver) {
  // The first start holds the guard and goes on.
  EXPECT_FALSE(FindRunningInstance());

  // The second start finds it, tells it, and ends.
  const char* second[] = {"korvalin", "/p", "song.pdf"};
  SetStartupCommandLine(3, const_cast<char**>(second));
  EXPECT_TRUE(FindRunningInstance());
  // The handed-over command line is cleared, so the second start keeps no name to open itself.
  EXPECT_STREQ(GetStartupCommandLine(), "");

  uint32_t message = 0, parameter = 0;
  // Messages arrive in the order sent: activate first, then print with the file's number 0. The
  // last receive returns false, which rules out a third.
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, uint32_t{kVemoActivate});
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, uint32_t{kVemoPrint});
  EXPECT_EQ(parameter, 0u);
  EXPECT_FALSE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(ReadWhole(PreferencesFolder() + "/00000000.tmp"),
            std::string("/home/user/scores/song.pdf") + '\0');
}

TEST_F(HandOverTest, AStartWithoutNamesOnlyActivates) {
  EXPECT_FALSE(FindRunningInstance());
  // Without a command line the second start still finds the first, but activation is the only
  // message it sends.
  ClearStartupCommandLine();
  EXPECT_TRUE(FindRunningInstance());
  uint32_t message = 0, parameter = 0;
  ASSERT_TRUE(PlatformReceiveFromInstance(&message, &parameter));
  EXPECT_EQ(message, uint32_t{kVemoActivate});
  EXPECT_FALSE(PlatformReceiveFromInstance(&message, &parameter));
}

}  // namespace startup_hand_over_test
