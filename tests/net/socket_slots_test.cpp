// The connection slots against a local HTTPS server and proxies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/sockets.h"
#include "recognition/command_line.h"
#include "tests/net/local_servers.h"

namespace socket_slots_test {

// The slots, the proxy settings, the limits and the CA variable are shared by the whole process,
// so the fixture sets a known state before a test and undoes it afterwards. The CA file makes the
// local server's certificate acceptable to the client.
class SocketSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and the test body is not run, but gtest still calls
    // TearDown.
    if (LocalServerPort("server") == 0) GTEST_SKIP() << "no local HTTPS server (python3, openssl)";
    setenv("KORVALIN_CA_FILE", (LocalCertificateFolder() + "/ca.pem").c_str(), 1);
    SetProxySettings(kProxyNone, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Closing by index also frees slots that a test left open when an ASSERT returned early. Slots
    // that were not open answer kNetOK.
    for (int16_t i = 0; i < kSocketSlotCount; ++i) SocketClose(i);
    SetProxySettings(kProxyNone, 0, 0, nullptr, nullptr, nullptr, nullptr);
    gNetLimits = kDefaultNetLimits;
  }
  static std::string Host() { return LocalHost("server"); }
  // Receives until something arrives or the code is not 0.
  static int16_t ReceiveSome(int16_t slot, std::string* text) {
    // The bound keeps a silent connection from hanging the test. After 500 empty polls the result
    // is kNetOK with nothing added, so callers loop on it until another code comes.
    for (int tries = 0; tries < 500; ++tries) {
      char buffer[256];
      // The length goes in as the capacity and comes back as the byte count, so it must be set
      // again before each call.
      uint16_t length = sizeof buffer;
      const int16_t code = SocketReceive(slot, buffer, &length);
      // Appending comes before the check of the code, so bytes that arrive together with a closing
      // code are kept.
      text->append(buffer, length);
      if (code != kNetOK || length > 0) return code;
    }
    return kNetOK;
  }
};

TEST_F(SocketSlots, TheTwentyFirstOpenFindsNoSlotAndOpensNothing) {
  int16_t slots[kSocketSlotCount];
  for (int16_t& slot : slots) ASSERT_EQ(SocketOpen(Host().c_str(), &slot, nullptr), kNetOK);
  // Free slots are handed out from the lowest index up.
  for (int i = 0; i < kSocketSlotCount; ++i) EXPECT_EQ(slots[i], i);
  int16_t extra = -1;
  EXPECT_EQ(SocketOpen(Host().c_str(), &extra, nullptr), kNetNoFreeSlot);
  EXPECT_EQ(extra, -1);
  // A closed slot is the next one taken.
  EXPECT_EQ(SocketClose(7), kNetOK);
  // The table was full, so slot 7 is the one place this open can take.
  EXPECT_EQ(SocketOpen(Host().c_str(), &extra, nullptr), kNetOK);
  EXPECT_EQ(extra, 7);
}

