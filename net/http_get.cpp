// GET requests: a text or bytes into a handle, or a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "net/http_client.h"
#include "net/http_exchange.h"
#include "net/sockets.h"

namespace {

// A cookie goes out as one header line: no line break may end it early.
bool IsHeaderValue(const char* text) {
  // Refuses every control character below 0x20 except the tab, line breaks included.
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
    if (*p < 0x20 && *p != '\t') return false;
  return true;
}

}  // namespace

// Opens a socket, sends one request, reads the answer to its end and closes before judging it. The
// returned handle is the caller's to dispose of.
Handle HttpGet(const char* host, const char* path, bool keepTerminator, bool reportErrors, const char* cookie,
               Handle cookieCollector) {
  const int32_t cap = keepTerminator ? kTextAnswerCap : kFileAnswerCap;
  std::string cookieLine;
  if (cookie && *cookie) {
    if (!IsHeaderValue(cookie)) {
      HttpFailure(reportErrors, NetFormat(12, "Network error: %s"), "the cookie holds a line break");
      return nullptr;
    }
    cookieLine = std::string("Cookie: ") + cookie + "\r\n";
  }
  int16_t slot = -1;
  char proxyHeader[kProxyHeaderSize];
  int16_t code = SocketOpen(host ? host : "", &slot, proxyHeader);
  if (code != kNetOK) {
    const std::string error = NetErrorWithDetail(code);
    // An interrupted connection is recorded as the last failure but not shown, even when the
    // caller wants errors reported.
    HttpFailure(reportErrors && code != kNetInterrupted, NetFormat(8, "Can't connect to '%s': %s"),
                host ? host : "", error.c_str());
    return nullptr;
  }
  // The proxy header is used from its third character on and gets its line break at the end, like
  // the other lines of the request.
  std::string proxyLine = proxyHeader[0] ? std::string(proxyHeader + 2) + "\r\n" : std::string();
  const char* relative = path ? path : "";
  // The request line supplies its own slash, so "/a" and "a" ask for the same path.
  if (*relative == '/') ++relative;
  // Under HTTP/1.0 the server closes after its answer, which is what ends ReceiveAnswer. The last
  // line break makes the empty line that closes the header.
  const std::string request = "GET /" + EscapeHttpPath(relative) + " HTTP/1.0\r\nHost: " + host + "\r\n" +
                              proxyLine + cookieLine + "\r\n";
  code = SocketSend(slot, request.data(), static_cast<int32_t>(request.size()));
  if (code != kNetOK) {
    const std::string error = NetErrorWithDetail(code);
    HttpFailure(reportErrors && code != kNetInterrupted, "Error #IUP004 :Can't write header : %s", error.c_str());
    SocketClose(slot);
    return nullptr;
  }
  std::string answer;
  code = ReceiveAnswer(slot, cap, &answer);
  SocketClose(slot);
  if (code != kNetOK) {
    const std::string error = NetErrorWithDetail(code);
    HttpFailure(reportErrors, "Error #IUP003 :Get data error %s", error.c_str());
    return nullptr;
  }
  // Handled before CheckAnswer, which gives no message for a missing empty line.
  if (FindBodyStart(answer.data(), answer.size()) < 0) {
    const std::string error = GetNetErrorText(kNetClosed);
    // Reported whatever the caller asked.
    HttpFailure(true, "Error #IUP007 : No Data : %s", error.c_str());
    return nullptr;
  }
  const long bodyStart = CheckAnswer(answer, reportErrors);
  if (bodyStart < 0) return nullptr;
  // Cookies are taken only from an answer that passed the check, and are collected even if the
  // body's handle then cannot be made.
  if (cookieCollector) CollectSetCookies(answer.data(), static_cast<size_t>(bodyStart), cookieCollector);
  const Size bodySize = static_cast<Size>(answer.size() - static_cast<size_t>(bodyStart));
  // An empty body is no failure: without the terminator it asks for a handle of size 0, which
  // UpdateDataFileIn reads as nothing newer. With the terminator, the handle's size is one more
  // than the text's.
  Handle body = NewHandle(bodySize + (keepTerminator ? 1 : 0));
  if (!body) {
    HttpFailure(reportErrors, NetFormat(12, "Network error: %s"), GetNetErrorText(kNetNoMemory));
    return nullptr;
  }
  if (bodySize > 0) std::memcpy(*body, answer.data() + bodyStart, static_cast<size_t>(bodySize));
  if (keepTerminator) (*body)[bodySize] = 0;
  return body;
}

// The GET runs quietly, and its message stays available through GetHttpErrorText. The whole body
// is in memory before the disk is touched, so a failed GET leaves the file alone.
int16_t HttpGetToFile(const char* host, const char* path, const char* file) {
  Handle body = HttpGet(host, path, false, false, nullptr, nullptr);
  if (!body) return -3;
  // Written beside the file and renamed over it: a failure leaves no part
  // of a file, and the old one whole.
  std::string temporary = std::string(file) + ".XXXXXX";
  // mkstemp replaces the X's in the string itself, so temporary then holds the real name. Being in
  // the same folder keeps the rename within one file system.
  const int descriptor = mkstemp(temporary.data());
  bool written = descriptor >= 0;
  if (written) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(*body);
    const size_t size = static_cast<size_t>(GetHandleSize(body));
    // write may take fewer bytes than offered, so the rest is sent again from done. An empty body
    // skips the loop and gives an empty file.
    for (size_t done = 0; written && done < size;) {
      const ssize_t n = write(descriptor, bytes + done, size - done);
      written = n > 0;
      if (written) done += static_cast<size_t>(n);
    }
    // The mask can be read only by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file private to its owner; this gives it the usual rights, 0644 under a
    // mask of 022.
    fchmod(descriptor, 0666 & ~mask);
    // close comes first in the condition so that it runs even after a failed write. Its own
    // failure counts as well, as some write errors appear only then.
    written = close(descriptor) == 0 && written;
    written = written && std::rename(temporary.c_str(), file) == 0;
    if (!written) unlink(temporary.c_str());
  }
  DisposeHandle(body);
  if (!written) {
    HttpFailure(false, "Can't write '%s'", file);
    return -43;
  }
  return 0;
}
