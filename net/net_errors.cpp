// Result codes: libcurl's errors as the layer's codes, and their messages.
#include <cstdio>
#include <cstring>

#include "engine/model/engine_messages.h"
#include "net/socket_slots_internal.h"
#include "net/sockets.h"
#include "toolbox/core/resources.h"

namespace {

// Turns libcurl's results into the network layer's own codes, and those codes into words for
// alerts. ConnectionFailureCode first looks at what the proxy answered and leaves the rest to
// MapSocketError. GetNetErrorText prefers the resource list and falls back on the built-in table,
// which is indexed by code. The message and the detail each live in one static buffer, so a
// returned pointer shows new text after the next call; copy it to keep it.
constexpr int16_t kNetErrorList = 102;

// The messages when the resource files hold none (a tool, a test).
constexpr const char* kNetErrorTexts[] = {
    "",
    "The network is not available.",
    "No connection could be created.",
    "",
    "",
    "The connection could not be closed.",
    "The proxy refused the connection.",
    "",
    "",
    "No such connection is open.",
    "Sending failed.",
    "The server refused the file.",
    "The server could not be reached.",
    "",
    "",
    "",
    "",
    "The network is busy.",
    "Not enough memory for the connection.",
    "Too many connections are open.",
    "The connection was closed.",
    "The address is in use.",
    "The server did not answer in time.",
    "The answer is too large.",
    "The server's certificate was refused.",
};
constexpr const char* kInterruptedText = "The connection was cancelled.";

char gNetErrorText[300];
// As large as libcurl's own error buffer, so one of its messages fits whole.
char gNetErrorDetail[CURL_ERROR_SIZE];

}  // namespace

int16_t MapSocketError(int error) {
  switch (static_cast<CURLcode>(error)) {
    case CURLE_OK:
      return kNetOK;
    case CURLE_ABORTED_BY_CALLBACK:
      return kNetInterrupted;
    case CURLE_FAILED_INIT:
      return kNetNoLibrary;
    case CURLE_OUT_OF_MEMORY:
      return kNetNoMemory;
    case CURLE_OPERATION_TIMEDOUT:
      return kNetTimedOut;
    case CURLE_SEND_ERROR:
      return kNetSendFailed;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return kNetClosed;
    case CURLE_PROXY:
      return kNetProxyRefused;
    // A failed TLS handshake gets the same code as a refused certificate.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return kNetCertificateRefused;
    // Name lookups, refused connections and codes not listed above all end here, so no raw libcurl
    // number leaves this function.
    default:
      return kNetCannotConnect;
  }
}

int16_t ConnectionFailureCode(CURL* handle, CURLcode result) {
  long proxyStatus = 0;
  // The proxy's answer to CONNECT outranks the result: 407 gives kNetProxyRefused whatever libcurl
  // returned. 0 means no such answer came, and 200 that the tunnel was opened, so the cause lies
  // elsewhere.
  if (curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxyStatus) == CURLE_OK && proxyStatus != 0 &&
      proxyStatus != 200)
    return kNetProxyRefused;
  // A target the SOCKS 4 form could not resolve here is a name problem, not the proxy's.
  long proxyError = CURLPX_OK;
  if (result == CURLE_PROXY && curl_easy_getinfo(handle, CURLINFO_PROXY_ERROR, &proxyError) == CURLE_OK &&
      proxyError == CURLPX_RESOLVE_HOST)
    return kNetCannotConnect;
  return MapSocketError(result);
}

const char* GetNetErrorText(int16_t code) {
  gNetErrorText[0] = 0;
  // Tested before the range below, because a cancelled connection takes its words from the status
  // texts and not from the table.
  if (code == kNetInterrupted) {
    std::snprintf(gNetErrorText, sizeof gNetErrorText, "%s", GetStatusText(1));
    if (!gNetErrorText[0]) std::snprintf(gNetErrorText, sizeof gNetErrorText, "%s", kInterruptedText);
  } else if (code >= 0 && code <= 24) {
    // The list counts from 1, so code 0 skips it. An empty entry falls through to the table: code
    // 10 then reads "Sending failed."
    if (code > 0) GetIndString(gNetErrorText, kNetErrorList, code);
    if (!gNetErrorText[0]) std::snprintf(gNetErrorText, sizeof gNetErrorText, "%s", kNetErrorTexts[code]);
  } else {
    std::snprintf(gNetErrorText, sizeof gNetErrorText, "Unknown error %d", code);
  }
  return gNetErrorText;
}

void SetNetErrorDetail(const char* text) {
  std::snprintf(gNetErrorDetail, sizeof gNetErrorDetail, "%s", text ? text : "");
}

const char* GetNetErrorDetail() { return gNetErrorDetail; }
