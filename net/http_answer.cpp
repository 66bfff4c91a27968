// The forms of the HTTP client's requests and answers.
#include <strings.h>

#include <cstring>

#include "net/http_client.h"

// Works byte by byte, so a character of several UTF-8 bytes gives several escapes: "é" becomes
// "%C3%A9".
std::string EscapeHttpPath(const char* path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const auto* p = reinterpret_cast<const uint8_t*>(path); *p; ++p) {
    if (*p == ' ') {
      escaped += '+';
    } else if (*p < 0x20 || *p > 0x7F) {
      escaped += '%';
      escaped += kHex[*p >> 4];
      escaped += kHex[*p & 15];
    } else {
      // '%' passes through unchanged, so escapes the caller has already made, such as "%26" in a
      // query value, are not escaped twice. The caller must therefore escape a literal '%' itself.
      escaped += static_cast<char>(*p);
    }
  }
  return escaped;
}

long FindBodyStart(const char* bytes, size_t size) {
  const void* nul = std::memchr(bytes, 0, size);
  // Shortening size here bounds both tests in the loop.
  if (nul) size = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  for (size_t i = 0; i + 1 < size; ++i) {
    // "\r\n\r\n" holds neither of these pairs, so it needs the four-byte test below, which first
    // makes sure four bytes remain.
    if ((bytes[i] == '\n' && bytes[i + 1] == '\n') || (bytes[i] == '\r' && bytes[i + 1] == '\r'))
      return static_cast<long>(i + 2);
    if (i + 3 < size && std::memcmp(bytes + i, "\r\n\r\n", 4) == 0) return static_cast<long>(i + 4);
  }
  return -1;
}

void CollectSetCookies(const char* header, size_t size, Handle collector) {
  static constexpr char kKey[] = "Set-Cookie:";
  const std::string text(header, size);
  size_t at = 0;
  while ((at = text.find(kKey, at)) != std::string::npos) {
    // sizeof counts the array's null, which here pays for the blank: 11 characters and 1.
    size_t start = at + sizeof kKey;  // the name, the colon and one blank
    size_t end = start;
    while (end < text.size()) {
      const auto c = static_cast<uint8_t>(text[end]);
      // Stopping at ';' drops attributes such as Path and keeps the name and value alone.
      if (c == ';' || c < 0x20 || c >= 0x80) break;
      ++end;
    }
    // A header that ends right at the colon would put start past the text; it yields an empty
    // value instead.
    if (start > text.size()) start = end = text.size();
    PtrAndHand(text.data() + start, collector, static_cast<Size>(end - start));
    PtrAndHand(";", collector, 1);
    at = end;
  }
  // Each value was followed by ';', so the last one is overwritten: "a=1;b=2;" ends as "a=1;b=2"
  // and a NUL. An empty collector gets just the NUL.
  const Size length = GetHandleSize(collector);
  if (length > 0) {
    (*collector)[length - 1] = 0;
  } else {
    PtrAndHand("", collector, 1);
  }
}

// Twelve bytes are the shortest usable line: "HTTP/1.1 200" puts the blank at index 8 and the
// digits at 9 to 11.
int AnswerStatus(const char* header, size_t size) {
  // "HTTP/1.x nnn"
  if (size < 12 || std::strncmp(header, "HTTP/1.", 7) != 0 || header[8] != ' ') return 0;
  int status = 0;
  for (int i = 9; i < 12; ++i) {
    if (header[i] < '0' || header[i] > '9') return 0;
    status = status * 10 + (header[i] - '0');
  }
  return status;
}

long long AnswerContentLength(const char* header, size_t size) {
  static constexpr char kKey[] = "content-length:";
  constexpr size_t kKeyLength = sizeof kKey - 1;
  // Goes line by line, and the first Content-Length line decides.
  for (size_t line = 0; line < size;) {
    size_t end = line;
    while (end < size && header[end] != '\r' && header[end] != '\n') ++end;
    if (end - line > kKeyLength && strncasecmp(header + line, kKey, kKeyLength) == 0) {
      size_t i = line + kKeyLength;
      while (i < end && (header[i] == ' ' || header[i] == '\t')) ++i;
      long long value = 0;
      size_t digits = 0;
      // Fifteen digits cannot overflow a long long. A sixteenth stays unread, so i stops short of
      // end and the result is -1, as for "12 34".
      for (; i < end && header[i] >= '0' && header[i] <= '9' && digits < 15; ++i, ++digits)
        value = value * 10 + (header[i] - '0');
      while (i < end && (header[i] == ' ' || header[i] == '\t')) ++i;
      return digits > 0 && i == end ? value : -1;
    }
    // Steps over one break character; the '\n' of a "\r\n" then makes an empty line, which matches
    // nothing.
    line = end + 1;
  }
  return -1;
}

int16_t ReadUploadAnswer(const char* answer, size_t size, std::string* refusal) {
  // The search covers the whole answer, its header included.
  const char* hash = static_cast<const char*>(std::memchr(answer, '#', size));
  const long bodyStart = FindBodyStart(answer, size);
  const bool accepted = bodyStart >= 0 && AnswerStatus(answer, static_cast<size_t>(bodyStart)) == 200;
  // Six bytes are the '#' and "00 OK". The mark alone is not enough: under another status the
  // upload still counts as refused.
  if (hash && accepted && size - static_cast<size_t>(hash - answer) >= 6 && std::strncmp(hash + 1, "00 OK", 5) == 0)
    return 0;
  const char* from = hash ? hash + 1 : answer;
  const char* end = from;
  while (end < answer + size && static_cast<uint8_t>(*end) >= 0x20 && static_cast<uint8_t>(*end) < 0x80) ++end;
  refusal->assign(from, static_cast<size_t>(end - from));
  return 11;
}
