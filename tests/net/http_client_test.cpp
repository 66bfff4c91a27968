// The HTTP client against a local HTTPS server: answers, caps, time-outs,
// uploads and the server-mode text requests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/internet_settings.h"
#include "net/sockets.h"
#include "recognition/command_line.h"
#include "tests/net/local_servers.h"
#include "tests/support/test_interface.h"

namespace http_client_test {

// Global because the ShowAlert callback captures nothing and so cannot reach the fixture.
std::vector<std::string> gReports;

// Each test talks to the local HTTPS server with no proxy. SetUp saves the global message flag and
// settings and TearDown puts them back, so a test may change either freely; the net limits return
// to their defaults.
class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (LocalServerPort("server") == 0) GTEST_SKIP() << "no local HTTPS server (python3, openssl)";
    setenv("KORVALIN_CA_FILE", (LocalCertificateFolder() + "/ca.pem").c_str(), 1);
    gReports.clear();
    ui_.ops.ShowAlert = [](const char* text) { gReports.push_back(text); };
    savedSilenced_ = gEngineMessagesSilenced;
    // Messages must not be silenced here, or the tests that count entries in gReports would find
    // none.
    gEngineMessagesSilenced = 0;
    savedSettings_ = gInternetSettings;
    SetProxySettings(kProxyNone, 0, 0, nullptr, nullptr, nullptr, nullptr);
    char pattern[] = "/tmp/korvalin-http-test-XXXXXX";
    scratch_ = mkdtemp(pattern);
  }
  void TearDown() override {
    gEngineMessagesSilenced = savedSilenced_;
    gInternetSettings = savedSettings_;
    gNetLimits = kDefaultNetLimits;
    // TearDown also runs when SetUp skipped; scratch_ is then still empty and there is no folder
    // to remove.
    if (!scratch_.empty()) std::system(("rm -rf '" + scratch_ + "'").c_str());
  }
  static std::string Host() { return LocalHost("server"); }
  // Takes the length from the handle and not from a terminator, so it also suits bodies fetched
  // without the added NUL.
  static std::string Text(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }
  void UseSharingServer(const std::string& base) {
    std::snprintf(gInternetSettings.sharingServer, kServerAddressSize, "%s", base.c_str());
  }

  TestInterface ui_;
  uint8_t savedSilenced_ = 0;
  InternetSettings savedSettings_ = {};
  std::string scratch_;
};

// In the third case the body begins after LF LF, so the CR LF CR LF that follows stays in it as
// data.
TEST_F(HttpClient, TheBodyStartsAfterTheEarliestEmptyLine) {
  struct Case {
    const char* path;
    const char* body;
  };
  constexpr Case kCases[] = {
      {"raw/lflf", "ab"},
      {"raw/crcr", "ab"},
      {"raw/lflf-before-crlf", "ab\r\n\r\ncd"},
  };
  for (const Case& c : kCases) {
    Handle body = HttpGet(Host().c_str(), c.path, false, true, nullptr, nullptr);
    ASSERT_NE(body, nullptr) << c.path << " " << GetHttpErrorText();
    EXPECT_EQ(Text(body), c.body) << c.path;
    DisposeHandle(body);
  }
  EXPECT_TRUE(gReports.empty());
}

