// The HTTP client's shared steps.
#include "net/http_exchange.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/sockets.h"

namespace {

// Holds one message for the whole client; each failure overwrites the last, and longer texts are
// cut at 599 characters.
char gHttpErrorText[600];

}  // namespace

// The message is kept even when report is false, so a quiet caller can fetch it later through
// GetHttpErrorText.
void HttpFailure(bool report, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(gHttpErrorText, sizeof gHttpErrorText, format, arguments);
  va_end(arguments);
  // Passed as an argument, not as the format, because the finished text may contain percent signs
  // from a server or path.
  if (report) ReportError("%s", gHttpErrorText);
}

// Points into the shared buffer: the text changes with the next failure, and is empty before the
// first.
const char* GetHttpErrorText() { return gHttpErrorText; }

// The result is used as a printf format, so the stored text must take the same arguments as the
// fallback.
const char* NetFormat(int n, const char* fallback) {
  const char* text = GetStatusText(n);
  return text && *text ? text : fallback;
}

std::string NetErrorWithDetail(int16_t code) {
  std::string text = GetNetErrorText(code);
  const char* detail = GetNetErrorDetail();
  if (*detail) text += std::string(" (") + detail + ")";
  return text;
}

bool SplitHttpsAddress(const char* address, std::string* host, std::string* path) {
  if (!address || std::strncmp(address, "https://", 8) != 0) return false;
  // The address goes into the request line as it stands.
  for (const auto* p = reinterpret_cast<const uint8_t*>(address); *p; ++p)
    if (*p <= 0x20 || *p == 0x7F) return false;
  const char* start = address + 8;
  const char* slash = std::strchr(start, '/');
  *host = slash ? std::string(start, static_cast<size_t>(slash - start)) : std::string(start);
  *path = slash ? std::string(slash + 1) : std::string();
  return !host->empty();
}

int16_t ReceiveAnswer(int16_t slot, int32_t bodyCap, std::string* answer) {
  uint8_t buffer[kRecvQueueSize];
  long bodyStart = -1;
  for (;;) {
    // SocketReceive takes the room in the buffer and gives back the bytes read through the same
    // variable, so it is set anew each time.
    uint16_t length = sizeof buffer;
    const int16_t code = SocketReceive(slot, buffer, &length);
    // The server's close is the normal end of an answer; whether it came too early is left to
    // CheckAnswer.
    if (code == kNetClosed) return kNetOK;
    if (code != kNetOK) return code;
    answer->append(reinterpret_cast<const char*>(buffer), length);
    if (bodyStart < 0) {
      // Searched again from the start after each read, since the empty line may be split between
      // two of them.
      bodyStart = FindBodyStart(answer->data(), answer->size());
      if (bodyStart < 0) {
        if (answer->size() > static_cast<size_t>(kHeaderBlockCap)) {
          SetNetErrorDetail("header block too long");
          return kNetTooLarge;
        }
        continue;
      }
      const size_t headerSize = static_cast<size_t>(bodyStart);
      // An answer that cannot count is not read to its end.
      if (AnswerStatus(answer->data(), headerSize) != 200) return kNetOK;
      // A missing length is -1 and passes here; the count of received bytes below still holds the
      // body to the cap.
      if (AnswerContentLength(answer->data(), headerSize) > bodyCap) {
        // Clears any earlier detail, which NetErrorWithDetail would otherwise add to this message.
        SetNetErrorDetail("");
        return kNetTooLarge;
      }
    }
    if (answer->size() - static_cast<size_t>(bodyStart) > static_cast<size_t>(bodyCap)) {
      SetNetErrorDetail("");
      return kNetTooLarge;
    }
  }
}

long CheckAnswer(const std::string& answer, bool report) {
  const long bodyStart = FindBodyStart(answer.data(), answer.size());
  // The one failure that leaves no message.
  if (bodyStart < 0) return -1;
  const size_t headerSize = static_cast<size_t>(bodyStart);
  const int status = AnswerStatus(answer.data(), headerSize);
  if (status != 200) {
    char text[64];
    std::snprintf(text, sizeof text, "the server answered with status %d", status);
    HttpFailure(report, NetFormat(12, "Network error: %s"), text);
    return -1;
  }
  const long long expected = AnswerContentLength(answer.data(), headerSize);
  const long long received = static_cast<long long>(answer.size() - headerSize);
  // A connection dropped midway looks like a normal close, so the length is what proves the body
  // whole. An answer without one gives -1, which no received size equals, and is refused too.
  if (expected != received) {
    char text[96];
    if (expected < 0) {
      std::snprintf(text, sizeof text, "the answer gives no length");
    } else {
      std::snprintf(text, sizeof text, "the answer is incomplete (%lld of %lld bytes)", received, expected);
    }
    HttpFailure(report, NetFormat(12, "Network error: %s"), text);
    return -1;
  }
  return bodyStart;
}
