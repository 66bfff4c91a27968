// XML escaping of strings and the UTF-16 handle operations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_encoding.h"

// Checks the text helpers on strings and UTF-16 handles against fixed results, then lets xmllint
// judge whether escaped text is well-formed. Small helpers build the budget strings and handles
// that the functions take, and turn results into standard strings while releasing them. The
// xmllint part writes a document to a temporary file, runs the program on it and reads its exit
// status. The environment declared here is passed on to that process.
extern char** environ;

namespace encoding_xml_escape_test {

// Copies the closing NUL too. The tests hand the result to functions such as XmlEscape and then
// release only what those return.
char* BudgetString(const std::string& text) {
  char* s = NewPtrBudget(Size(text.size() + 1));
  memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

// Copies the text before releasing it, and reads null as an empty string.
std::string TakeBudget(char* s) {
  std::string text = s ? s : "";
  DisposePtrBudget(s);
  return text;
}

// The handle holds the units alone, two bytes each and no closing NUL, so its size is the only
// record of the length.
Handle UnitHandle(const std::u16string& units) {
  Handle h = NewHandleGuarded(Size(units.size() * 2));
  if (!units.empty()) memcpy(*h, units.data(), units.size() * 2);
  return h;
}

std::u16string UnitsOf(Handle h) {
  return std::u16string(reinterpret_cast<char16_t*>(*h), size_t(GetHandleSize(h)) / 2);
}

// In the first case \x01 vanishes, \r becomes \r\n and \n stays, which gives "\r\n\n". A tab is
// dropped as well, and the single quote stays as it is. Text that looks escaped already is escaped
// again: "&amp;" becomes "&amp;amp;".
TEST(XmlEscape, EscapesSpecialsAndDropsControlCharacters) {
  EXPECT_EQ(TakeBudget(XmlEscape(BudgetString("a<b & \"c\"\x01\r\n"))), "a&lt;b &amp; &quot;c&quot;\r\n\n");
  EXPECT_EQ(TakeBudget(XmlEscape(BudgetString("&amp;"))), "&amp;amp;");
  EXPECT_EQ(TakeBudget(XmlEscape(BudgetString("\ttab\x1Fx>'"))), "tabx&gt;'");
  EXPECT_EQ(TakeBudget(XmlEscape(BudgetString(""))), "");
}

struct EscapeCase {
  const char* text;
  XmlEscapeForm form;
  const char* escaped;
};

TEST(AppendXmlEscaped, EachFormWritesSpecialsControlsAndBadBytesItsOwnWay) {
  constexpr XmlEscapeForm kNamed = XmlEscapeForm::kEntities;
  constexpr XmlEscapeForm kReferences = XmlEscapeForm::kCharacterReferences;
  const EscapeCase cases[] = {
      {"a<b & \"c\"\x01\r\n", kNamed, "a&lt;b &amp; &quot;c&quot;\r\n\n"},
      {"\ttab'\x7F", kNamed, "tab'\x7F"},
      // Bytes pass as they are, a broken sequence too: the caller's text is UTF-8.
      {"caf\xC3\xA9 \xC3", kNamed, "caf\xC3\xA9 \xC3"},
      {"A<B>", kReferences, "A&#x3c;B&#x3e;"},
      {"!\"#$%&'(", kReferences, "&#x21;&#x22;&#x23;&#x24;&#x25;&#x26;&#x27;("},
      {"\t\n\r", kReferences, "&#x09;&#x0a;&#x0d;"},
      {"a\x01\x1F", kReferences, "a&#xfffd;&#xfffd;"},
      {"\xC3\xA9\xF0\x9D\x84\x9E", kReferences, "\xC3\xA9\xF0\x9D\x84\x9E"},
      // Truncated, surrogate, U+FFFE and beyond U+10FFFF: every byte replaced.
      {"\xC3", kReferences, "&#xfffd;"},
      {"\xED\xA0\x80", kReferences, "&#xfffd;&#xfffd;&#xfffd;"},
      {"\xEF\xBF\xBEx", kReferences, "&#xfffd;&#xfffd;&#xfffd;x"},
      {"\xF4\x90\x80\x80", kReferences, "&#xfffd;&#xfffd;&#xfffd;&#xfffd;"},
      {"", kReferences, ""},
  };
  for (const EscapeCase& c : cases) {
    // Text already in the string must survive, since the function appends.
    std::string out = "kept:";
    AppendXmlEscaped(&out, c.text, c.form);
    EXPECT_EQ(out, std::string("kept:") + c.escaped) << c.text;
  }
}

// The return value is the number of bytes written, and 0 refuses the code point. The output has no
// closing NUL, so the checks pass the length themselves.
TEST(Utf8EncodeCodePoint, WritesEveryPlaneAndRefusesBeyondUnicode) {
  uint8_t out[4] = {};
  ASSERT_EQ(Utf8EncodeCodePoint(0x1D11E, out), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "\xF0\x9D\x84\x9E");
  ASSERT_EQ(Utf8EncodeCodePoint(0xE9, out), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\xC3\xA9");
  EXPECT_EQ(Utf8EncodeCodePoint(0x110000, out), 0);
}

// Each "a" of "aaa" becomes "aa", six in all. Searching the replacement again would find a new "a"
// every time and never end.
TEST(ReplaceAllInString, NeverRescansAReplacement) {
  EXPECT_EQ(TakeBudget(ReplaceAllInString(BudgetString("aaa"), "a", "aa")), "aaaaaa");
  EXPECT_EQ(TakeBudget(ReplaceAllInString(BudgetString("abab"), "ab", "")), "");
  char* s = BudgetString("none");
  // Without a match, or with an empty search text, the same pointer comes back. The test therefore
  // still owns it and releases it once at the end.
  EXPECT_EQ(ReplaceAllInString(s, "x", "y"), s);  // untouched, not released
  EXPECT_EQ(ReplaceAllInString(s, "", "y"), s);
  DisposePtrBudget(s);
}

TEST(ReplaceAllInBuffer, CutsTheResultToTheBufferSize) {
  char buffer[8] = "a-b-c";
  // The size counts the NUL: "a--b--c" is 7 characters and just fits into 8 bytes. The next case
  // would need 9 characters and is cut after 7.
  EXPECT_STREQ(ReplaceAllInBuffer(buffer, "-", "--", 8), "a--b--c");
  char small[8] = "a-b-c";
  EXPECT_STREQ(ReplaceAllInBuffer(small, "-", "---", 8), "a---b--");
}

TEST(UnicodeHandles, ConvertEscapeAppendAndPrepend) {
  Handle h = UnitHandle(u"caf\u00E9 <\U0001F3B5>");
  // Converting and escaping leave the handle as it was, so the same one serves for the appending
  // and prepending below.
  EXPECT_EQ(TakeBudget(UnicodeHandleToUtf8(h)), "caf\xC3\xA9 <\xF0\x9F\x8E\xB5>");
  EXPECT_EQ(TakeBudget(XmlEscapeUnicodeHandle(h)), "caf\xC3\xA9 &lt;\xF0\x9F\x8E\xB5&gt;");
  AppendMacRomanToUnicodeHandle(h, " \x8E");
  EXPECT_EQ(UnitsOf(h), u"caf\u00E9 <\U0001F3B5> \u00E9");
  PrependMarkerToUnicodeHandle(h);
  EXPECT_EQ(UnitsOf(h), u"$T caf\u00E9 <\U0001F3B5> \u00E9");
  DisposeHandleGuarded(h);

  // Appending must also work from a handle of size zero.
  Handle empty = UnitHandle(u"");
  AppendMacRomanToUnicodeHandle(empty, "ab");
  EXPECT_EQ(UnitsOf(empty), u"ab");
  DisposeHandleGuarded(empty);
}

TEST(UnicodeHandles, NullHandleGivesAnEmptyStringAndMemErr) {
  // MemErr is read before the result is released, which clears it.
  char* s = UnicodeHandleToUtf8(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_EQ(TakeBudget(s), "");
  s = XmlEscapeUnicodeHandle(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_EQ(TakeBudget(s), "");
  // These two return nothing, so MemError is the only sign of the null handle.
  AppendMacRomanToUnicodeHandle(nullptr, "x");
  EXPECT_EQ(MemError(), nilHandleErr);
  PrependMarkerToUnicodeHandle(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
}

// ---- The escaped text is well-formed XML, as xmllint sees it ----

std::string FindOnPath(const char* program) {
  const char* path = getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The search runs past the last colon to the end of the text. With "/usr/bin:/bin", 13
  // characters long, start goes from 0 to 9 to 14, which ends the loop.
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    std::string candidate = paths.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs xmllint --noout on a document; true when it accepts it.
bool XmllintAccepts(const std::string& xmllint, const std::string& document) {
  // A writable array, because mkstemp replaces the X characters with the name it has chosen.
  char name[] = "/tmp/korvalin-xml-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return false;
  bool written = write(fd, document.data(), document.size()) == ssize_t(document.size());
  close(fd);
  // Stays -1 when the write or the start of the process fails. On Linux that value does not read
  // as a normal exit, so the function returns false.
  int status = -1;
  if (written) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the error output, so complaints about refused documents stay out of the test
    // log.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(xmllint.c_str()), const_cast<char*>("--noout"), name, nullptr};
    pid_t pid;
    // posix_spawn returns 0 on success, and only then is there a child to wait for.
    if (posix_spawn(&pid, xmllint.c_str(), &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Removed only after the wait, as xmllint opens the file by its name.
  unlink(name);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(XmlEscapeWithXmllint, EscapedTextInsideAnElementIsWellFormed) {
  const std::string xmllint = FindOnPath("xmllint");
  if (xmllint.empty()) GTEST_SKIP() << "xmllint not installed (Debian package libxml2-utils)";
  auto wrap = [](const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<text>" + text + "</text>\n";
  };
  // The check itself must refuse unescaped text.
  ASSERT_FALSE(XmllintAccepts(xmllint, wrap("a < b & c")));

  std::string all;
  for (int c = 1; c < 0x80; ++c) all += char(c);
  // Adds sequences that would break or change the document if left as markup: a section end, a
  // section start and a reference to character 0, which XML does not allow.
  all += "caf\xC3\xA9 \xE2\x82\xAC ]]> <![CDATA[ &#0; &lt;";
  EXPECT_TRUE(XmllintAccepts(xmllint, wrap(TakeBudget(XmlEscape(BudgetString(all))))));

  // Random UTF-16 text, with surrogates and noncharacters, through the handle form.
  std::mt19937 random(1234);
  // The generator has a fixed seed, so a round that fails gets the same text in the next run.
  for (int round = 0; round < 20; ++round) {
    std::u16string units;
    for (int i = 0; i < 200; ++i) {
      switch (random() % 4) {
        case 0: units += char16_t(random() % 0x80); break;
        // Covers D800 to DFFF. Halves come in any order, so most stand alone and some form pairs
        // by chance.
        case 1: units += char16_t(0xD800 + random() % 0x800); break;
        // Covers FFF0 to FFFF, which includes the noncharacters FFFE and FFFF.
        case 2: units += char16_t(0xFFF0 + random() % 0x10); break;
        default: units += char16_t(1 + random() % 0xFFFF); break;
      }
    }
    // The XML writers stop at the text's end: no NUL inside.
    for (char16_t& u : units)
      if (u == 0) u = u' ';
    Handle h = UnitHandle(units);
    std::string escaped = TakeBudget(XmlEscapeUnicodeHandle(h));
    DisposeHandleGuarded(h);
    EXPECT_TRUE(XmllintAccepts(xmllint, wrap(escaped))) << "round " << round;
  }
}

}  // namespace encoding_xml_escape_test