TEST_F(HttpClient, AnAnswerWithoutAnEmptyLineIsReportedEvenWhenReportsAreOff) {
  EXPECT_EQ(HttpGet(Host().c_str(), "raw/noempty", false, false, nullptr, nullptr), nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix and lets the rest
  // of the text vary.
  EXPECT_EQ(gReports[0].rfind("Error #IUP007 : No Data : ", 0), 0u) << gReports[0];
}

// Byte i of the served body is i % 251, so the last of 300 bytes is 299 % 251 = 48. The terminator
// comes after it at index 300 and makes the handle 301 bytes long.
TEST_F(HttpClient, KeepTerminatorAddsOneNulByte) {
  for (bool keep : {false, true}) {
    Handle body = HttpGet(Host().c_str(), "bytes/300", keep, true, nullptr, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(GetHandleSize(body), keep ? 301 : 300);
    if (keep) {
      EXPECT_EQ((*body)[300], 0);
    }
    EXPECT_EQ(static_cast<uint8_t>((*body)[299]), 299 % 251);
    DisposeHandle(body);
  }
}

TEST_F(HttpClient, SetCookieValuesAreCollectedAndTheCookieLineSent) {
  Handle collector = NewHandle(0);
  Handle body = HttpGet(Host().c_str(), "raw/cookies", true, true, nullptr, collector);
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(*body, "ok");
  // Seven characters of "a=1;b=2" and the terminating NUL make 8.
  ASSERT_EQ(GetHandleSize(collector), 8);
  EXPECT_STREQ(*collector, "a=1;b=2");
  DisposeHandle(body);
  DisposeHandle(collector);

  Handle echo = HttpGet(Host().c_str(), "echo/a b/\xC3\xA9", true, true, "a=1;b=2", nullptr);
  ASSERT_NE(echo, nullptr);
  // The echoed request shows the escaping on the wire: the blank becomes '+', the two bytes above
  // 0x7F become %C3%A9, and the Cookie line stands before the empty line that ends the headers.
  EXPECT_EQ(std::string(*echo), "GET /echo/a+b/%C3%A9 HTTP/1.0\r\nHost: " + Host() + "\r\nCookie: a=1;b=2\r\n\r\n");
  DisposeHandle(echo);
  // A cookie may not end the header line early.
  EXPECT_EQ(HttpGet(Host().c_str(), "echo", true, false, "a=1\r\nX-Evil: 1", nullptr), nullptr);
}

// Each path fails through both entries. HttpGet returns null and leaves a report, while
// HttpGetToFile returns -3 and must leave no file behind, not even a partial one.
TEST_F(HttpClient, OnlyAWholeBodyOfStatus200Counts) {
  for (const char* path : {"status/404", "short", "raw/nolength", "raw/silent"}) {
    gReports.clear();
    EXPECT_EQ(HttpGet(Host().c_str(), path, false, true, nullptr, nullptr), nullptr) << path;
    EXPECT_FALSE(gReports.empty()) << path;
    const std::string file = scratch_ + "/out.bin";
    EXPECT_EQ(HttpGetToFile(Host().c_str(), path, file.c_str()), -3) << path;
    EXPECT_NE(access(file.c_str(), F_OK), 0) << path;
  }
}

TEST_F(HttpClient, AFileIsWrittenWholeOrNotAtAll) {
  const std::string file = scratch_ + "/song.bin";
  ASSERT_EQ(HttpGetToFile(Host().c_str(), "bytes/70000", file.c_str()), 0) << GetHttpErrorText();
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_EQ(bytes.str().size(), 70000u);
  EXPECT_EQ(static_cast<uint8_t>(bytes.str()[69999]), 69999 % 251);
  // The folder does not exist, so the target cannot be created; that gives -43, distinct from the
  // -3 of a failed transfer.
  EXPECT_EQ(HttpGetToFile(Host().c_str(), "bytes/10", (scratch_ + "/no/such/folder/x").c_str()), -43);
}

// A refused answer must give exactly one report, carrying the kNetTooLarge text. The text cap
// counts the body without its terminator: 1048576 bytes pass and come back as a handle of 1048577,
// while a body of 1048577 bytes is refused.
TEST_F(HttpClient, HugeAnswersStopAtTheirCap) {
  struct Case {
    const char* path;
    bool keepTerminator;
  };
  constexpr Case kCases[] = {
      {"huge", false},           // 100 MiB announced: past the file cap
      {"bytes/1048577", true},   // a text one byte past its cap
      {"long-header", false},    // a header line of 1 MiB
  };
  for (const Case& c : kCases) {
    gReports.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGet(Host().c_str(), c.path, c.keepTerminator, true, nullptr, nullptr), nullptr) << c.path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.path;
    ASSERT_EQ(gReports.size(), 1u) << c.path;
    EXPECT_NE(gReports[0].find(GetNetErrorText(kNetTooLarge)), std::string::npos) << gReports[0];
  }
  Handle text = HttpGet(Host().c_str(), "bytes/1048576", true, true, nullptr, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(GetHandleSize(text), 1048577);
  DisposeHandle(text);
}

TEST_F(HttpClient, AServerSilentAfterItsHeadersTimesOut) {
  // Shortens the idle limit so the test ends quickly; the bound of 10 seconds below leaves slack
  // for a slow machine. TearDown restores the default limits.
  gNetLimits.idleSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGet(Host().c_str(), "silent-after-headers", false, true, nullptr, nullptr), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_NE(gReports[0].find(GetNetErrorText(kNetTimedOut)), std::string::npos) << gReports[0];
}

// A null report means that success must stay quiet. Otherwise one report is expected and its tail
// is compared, so the words before the server's text may vary. The empty string for the silent
// server matches any tail, leaving only the count and the code to check.
TEST_F(HttpClient, AnUploadSucceedsOnlyWithNumberSignZeroZeroOk) {
  struct Case {
    const char* answer;
    int16_t code;
    const char* report;
  };
  constexpr Case kCases[] = {
      {"upload-ok", kNetOK, nullptr},
      {"upload-bad", kNetRefusedByServer, "12 bad"},
      {"silent", kNetRefusedByServer, ""},
  };
  // One package serves all three posts: HttpPostPackage leaves it with the caller, who disposes of
  // it after the loop.
  Handle package = NewHandle(1500);
  std::memset(*package, 'p', 1500);
  for (const Case& c : kCases) {
    gReports.clear();
    UseSharingServer("https://" + Host() + "/raw/" + c.answer);
    EXPECT_EQ(HttpPostPackage(package), c.code) << c.answer;
    if (c.report) {
      ASSERT_EQ(gReports.size(), 1u) << c.answer;
      EXPECT_EQ(gReports[0].substr(gReports[0].size() - std::strlen(c.report)), c.report) << gReports[0];
    } else {
      EXPECT_TRUE(gReports.empty()) << gReports[0];
    }
  }
  DisposeHandle(package);
}

TEST_F(HttpClient, TheTextRequestSkipsTheLineBreaksBeforeItsBody) {
  UseSharingServer("https://" + Host() + "/raw/job");
  Handle answer = FetchServerJob("p=KRV");
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(*answer, "file.pdf");
  DisposeHandle(answer);
  UseSharingServer("https://" + Host() + "/raw/silent");
  answer = HttpPostForBody("p=KRV");
  ASSERT_NE(answer, nullptr) << GetHttpErrorText();
  // A server that closes without a word gives an empty text of one NUL byte here, not null,
  // whereas HttpGet treats the same path as a failure.
  EXPECT_EQ(GetHandleSize(answer), 1);
  EXPECT_STREQ(*answer, "");
  DisposeHandle(answer);
  UseSharingServer("https://" + Host() + "/echo");
  // The length 12 is passed apart from the text and covers "posted bytes" without its NUL. The
  // echo must have the same 12 bytes, since Text compares the whole handle.
  answer = HttpPostToAddress(("https://" + Host() + "/echo").c_str(), "posted bytes", 12);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(Text(answer), "posted bytes");
  DisposeHandle(answer);
}

// The reports pile up through the test: the first two come from the empty address, one for each
// entry, and the third from the http address. Both causes share the code kNetCannotConnect, so
// only the wording tells them apart.
TEST_F(HttpClient, WithoutASharingServerNothingIsSent) {
  gInternetSettings.sharingServer[0] = 0;
  Handle package = NewHandle(10);
  EXPECT_EQ(HttpPostPackage(package), kNetCannotConnect);
  EXPECT_EQ(HttpPostForBody("p=KRV"), nullptr);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_NE(gReports[0].find("not configured"), std::string::npos) << gReports[0];
  UseSharingServer("http://" + Host());
  EXPECT_EQ(HttpPostPackage(package), kNetCannotConnect);
  ASSERT_EQ(gReports.size(), 3u);
  EXPECT_NE(gReports[2].find("not an https address"), std::string::npos) << gReports[2];
  DisposeHandle(package);
}

TEST_F(HttpClient, EveryEntryFailsInACommandLineJob) {
  gCommandLineJob = 1;
  // This address accepts uploads in the upload test, so the refusal below comes from the job flag
  // and not from the server.
  UseSharingServer("https://" + Host() + "/raw/upload-ok");
  Handle package = NewHandle(10);
  EXPECT_EQ(HttpGet(Host().c_str(), "bytes/10", false, false, nullptr, nullptr), nullptr);
  EXPECT_EQ(HttpGetToFile(Host().c_str(), "bytes/10", (scratch_ + "/x").c_str()), -3);
  EXPECT_EQ(HttpPostPackage(package), kNetNoLibrary);
  EXPECT_EQ(HttpPostForBody("p=KRV"), nullptr);
  // TearDown does not reset this flag. The checks above are EXPECT and not ASSERT, so a failing
  // one still reaches this line and later tests can use the network.
  gCommandLineJob = 0;
  DisposeHandle(package);
}

}  // namespace http_client_test
