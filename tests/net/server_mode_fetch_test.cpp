// The job fetch as the server mode's loop sees it: no job or no answer
// asks again in a minute with the mode left on; a job that could not be
// stored, or no sharing server set, ends the mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/server/server_mode.h"
#include "net/internet_settings.h"
#include "net/share_package.h"
#include "platform/clock_table.h"
#include "tests/net/local_servers.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/events.h"

namespace server_mode_fetch_test {

namespace fs = std::filesystem;

TEST(ServerModeJobResult, NetResultsInTheLoopsTerms) {
  struct Case {
    const char* what;
    int fetched;
    int loop;
  };
  const Case cases[] = {
      {"a job stored", 1, 1},
      {"no job, no answer", -1, 0},
      {"a named job that could not be written", 0, -1},
      {"any other value", 2, -1},
      {"any other negative value", -2, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerModeJobResult(c.fetched), c.loop) << c.what;
}

uint64_t gMilliseconds = 0;
uint64_t FakeMilliseconds() { return gMilliseconds; }
std::vector<std::string> gLines;
std::vector<std::string> gAlerts;

bool NoPublish(const char*, const char*, const char*, PDFDocument*) { return false; }

struct ServerModeFetch : testing::Test {
  std::string root;
  std::string savedTmp;
  PlatformClockOps clock{};
  const PlatformClockOps* previousClock = nullptr;
  ServerNetwork savedNetwork{};
  InternetSettings savedSettings{};
  TestInterface ui;

  void SetUp() override {
    if (LocalServerPort("server") == 0) GTEST_SKIP() << "no local HTTPS server (python3, openssl)";
    setenv("KORVALIN_CA_FILE", (LocalCertificateFolder() + "/ca.pem").c_str(), 1);
    gAlerts.clear();
    ui.ops.ShowAlert = [](const char* text) { gAlerts.push_back(text); };
    ui.ops.ShowErrorReport = [](const char* text) { gAlerts.push_back(text); };
    char pattern[] = "/tmp/korvalin-fetch-test-XXXXXX";
    root = mkdtemp(pattern);
    if (const char* tmp = std::getenv("TMPDIR")) savedTmp = tmp;
    setenv("TMPDIR", root.c_str(), 1);
    clock = *PlatformClock();
    clock.Milliseconds = FakeMilliseconds;
    previousClock = SetPlatformClock(&clock);
    gMilliseconds = 1000000;
    InternetSettingsAtHand();
    savedSettings = gInternetSettings;
    savedNetwork = gServerNetwork;
    gServerNetwork.FetchServerJobFile = FetchServerModeJob;
    gServerNetwork.PublishConvertedScore = NoPublish;
    gServerNetwork.BrandelLog = [](const char* line) { gLines.emplace_back(line); };
    gLines.clear();
    gServerMode = {1, 0, 0, 0, 0};
  }
  void TearDown() override {
    if (root.empty()) return;
    gServerMode = {0, 0, 0, 0, 0};
    gServerNetwork = savedNetwork;
    gInternetSettings = savedSettings;
    SetPlatformClock(previousClock);
    if (savedTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp.c_str(), 1);
    fs::remove_all(root);
  }
  long Count(const std::string& text) const {
    long count = 0;
    for (const std::string& line : gLines)
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }
};

// Every way of getting no job keeps the mode on and asks again after a
// minute: an empty queue, an answer that names no file, a refused request,
// an unreachable server. A job that cannot be stored ends it, and so does
// a server setting from which no job can ever come.
TEST_F(ServerModeFetch, OnlyAJobThatCannotBeStoredOrNoServerEndsTheMode) {
  struct Case {
    const char* what;
    std::string server;
    bool stays;
  };
  const std::string host = "https://" + LocalHost("server");
  const Case cases[] = {
      {"an empty queue", host + "/update/empty", true},
      {"an answer without a file name", host + "/echo", true},
      {"an error status", host + "/status/404", true},
      {"a server that does not answer", "https://127.0.0.1:1", true},
      {"no server set", "", false},
      {"a server that is not https", "http://127.0.0.1:1", false},
      {"a job named as a dot file", host + "/raw/dotfile-job", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::snprintf(gInternetSettings.sharingServer, kServerAddressSize, "%s", c.server.c_str());
    gLines.clear();
    gServerMode = {1, 0, 0, 0, 0};
    PollBrandelServer();
    EXPECT_EQ(gServerMode.on, c.stays ? 1 : 0);
    EXPECT_EQ(Count("Brandel : No file to process"), c.stays ? 1 : 0);
    EXPECT_EQ(Count("Brandel : Server error."), c.stays ? 0 : 1);
    if (!c.stays) continue;
    EXPECT_EQ(gServerMode.nextPoll - TickCount(), 3600u);

    // Not before the minute is over; then the loop asks again.
    gMilliseconds += 59000;
    PollBrandelServer();
    EXPECT_EQ(Count("Brandel : No file to process"), 1);
    gMilliseconds += 2000;
    PollBrandelServer();
    EXPECT_EQ(gServerMode.on, 1);
    EXPECT_EQ(Count("Brandel : No file to process"), 2);
  }
  // Unattended: nothing waits for a person.
  EXPECT_TRUE(gAlerts.empty()) << gAlerts.front();
  // Nothing of the jobs is left: no job folder, no job file.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("brandel-", 0) == std::string::npos && name != ".bashrc") << entry.path();
  }
}

}  // namespace server_mode_fetch_test
