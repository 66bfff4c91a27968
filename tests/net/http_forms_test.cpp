// The forms of the HTTP client's requests and answers, without a network.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/http_client.h"
#include "toolbox/core/memory.h"

namespace http_forms_test {

// Only bytes that need it are changed. An existing %41 keeps its percent sign, so an escaped path
// is not escaped twice, and 0x7F passes unchanged while 0x80 becomes %80.
TEST(HttpPathEscape, BlanksBecomePlusAndOtherBytesPercentHex) {
  struct Case {
    const char* path;
    const char* escaped;
  };
  constexpr Case kCases[] = {
      {"a b/\xC3\xA9", "a+b/%C3%A9"},
      {"search.pl?q=x&y=%41", "search.pl?q=x&y=%41"},
      {"tab\there", "tab%09here"},
      {"\x7F\x80", "\x7F%80"},
      {"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(EscapeHttpPath(c.path), c.escaped) << c.path;
}

// bodyStart is the offset just past the empty line: the status line has 15 characters, so CR LF CR
// LF gives 19 and LF LF gives 17. With several candidates the earliest wins, whatever its kind,
// and -1 means there is none.
TEST(HttpHeaderEnd, TheEarliestEmptyLineOfAnyKindEndsTheHeaders) {
  struct Case {
    const char* answer;
    long bodyStart;
  };
  constexpr Case kCases[] = {
      {"HTTP/1.0 200 OK\r\n\r\nbody", 19},
      {"HTTP/1.0 200 OK\n\nbody", 17},
      {"HTTP/1.0 200 OK\r\rbody", 17},
      {"A\n\nB\r\n\r\nC", 3},   // LF LF before CR LF CR LF
      {"A\r\n\r\nB\n\nC", 5},   // CR LF CR LF before LF LF
      {"A\r\r\nB\r\n\r\n", 3},  // CR CR inside a CR LF pair still counts
      {"HTTP/1.0 200 OK\r\nno empty line", -1},
      {"", -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(FindBodyStart(c.answer, std::strlen(c.answer)), c.bodyStart) << c.answer;
}

TEST(HttpHeaderEnd, TheSearchStopsAtTheFirstNulByte) {
  const char answer[] = "HTTP/1.0 200\0\r\n\r\nbody";
  // The size leaves out the literal's own final NUL but includes the one at offset 12, so the CR
  // LF CR LF behind that byte lies within the given length and must still not be found.
  EXPECT_EQ(FindBodyStart(answer, sizeof answer - 1), -1);
}

// Values are joined by semicolons without blanks, and attributes such as path are dropped. In the
// last case the bytes above 0x7F do not reach the collector.
TEST(HttpCookies, SetCookieValuesAreCollectedUpToTheirFirstSemicolon) {
  struct Case {
    const char* header;
    const char* collected;
  };
  constexpr Case kCases[] = {
      {"HTTP/1.0 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n", "a=1;b=2"},
      {"HTTP/1.0 200 OK\r\nset-cookie: a=1\r\n", ""},  // the key is case-sensitive
      {"HTTP/1.0 200 OK\r\n", ""},
      {"Set-Cookie: Message=hello\xC3\xA9", "Message=hello"},
  };
  for (const Case& c : kCases) {
    Handle collector = NewHandle(0);
    CollectSetCookies(c.header, std::strlen(c.header), collector);
    // The collector ends with a NUL even when no cookie was found, so an empty result has size 1,
    // not 0.
    ASSERT_EQ(GetHandleSize(collector), static_cast<Size>(std::strlen(c.collected) + 1)) << c.header;
    EXPECT_STREQ(*collector, c.collected);
    DisposeHandle(collector);
  }
}

// The two results are independent: the ICY line gives status 0 but still length 1. A length that
// is not wholly digits counts as missing, so "12x" gives -1 and not 12. Unlike Set-Cookie, this
// key matches in lower case too.
TEST(HttpAnswerHead, StatusAndContentLength) {
  struct Case {
    const char* header;
    int status;
    long long length;
  };
  constexpr Case kCases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n", 200, 12},
      {"HTTP/1.1 404 Not Found\ncontent-length:0\n", 404, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n", 200, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: -3\r\n", 200, -1},
      {"HTTP/1.0 200 OK\r\n", 200, -1},
      {"ICY 200 OK\r\nContent-Length: 1\r\n", 0, 1},
      {"HTTP/1.0 2x0 OK\r\n", 0, -1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AnswerStatus(c.header, std::strlen(c.header)), c.status) << c.header;
    EXPECT_EQ(AnswerContentLength(c.header, std::strlen(c.header)), c.length) << c.header;
  }
}

// Acceptance needs both status 200 and "#00 OK", so the 500 answer is refused although its body
// says OK. The refusal text runs from after the number sign to the line's end; without a sign it
// is the answer's first line.
TEST(HttpUploadAnswer, OnlyNumberSignZeroZeroOkAccepts) {
  struct Case {
    const char* answer;
    int16_t code;
    const char* refusal;
  };
  constexpr Case kCases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n#00 OK", 0, ""},
      {"HTTP/1.0 200 OK\r\n\r\n#12 bad\r\nmore", 11, "12 bad"},
      {"HTTP/1.0 500 Oops\r\n\r\n#00 OK", 11, "00 OK"},
      {"HTTP/1.0 200 OK\r\n\r\nno sign", 11, "HTTP/1.0 200 OK"},
      {"", 11, ""},  // a server silent until it closed
  };
  for (const Case& c : kCases) {
    std::string refusal;
    EXPECT_EQ(ReadUploadAnswer(c.answer, std::strlen(c.answer), &refusal), c.code) << c.answer;
    // On success the refusal text is left unchecked.
    if (c.code != 0) {
      EXPECT_EQ(refusal, c.refusal) << c.answer;
    }
  }
}

// The port stays with the host and the path loses its leading slash, as HttpGet takes them. Blanks
// and line breaks are refused, since either would break up the request line or add a header.
TEST(HttpAddress, OnlyHttpsAddressesSplit) {
  struct Case {
    const char* address;
    bool ok;
    const char* host;
    const char* path;
  };
  constexpr Case kCases[] = {
      {"https://example.org/cgi-bin/x.pl", true, "example.org", "cgi-bin/x.pl"},
      {"https://127.0.0.1:8443", true, "127.0.0.1:8443", ""},
      {"http://example.org/x", false, "", ""},
      {"example.org/x", false, "", ""},
      {"https:///x", false, "", ""},
      {"https://h/a\r\nX-Evil: 1", false, "", ""},
      {"https://h/a b", false, "", ""},
  };
  for (const Case& c : kCases) {
    std::string host;
    std::string path;
    EXPECT_EQ(SplitHttpsAddress(c.address, &host, &path), c.ok) << c.address;
    // A refused address makes no promise about the two outputs, so they are compared only on
    // success.
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(path, c.path);
    }
  }
}

}  // namespace http_forms_test
