// Base64, the result codes of libcurl's errors and their messages.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <string>

#include "net/internet_settings.h"
#include "net/sockets.h"

namespace socket_codes_test {

// Three bytes become four characters and a short last group is filled with "=": "a" gives YQ== and
// "ab" gives YWI=. The last row has high bytes, so a char widened with its sign would spoil the
// neighbouring six-bit groups.
TEST(Base64, PadsOneByteWithTwoSignsAndTwoBytesWithOne) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  constexpr Case kCases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"user:p\xC3\xA4ss", "dXNlcjpww6Rzcw=="},
      {"\xFF\xFE\xFD", "//79"},
  };
  for (const Case& c : kCases) {
    // The call gets no buffer size, so the array must fit the text: the ten-byte case needs 16
    // characters and a terminator.
    char out[64];
    EncodeBase64(c.text, out);
    EXPECT_STREQ(out, c.encoded) << c.text;
  }
}

TEST(SocketErrors, LibcurlResultsMapToTheLayersCodes) {
  struct Case {
    CURLcode error;
    int16_t code;
  };
  // Several libcurl results share one code. A failed TLS handshake and a failed verification both
  // read as a refused certificate, so a caller cannot tell them apart by the code.
  constexpr Case kCases[] = {
      {CURLE_OK, kNetOK},
      {CURLE_ABORTED_BY_CALLBACK, kNetInterrupted},
      {CURLE_FAILED_INIT, kNetNoLibrary},
      {CURLE_COULDNT_RESOLVE_HOST, kNetCannotConnect},
      {CURLE_COULDNT_CONNECT, kNetCannotConnect},
      {CURLE_UNSUPPORTED_PROTOCOL, kNetCannotConnect},
      {CURLE_PROXY, kNetProxyRefused},
      {CURLE_SEND_ERROR, kNetSendFailed},
      {CURLE_OUT_OF_MEMORY, kNetNoMemory},
      {CURLE_OPERATION_TIMEDOUT, kNetTimedOut},
      {CURLE_PEER_FAILED_VERIFICATION, kNetCertificateRefused},
      {CURLE_SSL_CONNECT_ERROR, kNetCertificateRefused},
  };
  for (const Case& c : kCases) EXPECT_EQ(MapSocketError(c.error), c.code) << c.error;
}

TEST(SocketErrors, EveryCodeHasAMessageAndOthersAreUnknown) {
  // Only a non-empty text is required here, so the wording can change freely.
  for (int16_t code : {kNetInterrupted, kNetNoLibrary, kNetProxyRefused, kNetBadSlot, kNetCannotConnect,
                       kNetNoFreeSlot, kNetClosed, kNetTimedOut, kNetTooLarge, kNetCertificateRefused})
    EXPECT_STRNE(GetNetErrorText(code), "") << code;
  EXPECT_STREQ(GetNetErrorText(kNetOK), "");
  // An unlisted code is written into the text with its sign.
  EXPECT_STREQ(GetNetErrorText(25), "Unknown error 25");
  EXPECT_STREQ(GetNetErrorText(-5), "Unknown error -5");
}

TEST(ServerAddresses, AScriptGoesBelowAnHttpsBaseOnly) {
  struct Case {
    const char* base;
    bool ok;
    const char* address;
  };
  constexpr Case kCases[] = {
      {"https://share.example", true, "https://share.example/cgi-bin/brandel/getfile.pl"},
      {"https://share.example:8443/root//", true, "https://share.example:8443/root/cgi-bin/brandel/getfile.pl"},
      {"", false, ""},
      {"http://share.example", false, ""},
      {"https://", false, ""},
  };
  for (const Case& c : kCases) {
    // The extra 64 bytes hold the 26-character script path added to the base.
    char address[kServerAddressSize + 64];
    EXPECT_EQ(ServerScriptAddress(c.base, "cgi-bin/brandel/getfile.pl", address, sizeof address), c.ok) << c.base;
    if (c.ok) {
      EXPECT_STREQ(address, c.address);
    }
  }
}

}  // namespace socket_codes_test
