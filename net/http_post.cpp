// POST requests: the sharing package, the server mode's text requests, and
// bytes to an address.
#include <algorithm>
#include <cstring>
#include <string>

#include "net/http_client.h"
#include "net/http_exchange.h"
#include "net/internet_settings.h"
#include "net/sockets.h"
#include "toolbox/core/events.h"

namespace {

constexpr int32_t kUploadPiece = 512;
// The longest upload answer kept, as text.
constexpr int32_t kUploadAnswerCap = 99999;

// The address of a script of the score-sharing server; false, reported,
// when the server is not configured or not an https address, so that
// nothing is sent.
bool SharingScriptAddress(const char* script, char* address, size_t size) {
  const char* base = InternetSettingsAtHand().sharingServer;
  if (ServerScriptAddress(base, script, address, size)) return true;
  if (!*base) {
    HttpFailure(true, "The score-sharing server is not configured (\"SharingServer\" in %s).", kInternetSettingsName);
  } else {
    HttpFailure(true, "The score-sharing server \"%s\" of %s is not an https address.", base, kInternetSettingsName);
  }
  return false;
}

// Opens the connection for a POST to address and sends the request with
// body in pieces of at most piece bytes; then reads the answer. 0 with the
// whole answer, else the result code after HttpFailure: a failure to
// reach the server reported when reportConnect is set, a failed exchange
// when reportExchange is.
int16_t PostToAddress(const char* address, const void* body, int32_t length, int32_t piece, int32_t cap,
                      bool reportConnect, bool reportExchange, std::string* answer) {
  std::string host;
  std::string path;
  if (!SplitHttpsAddress(address, &host, &path)) {
    SetNetErrorDetail("not an https address");
    const std::string error = NetErrorWithDetail(kNetCannotConnect);
    HttpFailure(reportConnect, NetFormat(8, "Can't connect to '%s': %s"), address ? address : "",
                error.c_str());
    return kNetCannotConnect;
  }
  int16_t slot = -1;
  char proxyHeader[kProxyHeaderSize];
  int16_t code = SocketOpen(host.c_str(), &slot, proxyHeader);
  if (code != kNetOK) {
    const std::string error = NetErrorWithDetail(code);
    HttpFailure(reportConnect && code != kNetInterrupted, NetFormat(8, "Can't connect to '%s': %s"), address,
                error.c_str());
    return code;
  }
  const std::string head = "POST /" + path + " HTTP/1.0\r\nHost: " + host + proxyHeader +
                           "\r\nContent-length: " + std::to_string(length) + "\r\n\r\n";
  code = SocketSend(slot, head.data(), static_cast<int32_t>(head.size()));
  const auto* bytes = static_cast<const uint8_t*>(body);
  for (int32_t sent = 0; code == kNetOK && sent < length; sent += piece)
    code = SocketSend(slot, bytes + sent, std::min(piece, length - sent));
  if (code == kNetOK) code = ReceiveAnswer(slot, cap, answer);
  SocketClose(slot);
  if (code != kNetOK) {
    const std::string error = NetErrorWithDetail(code);
    HttpFailure(reportExchange && code != kNetInterrupted, NetFormat(12, "Network error: %s"), error.c_str());
  }
  return code;
}

}  // namespace

int16_t HttpPostPackage(Handle package) {
  char address[kServerAddressSize + 64];
  if (!SharingScriptAddress(kUploadScript, address, sizeof address)) return kNetCannotConnect;
  std::string answer;
  const int32_t size = package ? static_cast<int32_t>(GetHandleSize(package)) : 0;
  const int16_t code = PostToAddress(address, package ? *package : nullptr, size, kUploadPiece,
                                     kUploadAnswerCap, true, true, &answer);
  if (code != kNetOK) return code;
  std::string refusal;
  if (ReadUploadAnswer(answer.data(), answer.size(), &refusal) == 0) return kNetOK;
  HttpFailure(true, NetFormat(11, "The server refused the file: %s"), refusal.c_str());
  return kNetRefusedByServer;
}

Handle HttpPostForBody(const char* body) {
  char address[kServerAddressSize + 64];
  if (!SharingScriptAddress(kTextScript, address, sizeof address)) return nullptr;
  const char* text = body ? body : "";
  std::string answer;
  const auto length = static_cast<int32_t>(std::strlen(text));
  if (PostToAddress(address, text, length, std::max(length, 1), kTextAnswerCap, true, false, &answer) != kNetOK)
    return nullptr;
  Handle result = NewHandle(1);
  if (!result) return nullptr;
  (*result)[0] = 0;
  // An answer without a header block is an empty text.
  if (FindBodyStart(answer.data(), answer.size()) < 0) return result;
  const long bodyStart = CheckAnswer(answer, false);
  if (bodyStart < 0) {
    DisposeHandle(result);
    return nullptr;
  }
  size_t from = static_cast<size_t>(bodyStart);
  while (from < answer.size() && (answer[from] == '\r' || answer[from] == '\n')) ++from;
  const std::string bodyText = answer.substr(from);
  SetHandleSize(result, static_cast<Size>(bodyText.size() + 1));
  if (MemError() != noErr) {
    DisposeHandle(result);
    return nullptr;
  }
  std::memcpy(*result, bodyText.c_str(), bodyText.size() + 1);
  return result;
}

Handle FetchServerJob(const char* body) {
  PumpMessages(false);
  return HttpPostForBody(body);
}

Handle HttpPostToAddress(const char* address, const void* body, int32_t length) {
  std::string answer;
  if (PostToAddress(address, body, length, std::max(length, 1), kFileAnswerCap, false, false, &answer) != kNetOK)
    return nullptr;
  if (FindBodyStart(answer.data(), answer.size()) < 0) {
    HttpFailure(false, NetFormat(12, "Network error: %s"), "the answer has no header block");
    return nullptr;
  }
  const long bodyStart = CheckAnswer(answer, false);
  if (bodyStart < 0) return nullptr;
  const Size size = static_cast<Size>(answer.size() - static_cast<size_t>(bodyStart));
  Handle result = NewHandle(size);
  if (!result) return nullptr;
  if (size > 0) std::memcpy(*result, answer.data() + bodyStart, static_cast<size_t>(size));
  return result;
}

int16_t HttpPostForAnswer(const char* address, const void* body, int32_t length, int32_t piece, int32_t cap,
                          std::string* answer) {
  return PostToAddress(address, body, length, piece, cap, true, true, answer);
}
