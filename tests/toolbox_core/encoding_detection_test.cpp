// The guess of a text's character set and line ends.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/core/text_encoding.h"

namespace encoding_detection_test {

// Runs byte samples through DetectTextEncoding and compares the selector and the length of the
// byte order mark with the expected ones. A table covers marks, NUL patterns, line ends and 8-bit
// sets, and two more tests cover four-byte UTF-8 and inputs too short for a mark.
struct Case {
  const char* what;
  std::string bytes;
  // The low bits give the character set and 0x40 is added for CR LF: UTF-8 is 4, with CR LF 0x44.
  // A lone CR or LF adds nothing.
  TextEncodingSelector selector;
  int16_t mark;
};

TEST(DetectTextEncoding, GuessesCharacterSetAndLineEnds) {
  const Case cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF" "abc", 4, 3},
      {"UTF-8 mark, CR LF", "\xEF\xBB\xBF" "a\r\nb", 0x44, 3},
      {"UTF-16BE mark", std::string("\xFE\xFF\0a\0\r\0\n", 8), 0x46, 2},
      {"UTF-16LE mark", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), 0x47, 2},
      {"UTF-16LE by NULs", std::string("A\0B\0", 4), 7, 0},
      {"UTF-16BE by NULs", std::string("\0A\0B", 4), 6, 0},
      {"ASCII, CR LF", "one\r\ntwo\r\n", 0x41, 0},
      {"ASCII, LF", "one\ntwo\n", 2, 0},
      {"ASCII, CR", "one\rtwo\r", 2, 0},
      {"empty", "", 2, 0},
      {"French UTF-8", "El\xC3\xA8ve \xC3\xA0 l'\xC3\xA9" "cole, d\xC3\xA9j\xC3\xA0 no\xC3\xABl", 4, 0},
      {"Windows Latin superscript", "10 m\xB2", 4, 0},
      {"Windows Latin", "\xE9t\xE9 \xE0 No\xEBl, cr\xE8me br\xFBl\xE9" "e", 1, 0},
      {"Mac Roman", "\x8Et\x8E \x88 No\x91l, cr\x8Fme br\x9El\x8E" "e", 2, 0},
      {"code page 437", "\x82t\x82 \x85 No\x89l, cr\x8Ame br\x96l\x82" "e\r\n", 0x40, 0},
      // Level-2 kanji whose trail bytes are ASCII, so that no trail byte
      // starts a code of its own; their leads leave no 8-bit score positive.
      {"Shift-JIS", "\x9D\x40\xE4\x40\xE5\x40", 5, 0},
  };
  for (const Case& c : cases) {
    // No mark is -1 long, so an unwritten result shows up.
    int16_t mark = -1;
    EXPECT_EQ(DetectTextEncoding(c.bytes.data(), int32_t(c.bytes.size()), &mark), c.selector) << c.what;
    EXPECT_EQ(mark, c.mark) << c.what;
  }
}

TEST(DetectTextEncoding, CharactersBeyondTheBmpCountAsUtf8) {
  const std::string text = "music \xF0\x9D\x84\x9E clef";
  EXPECT_EQ(DetectTextEncoding(text.data(), int32_t(text.size()), nullptr), 4);
}

TEST(DetectTextEncoding, ShortMarksAreNotReadPastTheEnd) {
  const uint8_t bytes[] = {0xEF, 0xBB};
  int16_t mark = -1;
  DetectTextEncoding(bytes, 2, &mark);
  EXPECT_EQ(mark, 0);
  // The mark pointer may be null, and the guess must not depend on it.
  EXPECT_EQ(DetectTextEncoding(bytes, 1, &mark), DetectTextEncoding(bytes, 1, nullptr));
}

}  // namespace encoding_detection_test