TEST_F(SocketSlots, ReceiveGivesNothingYetThenTheAnswerThenClosed) {
  int16_t slot = -1;
  // The old content shows that a successful open empties the buffer itself.
  char proxyHeader[kProxyHeaderSize] = "left over";
  ASSERT_EQ(SocketOpen(Host().c_str(), &slot, proxyHeader), kNetOK);
  EXPECT_STREQ(proxyHeader, "");
  char buffer[64];
  uint16_t length = sizeof buffer;
  // Nothing was requested yet. kNetOK with length 0 means "try again", which is different from
  // kNetClosed.
  EXPECT_EQ(SocketReceive(slot, buffer, &length), kNetOK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(SocketSend(slot, "", 0), kNetOK);
  const char request[] = "GET /raw/lflf HTTP/1.0\r\n\r\n";
  ASSERT_EQ(SocketSend(slot, request, sizeof request - 1), kNetOK);
  std::string answer;
  int16_t code = kNetOK;
  while (code == kNetOK) code = ReceiveSome(slot, &answer);
  EXPECT_EQ(code, kNetClosed);
  // Headers and body arrive as one run of bytes with their bare LFs, so splitting them is left to
  // the caller.
  EXPECT_EQ(answer, "HTTP/1.0 200 OK\nContent-Length: 2\n\nab");
  length = sizeof buffer;
  // The closed state lasts: a further receive repeats the code and sets the length from 64 to 0.
  EXPECT_EQ(SocketReceive(slot, buffer, &length), kNetClosed);
  EXPECT_EQ(length, 0);
}

TEST_F(SocketSlots, ASlotThatIsNotOpenAnswersNineAndClosesWithZero) {
  char buffer[8];
  uint16_t length = sizeof buffer;
  EXPECT_EQ(SocketReceive(3, buffer, &length), kNetBadSlot);
  EXPECT_EQ(SocketSend(3, "x", 1), kNetBadSlot);
  // The values just outside the range 0 to kSocketSlotCount - 1 get the same code as an unopened
  // slot.
  EXPECT_EQ(SocketSend(-1, "x", 1), kNetBadSlot);
  EXPECT_EQ(SocketSend(kSocketSlotCount, "x", 1), kNetBadSlot);
  EXPECT_EQ(SocketClose(3), kNetOK);
}

TEST_F(SocketSlots, CertificatesThatDoNotMatchAreRefused) {
  for (const char* certificate : {"wrongname", "expired", "unknown"}) {
    int16_t slot = -1;
    EXPECT_EQ(SocketOpen(LocalHost(certificate).c_str(), &slot, nullptr), kNetCertificateRefused) << certificate;
    EXPECT_STRNE(GetNetErrorDetail(), "") << certificate;
  }
}

TEST_F(SocketSlots, NamesThatCouldChangeTheAddressAreRefused) {
  // A slash would start a path, CR LF would start another header line, and an at sign would turn
  // the text before it into user information. These names share the code of a failed connection.
  for (const char* host : {"", "127.0.0.1/evil", "a b", "host\r\nX: y", "user@host"}) {
    int16_t slot = -1;
    EXPECT_EQ(SocketOpen(host, &slot, nullptr), kNetCannotConnect) << host;
  }
}

TEST_F(SocketSlots, AServerThatSaysNothingTimesOut) {
  // One second keeps the test short. TearDown puts the default limits back.
  gNetLimits.idleSeconds = 1;
  int16_t slot = -1;
  ASSERT_EQ(SocketOpen(Host().c_str(), &slot, nullptr), kNetOK);
  std::string answer;
  int16_t code = kNetOK;
  for (int tries = 0; tries < 1000 && code == kNetOK; ++tries) code = ReceiveSome(slot, &answer);
  EXPECT_EQ(code, kNetTimedOut);
}

TEST_F(SocketSlots, ACommandLineJobHasNoNetwork) {
  // TearDown does not reset this flag, so the test clears it itself. The checks in between are
  // EXPECTs, which do not return early and so cannot skip that.
  gCommandLineJob = 1;
  int16_t slot = -1;
  char buffer[8];
  uint16_t length = sizeof buffer;
  EXPECT_EQ(InitSockets(), kNetNoLibrary);
  EXPECT_EQ(SocketOpen(Host().c_str(), &slot, nullptr), kNetNoLibrary);
  // Slot 0 is not open either, but the missing network is reported before the bad slot.
  EXPECT_EQ(SocketSend(0, "x", 1), kNetNoLibrary);
  EXPECT_EQ(SocketReceive(0, buffer, &length), kNetNoLibrary);
  gCommandLineJob = 0;
  EXPECT_EQ(slot, -1);
}

struct ProxyCase {
  const char* kind;  // the script's command
  int32_t proxyType;
  const char* user;
  const char* password;
  int16_t code;
};

TEST_F(SocketSlots, ProxiesTunnelWithTheirCredentialsOrRefuse) {
  constexpr ProxyCase kCases[] = {
      {"connect-proxy", kProxyHttp, "ann", "secret", kNetOK},
      {"connect-proxy", kProxyHttp, "ann", "wrong", kNetProxyRefused},
      {"socks5", kProxySocks5, "ann", "secret", kNetOK},
      {"socks5", kProxySocks5, "ann", "wrong", kNetProxyRefused},
      {"socks4", kProxySocks4, "", "", kNetOK},
  };
  for (const ProxyCase& c : kCases) {
    const std::string port = std::to_string(LocalServerPort(c.kind));
    // Method 0 tunnels as well: the request never goes out in clear.
    SetProxySettings(c.proxyType, 1, 0, "127.0.0.1", port.c_str(), c.user, c.password);
    int16_t slot = -1;
    char proxyHeader[kProxyHeaderSize];
    EXPECT_EQ(SocketOpen(Host().c_str(), &slot, proxyHeader), c.code) << c.kind << " " << c.password;
    if (c.code == kNetOK) {
      // The credentials were used to set up the tunnel, so no proxy header is left for the caller
      // to send.
      EXPECT_STREQ(proxyHeader, "");
      const char request[] = "GET /raw/crcr HTTP/1.0\r\n\r\n";
      ASSERT_EQ(SocketSend(slot, request, sizeof request - 1), kNetOK);
      std::string answer;
      int16_t code = kNetOK;
      while (code == kNetOK) code = ReceiveSome(slot, &answer);
      // Bare CRs also come through unchanged.
      EXPECT_EQ(answer, "HTTP/1.0 200 OK\rContent-Length: 2\r\rab") << c.kind;
      SocketClose(slot);
    }
  }
}

TEST_F(SocketSlots, ANameOnlyTheSocks4ProxyKnowsGoesToItByName) {
  const std::string port = std::to_string(LocalServerPort("socks4"));
  SetProxySettings(kProxySocks4, 0, 0, "127.0.0.1", port.c_str(), nullptr, nullptr);
  // The .invalid domain is reserved and does not resolve, so a local lookup would fail. Success
  // shows that the name itself was handed to the proxy.
  const std::string host = "korvalin-test.invalid:" + std::to_string(LocalServerPort("server"));
  int16_t slot = -1;
  ASSERT_EQ(SocketOpen(host.c_str(), &slot, nullptr), kNetOK) << GetNetErrorDetail();
  const char request[] = "GET /raw/lflf HTTP/1.0\r\n\r\n";
  ASSERT_EQ(SocketSend(slot, request, sizeof request - 1), kNetOK);
  std::string answer;
  int16_t code = kNetOK;
  while (code == kNetOK) code = ReceiveSome(slot, &answer);
  EXPECT_EQ(answer, "HTTP/1.0 200 OK\nContent-Length: 2\n\nab");
}

}  // namespace socket_slots_test
