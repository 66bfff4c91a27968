// The update check: the order of version texts, the timing of the
// automatic check, the server's requests in its cookies, and the version
// query and data-file updates against the local HTTPS server.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/preferences/preferences.h"
#include "app/shell/installation.h"
#include "net/update_check.h"
#include "tests/net/net_home_support.h"
#include "toolbox/ui/alerts.h"

namespace update_check_test {

namespace fs = std::filesystem;

// The build part comes from the compile time, so it is computed, not written.
std::string LocalVersionText() {
  char text[64];
  // The build number is printed in upper-case hex with no padding, so 0x2F5AF gives "1.0.0 Build
  // 2F5AF". RunVersionQuery has to fill its local text in exactly this form.
  std::snprintf(text, sizeof text, "1.0.0 Build %lX", ProgramBuildNumber());
  return text;
}

// Only the order of the two numbers counts, and it is strict: equal versions are not newer, and
// the build part takes no part in the comparison. An empty server text never beats a real version,
// so a blank answer cannot announce an update.
TEST(VersionNumber, ServerAgainstLocalText) {
  struct Case {
    const char* server;
    const char* local;
    bool newer;
  };
  static const Case kCases[] = {
      {"1.0.7", "1.0.6 Build 1234", true},
      {"1.0.6", "1.0.6a Build 1234", false},
      {"1.0.6", "1.0.6 Build 1234", false},
      {"1.1.0", "1.0.29z9 Build 1", true},   // a minor step outweighs every lower part
      {"2.0.0", "1.29.29 Build 1", true},
      {"99.0.0", "1.0.0 Build 2F5AF", true},
      {"0.0.1", "1.0.0 Build 2F5AF", false},
      {"", "1.0.0", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(VersionNumber(c.server) > VersionNumber(c.local), c.newer) << c.server << " / " << c.local;
  }
}

// The weights are steps of 30: 900 for the third part, 27000 for the second, 810000 for the first.
// "1.2.3" is therefore 810000 + 54000 + 2700 = 866700. A suffix has to stay under 900, or
// "1.2.3b1" would pass "1.2.4". A bare letter ranks above the same letter with a number, so
// "1.2.3a2" comes before "1.2.3a".
TEST(VersionNumber, SuffixesOrderLettersAndTheirNumbers) {
  const char* kAscending[] = {"1.2.3", "1.2.3a1", "1.2.3a2", "1.2.3a", "1.2.3b1", "1.2.4"};
  // Comparing neighbours is enough, since the order of the whole list follows from each step being
  // strictly upward.
  for (size_t i = 1; i < sizeof kAscending / sizeof kAscending[0]; ++i) {
    EXPECT_LT(VersionNumber(kAscending[i - 1]), VersionNumber(kAscending[i])) << kAscending[i];
  }
  EXPECT_EQ(VersionNumber("1.2.3"), 810000 + 2 * 27000 + 3 * 900);
  EXPECT_EQ(VersionNumber("1.2.3 Build 1234"), VersionNumber("1.2.3"));
}

// The version text comes from the server, so its length is not bounded by good manners. With 5000
// digits in each part the result must still be larger than 99.0.0, which a sum wrapped to a
// negative value would fail, and stay below half the 64-bit range. A leading minus is carried
// through, so "-1.0.0" gives -810000.
TEST(VersionNumber, ForgedDigitsStayFinite) {
  const std::string huge(5000, '9');
  const int64_t number = VersionNumber((huge + "." + huge + "." + huge + "z" + huge).c_str());
  EXPECT_GT(number, VersionNumber("99.0.0"));
  EXPECT_LT(number, INT64_MAX / 2);
  EXPECT_EQ(VersionNumber("-1.0.0"), -810000);
}

// The version runs from the key to the first line end, zero byte or end of the body, and the key
// may stand anywhere in it. The body is passed with its length because it can hold zero bytes: the
// 14 bytes in the fifth case are the 10 of the key, "1.2" and the zero. A longer text is cut to
// leave room for the terminator.
TEST(UpdateAnswer, VersionTextAfterTheKey) {
  struct Case {
    std::string body;
    bool found;
    std::string version;
  };
  const Case kCases[] = {
      {"KRVP-VERS=1.0.7\r\nmore", true, "1.0.7"},
      {"junk KRVP-VERS=2.0.0 Build 12\n", true, "2.0.0 Build 12"},
      {"KRVP-VERS=", true, ""},
      {"VERS=1.0.7", false, ""},
      {std::string("KRVP-VERS=1.2\0x", 14), true, "1.2"},
      {"KRVP-VERS=" + std::string(5000, '9'), true, std::string(kVersionTextSize - 1, '9')},
  };
  for (const Case& c : kCases) {
    // Left unset on purpose of the check below: where the key is missing, the function itself must
    // still write an empty text.
    char version[kVersionTextSize];
    EXPECT_EQ(ReadServerVersion(c.body.data(), c.body.size(), version), c.found) << c.body.substr(0, 40);
    EXPECT_EQ(version, c.version) << c.body.substr(0, 40);
  }
}

// Each request is a name=value pair that ends at a semicolon or at the end of the text, and other
// cookies are passed over. An empty message is the same as none, and the two requests are
// independent of each other.
TEST(UpdateAnswer, CookiesAskForAMessageAndAQuit) {
  struct Case {
    const char* cookies;
    std::string message;
    bool quit;
  };
  const Case kCases[] = {
      {"Message=two words;Action=Quit", "two words", true},
      {"a=1;Message=hello", "hello", false},
      {"Action=Quit", "", true},
      {"Message=;b=2", "", false},
      {"", "", false},
  };
  for (const Case& c : kCases) {
    const ServerRequests requests = ReadServerRequests(c.cookies);
    EXPECT_EQ(requests.message, c.message) << c.cookies;
    EXPECT_EQ(requests.quit, c.quit) << c.cookies;
  }
  // 300 characters exceed the cap, so the message is shortened, not dropped.
  const std::string longMessage = "Message=" + std::string(300, 'm');
  EXPECT_EQ(ReadServerRequests(longMessage.c_str()).message, std::string(kServerMessageCap, 'm'));
}

// Adds the file of the last check's time to the scratch home. That file holds one decimal number
// and a line end, counted in seconds on the 1904 scale, so times written here can be compared
// directly with those the program stores.
class UpdateCheck : public NetHome {
 protected:
  std::string CheckFile() const { return home_.Settings() + kUpdateCheckFileName; }
  // std::time counts from 1970, so the offset moves it to the scale used in the file.
  static uint64_t Now() { return static_cast<uint64_t>(std::time(nullptr)) + kSecondsFrom1904To1970; }
  void WriteCheckTime(uint64_t time) { ScratchHome::WriteFile(CheckFile(), std::to_string(time) + "\n"); }
  // The leading "0" lets an empty or non-numeric text read as 0, where std::stoull would otherwise
  // throw. It does not change a real number, as the base stays 10.
  uint64_t CheckTime() const { return std::stoull("0" + ScratchHome::ReadFile(CheckFile())); }
};

// IsUpdateCheckTime does more than answer: when a check is due it also stores the current time, so
// asking twice in a row gives true and then false. When none is due the file must stay as it was,
// or frequent starts would keep pushing the next check away.
TEST_F(UpdateCheck, DueThreeDaysAfterTheLastCheck) {
  struct Case {
    const char* what;
    long ageDays;  // -1: no file
    bool due;
  };
  static const Case kCases[] = {{"no file", -1, true}, {"two days", 2, false}, {"four days", 4, true}};
  for (const Case& c : kCases) {
    fs::remove(CheckFile());
    // For the "no file" case the age of -1 wraps around and gives a time one day ahead. It does no
    // harm, as the value is neither written nor compared in that case.
    const uint64_t last = Now() - static_cast<uint64_t>(c.ageDays) * 86400;
    if (c.ageDays >= 0) WriteCheckTime(last);
    EXPECT_EQ(IsUpdateCheckTime(), c.due) << c.what;
    if (c.due) {
      // The five seconds allow for the clock moving on between the call and this line.
      EXPECT_GE(CheckTime(), Now() - 5) << c.what;  // a new time
      EXPECT_EQ(ScratchHome::ReadFile(CheckFile()).back(), '\n');
    } else {
      EXPECT_EQ(CheckTime(), last) << c.what;
    }
  }
  // A damaged file counts as none.
  ScratchHome::WriteFile(CheckFile(), "garbage");
  EXPECT_TRUE(IsUpdateCheckTime());
  ForgetLastUpdateCheck();
  EXPECT_FALSE(fs::exists(CheckFile()));
}

// Creating the updates folder also removes the stored check time, so the next automatic check is
// due at once. The second half enters a folder that already exists and must leave the time alone,
// otherwise the three-day wait would never take effect.
TEST_F(UpdateCheck, ANewVersionsUpdatesFolderForgetsTheLastCheck) {
  WriteCheckTime(Now());
  ASSERT_FALSE(fs::exists(updates_));
  ASSERT_TRUE(EnterUpdatesFolder());
  EXPECT_TRUE(fs::is_directory(updates_));
  EXPECT_FALSE(fs::exists(CheckFile()));
  // Once made, the folder keeps the next check's time.
  WriteCheckTime(Now());
  ForgetUpdatesFolder();
  ASSERT_TRUE(EnterUpdatesFolder());
  EXPECT_TRUE(fs::exists(CheckFile()));
}

// The same call is made twice with only the stored time changed, two days old and then four. The
// first must leave both the request log and the time untouched; the second must send the query and
// renew the time. The server offers 0.0.1, which is older than the program, so no question to the
// user gets in the way.
TEST_F(UpdateCheck, AnAutomaticCheckThatIsNotDueSendsNoRequest) {
  std::string base;
  if (!LocalServer("update/vers-0.0.1", &base)) GTEST_SKIP() << "no local HTTPS server";
  std::snprintf(gInternetSettings.updateServer, kServerAddressSize, "%s", base.c_str());
  const uint64_t last = Now() - 2 * 86400;
  WriteCheckTime(last);
  const std::string before = RequestLog();
  CheckForUpdates(true);
  EXPECT_EQ(RequestLog(), before);
  EXPECT_EQ(CheckTime(), last);
  WriteCheckTime(Now() - 4 * 86400);
  CheckForUpdates(true);
  // The search starts where the log ended before the calls, so requests from earlier tests cannot
  // satisfy it.
  EXPECT_NE(RequestLog().find("vers-0.0.1/cgi-bin/getvers/getvers.pl?prod=KRVP", before.size()), std::string::npos);
  EXPECT_GE(CheckTime(), Now() - 5);
}

// RunVersionQuery returns whether the server's version is newer and gives the reason in the
// status. The local text is filled in even when the query fails, while the server text is then
// empty. The silent flag turns a missing key into a normal end, as the two "nokey" rows show.
TEST_F(UpdateCheck, VersionQueryAgainstTheServer) {
  struct Case {
    const char* folder;
    bool silent;
    bool newer;
    int16_t status;
    const char* server;
  };
  static const Case kCases[] = {
      {"update/vers-99.0.0", false, true, kVersionQueryDone, "99.0.0"},
      {"update/vers-0.0.1", false, false, kVersionQueryDone, "0.0.1"},
      {"update/nokey", false, false, kVersionKeyMissing, ""},
      {"update/nokey", true, false, kVersionQueryDone, ""},
      {"update/empty", false, false, kVersionEmptyAnswer, ""},
      {"update/huge", false, false, kVersionNoAnswer, ""},      // past the text cap
      {"update/cookies", false, false, kVersionNoAnswer, ""},   // past the header cap
      {"status/404", false, false, kVersionNoAnswer, ""},
  };
  for (const Case& c : kCases) {
    std::string base;
    if (!LocalServer(c.folder, &base)) GTEST_SKIP() << "no local HTTPS server";
    std::snprintf(gInternetSettings.updateServer, kServerAddressSize, "%s", base.c_str());
    char local[kVersionTextSize];
    char server[kVersionTextSize];
    // A fixed start value, so that the comparison below never reads an unset variable.
    int16_t status = -1;
    EXPECT_EQ(RunVersionQuery(c.silent, local, server, &status), c.newer) << c.folder;
    EXPECT_EQ(status, c.status) << c.folder;
    EXPECT_STREQ(server, c.server) << c.folder;
    EXPECT_EQ(local, LocalVersionText()) << c.folder;
  }
}

// Checks what leaves the machine. An e-mail address is set first, because its absence from the
// request would prove nothing if there were none to send.
TEST_F(UpdateCheck, TheRequestNamesTheInstallationAndNeverTheAddress) {
  std::string base;
  if (!LocalServer("update/vers-0.0.1", &base)) GTEST_SKIP() << "no local HTTPS server";
  std::snprintf(gInternetSettings.updateServer, kServerAddressSize, "%s", base.c_str());
  std::snprintf(gInternetSettings.email, sizeof gInternetSettings.email, "%s", "ann@example.org");
  const size_t from = RequestLog().size();
  char local[kVersionTextSize];
  char server[kVersionTextSize];
  int16_t status = -1;
  RunVersionQuery(false, local, server, &status);
  const std::string head = RequestLog().substr(from);
  std::string sent = LocalVersionText();
  // The local text has two spaces, around "Build", and a query string carries them as plus signs.
  // Each line replaces the first space still left.
  sent[sent.find(' ')] = '+';
  sent[sent.find(' ')] = '+';
  EXPECT_NE(head.find("getvers.pl?prod=KRVP&vers=" + sent + "&lang="), std::string::npos) << head;
  // The line end right after the id shows that the cookie header carries nothing else.
  EXPECT_NE(head.find(std::string("\r\nCookie: id=") + GetInstallationId() + "\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("me="), std::string::npos) << head;
  // Base64 turns three bytes into four characters, so "ann" at the start becomes "YW5u" whatever
  // follows it.
  EXPECT_EQ(head.find("YW5u"), std::string::npos) << head;  // the address in Base64
}

// With no server address the query must fail by itself and not fall back on another host. The data
// file is really there, so the refusal to update it comes from the missing server and not from a
// missing file.
TEST_F(UpdateCheck, WithoutAServerNothingIsAsked) {
  char local[kVersionTextSize];
  char server[kVersionTextSize];
  int16_t status = -1;
  EXPECT_FALSE(RunVersionQuery(false, local, server, &status));
  EXPECT_EQ(status, kVersionNoAnswer);
  ScratchHome::WriteFile(data_ + "newA.dat", "installed");
  EXPECT_FALSE(UpdateDataFile(data_.c_str(), "newA.dat"));
}

// The recorder below is a plain function without access to a test object, so the list is shared by
// the whole process. It keeps its entries from one test to the next, and each test has to clear it
// before the call it watches.
std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

// Every alert recorded; a question is answered "no" (the second button),
// whatever buttons the resource files give it.
int16_t AnswerNo(int16_t, const char* message, int16_t) {
  // Stores a copy, so the text can still be checked once the caller's buffer is gone.
  Alerts().push_back(message);
  return 2;
}

// A check the user asked for always has to say something: each case expects exactly one alert,
// even when there is no update. Failures that the query reports with one status, such as a body
// that is too large and a missing address, must still be told apart in the words of the alert.
TEST_F(UpdateCheck, TheMenuCheckReportsItsOutcome) {
  struct Case {
    const char* folder;  // "": no server
    const char* alert;
  };
  static const Case kCases[] = {
      {"update/vers-0.0.1", ""},  // status text 20, whatever its words
      {"update/nokey", "Error #IUP005 : Invalid setup file on server, can't check update."},
      {"update/huge", "too large"},
      {"", "not configured"},
  };
  const StandardAlertScript saved = SetStandardAlertScript(AnswerNo);
  for (const Case& c : kCases) {
    std::string base;
    // An empty folder name skips the local server and leaves base empty, which clears the server
    // address for that case.
    if (*c.folder && !LocalServer(c.folder, &base)) GTEST_SKIP() << "no local HTTPS server";
    std::snprintf(gInternetSettings.updateServer, kServerAddressSize, "%s", base.c_str());
    Alerts().clear();
    CheckForUpdates(false);
    ASSERT_EQ(Alerts().size(), 1u) << c.folder;
    // An empty expected text is found in every string, so the first case checks only that there
    // was an alert.
    EXPECT_NE(Alerts()[0].find(c.alert), std::string::npos) << Alerts()[0];
  }
  SetStandardAlertScript(saved);
}

// At start-up a newer version is a question; "no" leaves the program
// running and asks for no data file.
TEST_F(UpdateCheck, TheStartUpCheckAsksBeforeItQuits) {
  std::string base;
  if (!LocalServer("update/vers-99.0.0", &base)) GTEST_SKIP() << "no local HTTPS server";
  std::snprintf(gInternetSettings.updateServer, kServerAddressSize, "%s", base.c_str());
  // Gives the update step a file it could ask for; without one, the missing "file=" request at the
  // end would prove nothing.
  ScratchHome::WriteFile(data_ + "newA.dat", "installed");
  // The question's "yes" and "no" come from the language file.
  const int16_t language = gInterfaceLanguage;
  gInterfaceLanguage = 1;
  ASSERT_TRUE(OpenLanguageResources());
  const StandardAlertScript saved = SetStandardAlertScript(AnswerNo);
  Alerts().clear();
  const size_t from = RequestLog().size();
  CheckForUpdates(true);
  // Everything is put back before the checks on the alerts, since a failing ASSERT leaves the test
  // at once.
  SetStandardAlertScript(saved);
  CloseLanguageResources();
  gInterfaceLanguage = language;
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find(LocalVersionText()), std::string::npos) << Alerts()[0];
  EXPECT_NE(Alerts()[0].find("99.0.0"), std::string::npos) << Alerts()[0];
  EXPECT_EQ(RequestLog().find("file=", from), std::string::npos);
}

// Standard error is where EXPECT_EXIT looks for its pattern, so both hooks print there.
void PrintShown(const char* text) { std::fprintf(stderr, "shown: %s\n", text); }
void PrintSaved() { std::fprintf(stderr, "preferences saved\n"); }

// What the server asks, with every report on standard error; exit code 3
// when the process was not ended.
void ApplyAndReport(TestInterface* ui, const char* cookies) {
  ui->ops.ShowErrorReport = PrintShown;
  ui->ops.ShowAlert = PrintShown;
  gPreferencesChanged = PrintSaved;
  ApplyServerRequests(cookies);
  std::exit(3);
}

// The message is shown, then the quit steps run (the preferences are
// saved) and the process ends with 0.
TEST_F(UpdateCheck, AServerQuitGoesThroughTheQuitSteps) {
  // A fresh process: a forked copy would run this one's exit handlers,
  // which stop the local servers of the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The hooks are replaced only in the child process, so this test's own interface still records
  // the message sent further down. The pattern also fixes the order: the message has to appear
  // before the preferences are saved.
  EXPECT_EXIT(ApplyAndReport(&ui_, "Message=two words;Action=Quit"), ::testing::ExitedWithCode(0),
              "shown: two words\n.*preferences saved");
  // A message alone ends nothing.
  ApplyServerRequests("Message=only this");
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back(), "only this");
}

// Adds the two ends of a data-file update: the scenario the server plays and the content the
// program would then read.
class DataFileUpdates : public UpdateCheck {
 protected:
  // Returns false when there is no server and leaves the skip to the caller, because GTEST_SKIP
  // only returns from the function it stands in.
  bool UseServer(const char* scenario) {
    std::string base;
    if (!LocalServer(std::string("update/") + scenario, &base)) return false;
    std::snprintf(gInternetSettings.updateServer, kServerAddressSize, "%s", base.c_str());
    return true;
  }
  std::string Opened(const char* name) {
    FILE* file = OpenNewestDataFile(name);
    if (!file) return "<none>";
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return std::string(buffer, n);
  }
};

TEST_F(DataFileUpdates, AnsweredBytesBecomeTheCopyThatIsOpened) {
  if (!UseServer("files")) GTEST_SKIP() << "no local HTTPS server";
  ScratchHome::WriteFile(data_ + "newA.dat", "installed");
  ScratchHome::WriteFile(data_ + "old.dat", "installed");
  // A fixed modification time makes the time= value in the request predictable.
  utimbuf times = {1000000000, 1000000000};
  ASSERT_EQ(utime((data_ + "newA.dat").c_str(), &times), 0);
  const size_t from = RequestLog().size();
  EXPECT_TRUE(UpdateDataFile(data_.c_str(), "newA.dat"));
  EXPECT_EQ(ScratchHome::ReadFile(updates_ + "newA.dat"), "updated newA.dat");
  EXPECT_EQ(Opened("newA.dat"), "updated newA.dat");
  // The space at the end of the pattern closes the request target, so nothing may follow the time.
  EXPECT_NE(RequestLog().find("getvers.pl?file=newA.dat&time=1000000000 ", from), std::string::npos);
  // An empty answer changes nothing.
  EXPECT_FALSE(UpdateDataFile(data_.c_str(), "old.dat"));
  EXPECT_FALSE(fs::exists(updates_ + "old.dat"));
  EXPECT_EQ(Opened("old.dat"), "installed");
  // Only a file the folder holds, under a plain name, is asked for.
  EXPECT_FALSE(UpdateDataFile(data_.c_str(), "newMissing.dat"));
  EXPECT_FALSE(UpdateDataFile(data_.c_str(), "../newA.dat"));
  EXPECT_FALSE(fs::exists(updates_ + "newMissing.dat"));
}

// A file from a subfolder is written directly into the updates folder, without its "OCRData/"
// part. The link has a name like the others but points outside the data folder, so the walk has to
// pass it by. Neither it nor plain.dat counts as refused.
TEST_F(DataFileUpdates, TheWalkCoversSubfoldersAndStaysInside) {
  if (!UseServer("files")) GTEST_SKIP() << "no local HTTPS server";
  ScratchHome::WriteFile(data_ + "OCRData/newFilter.dat", "installed");
  ScratchHome::WriteFile(data_ + "plain.dat", "installed");
  ScratchHome::WriteFile(home_.Home() + "/newOutside.dat", "outside");
  fs::create_symlink(home_.Home() + "/newOutside.dat", data_ + "newLink.dat");
  DataFileReport report;
  EXPECT_TRUE(UpdateDataFilesIn(data_.c_str(), false, &report));
  ASSERT_EQ(report.written.size(), 1u);
  EXPECT_EQ(report.written[0], updates_ + "newFilter.dat");
  EXPECT_TRUE(report.refused.empty());
  EXPECT_FALSE(fs::exists(updates_ + "newLink.dat"));
  EXPECT_FALSE(fs::exists(updates_ + "plain.dat"));
}

// A file that is too large ends up in the refused list with its name and a reason, and makes the
// whole call return false.
TEST_F(DataFileUpdates, AFilePastTheCapIsRefusedAndNothingWritten) {
  if (!UseServer("bigfile")) GTEST_SKIP() << "no local HTTPS server";
  ScratchHome::WriteFile(data_ + "big.dat", "installed");
  DataFileReport report;
  EXPECT_FALSE(UpdateDataFilesIn(data_.c_str(), false, &report));
  EXPECT_TRUE(report.written.empty());
  ASSERT_EQ(report.refused.size(), 1u);
  EXPECT_NE(report.refused[0].find("big.dat: "), std::string::npos);
  // The folder has to exist here, as fs::is_empty throws otherwise; being empty, it holds no
  // partly written file either.
  EXPECT_TRUE(fs::is_empty(updates_));
  EXPECT_EQ(Opened("big.dat"), "installed");
}

}  // namespace update_check_test
