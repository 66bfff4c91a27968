// The layer's INI file: values found the private-profile way, rewrites that
// keep the rest of the file, and a damaged or hostile file that never
// crashes the reader nor gets overwritten.
#include <random>

#include "tests/toolbox_core/init_test_support.h"

namespace inittest {
namespace ini_file_test {

// These tests drive the INI reader and writer on real files in a fresh user folder. Most of them
// lay down a whole file with WriteIni, which also makes the layer forget the copy it holds, then
// read through Get or GetIniInt, or change the file with PutIniString or PutIniStrings. Rewrites
// are compared with IniText byte by byte, so order, blank lines, comments and line ends all count.
// Where WriteText is called directly after a read, the layer still holds its old copy, which is
// how another program's write is imitated.
class IniFile : public FreshUserFolder {};

// SetUp makes only the empty home folder, so the preferences folder can exist here only because
// GetIniFilePath created it. With no INI file yet, a text read gives the caller's default and an
// integer read gives 0.
TEST_F(IniFile, LivesInThePreferencesFolderOfAFreshUser) {
  char path[4096];
  ASSERT_TRUE(GetIniFilePath(path, sizeof path));
  EXPECT_EQ(std::string(path), IniPath());
  EXPECT_TRUE(std::filesystem::is_directory(PrefsFolder())) << "made when missing";
  EXPECT_EQ(Get("Korvalin Test", "NbExec"), "<none>");
  EXPECT_EQ(GetIniInt("NbExec"), 0);
}

// One file text, the section and key to look up in it, and the value that should come back.
struct LookupCase {
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // null: the default
};

TEST_F(IniFile, ValuesAreFoundThePrivateProfileWay) {
  const LookupCase cases[] = {
      {"[A]\nk=v\n", "A", "k", "v"},
      {"[A]\nk=v\n", "a", "K", "v"},                          // names ignore case
      {"[ A ]\n  k  =  v w  \n", "A", "k", "v w"},            // blanks trimmed
      {"[A]\nk=\"quoted \"\n", "A", "k", "quoted "},          // one pair of quotes
      {"[A]\nk='x'\n", "A", "k", "x"},
      {"[A]\nk=\"x'\n", "A", "k", "\"x'"},                    // unmatched quotes stay
      {"[A]\n;k=v\n", "A", "k", nullptr},                     // comment
      {"k=v\n[A]\n", "A", "k", nullptr},                      // before any section
      {"[A]\nk=first\nk=second\n", "A", "k", "first"},
      {"[A]\r\nk=v\r\n[B]\r\nk=w\r\n", "B", "k", "w"},        // CR LF lines
      {"[A]\nk=v", "A", "k", "v"},                            // no final line end
      {"[A]\nk=v\n[B]\n", "B", "k", nullptr},
      {"[A]\nnoequals\nk=a=b\n", "A", "k", "a=b"},
      {"[A\nk=v\n", "A", "k", "v"},                           // unclosed section name
      {"", "A", "k", nullptr},
  };
  for (const LookupCase& c : cases) {
    // WriteIni rather than WriteText: without forgetting the previous case's file, the lookup
    // could answer from the copy already read.
    WriteIni(c.text);
    EXPECT_EQ(Get(c.section, c.key, "dflt"), c.expected ? c.expected : "dflt") << c.text;
  }
}

TEST_F(IniFile, AShortBufferGetsATerminatedPrefix) {
  WriteIni("[A]\nk=abcdef\n");
  // Filled with 'x' so that a missing terminator would show up in the string comparison.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // The result counts the characters stored without the terminator: a capacity of 4 leaves room
  // for 3 of "abcdef". A default that is too long is cut the same way.
  EXPECT_EQ(GetIniString("A", "k", "", buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(GetIniString("A", "missing", "long default", buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "lon");
  // A capacity of 1 has room for the terminator alone, so the result is 0 and the buffer holds an
  // empty string.
  char one[1] = {'x'};
  EXPECT_EQ(GetIniString("A", "k", "", one, 1), 0);
  EXPECT_EQ(one[0], 0);
}

// Text after the number is ignored, text without a leading number gives 0, and a number too large
// for 32 bits stops at INT32_MAX instead of wrapping.
TEST_F(IniFile, IntegersAreTheNumberAValueStartsWith) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12 (executions de l'application)", 12},
      {"-5", -5},
      {"abc", 0},
      {"", 0},
      {"99999999999999999999", INT32_MAX},
      {"0 (Derniere execution complete)", 0},
  };
  for (const auto& c : cases) {
    // GetIniInt takes no section: it looks in the one named after the application, which the
    // fixture sets to "Korvalin Test".
    WriteIni(std::string("[Korvalin Test]\nNbExec=") + c.first + "\n");
    EXPECT_EQ(GetIniInt("NbExec"), c.second) << c.first;
  }
}

TEST_F(IniFile, WritingKeepsTheRestOfTheFile) {
  WriteIni("; notes\n[Chemin]\nWVEMO=/opt/x\n\n[Fontes]\nArial=E200\n");
  // Section and key match without regard to case. The section line keeps its spelling, but the key
  // line is written anew with the caller's, so WVEMO becomes wvemo.
  ASSERT_TRUE(PutIniString("chemin", "wvemo", "/opt/y"));
  // A new key goes after the section's last entry and before the blank line that separates it from
  // the next section.
  ASSERT_TRUE(PutIniString("Chemin", "Other", "1"));
  // An unknown section is added at the end of the file, followed by its key.
  ASSERT_TRUE(PutIniString("New", "k", "v"));
  EXPECT_EQ(IniText(),
            "; notes\n[Chemin]\nwvemo=/opt/y\nOther=1\n\n[Fontes]\nArial=E200\n[New]\nk=v\n");
  EXPECT_EQ(Get("Chemin", "WVEMO"), "/opt/y");
  EXPECT_EQ(Get("Fontes", "Arial"), "E200");
}

// A run reads the file once and sees what it writes; a write starts from
// the file as it stands, so what someone else wrote meanwhile stays.
TEST_F(IniFile, AWriteKeepsWhatOthersWroteDuringTheRun) {
  WriteIni("[A]\nk=one\n");
  EXPECT_EQ(Get("A", "k"), "one");
  // WriteText does not call ForgetIniFile, so the layer still holds k=one. If the write below
  // started from that copy, k=two and section B would be lost.
  WriteText(IniPath(), "[A]\nk=two\n[B]\nb=other\n");
  ASSERT_TRUE(PutIniString("A", "j", "mine"));
  EXPECT_EQ(IniText(), "[A]\nk=two\nj=mine\n[B]\nb=other\n");
  EXPECT_EQ(Get("A", "j"), "mine");
  EXPECT_EQ(Get("A", "k"), "two");
  EXPECT_EQ(Get("B", "b"), "other");
}

// The held copy belongs to one path. Changing XDG_CONFIG_HOME is enough to switch files, in both
// directions and without ForgetIniFile, and a write reaches only the current folder's file.
TEST_F(IniFile, EachPreferencesFolderHasItsOwnFile) {
  WriteIni("[A]\nk=first\n");
  EXPECT_EQ(Get("A", "k"), "first");
  const std::string other = home_ + "/other";
  WriteText(other + "/VEMOPREF/WVEMO.INI", "[A]\nk=second\n");
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  EXPECT_EQ(Get("A", "k"), "second");
  ASSERT_TRUE(PutIniString("A", "k", "third"));
  setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  EXPECT_EQ(Get("A", "k"), "first");
  EXPECT_EQ(ReadText(other + "/VEMOPREF/WVEMO.INI"), "[A]\nk=third\n");
  EXPECT_EQ(IniText(), "[A]\nk=first\n");
}

// An added line takes the line ending the file already uses, so CR LF and bare LF are not mixed.
TEST_F(IniFile, ACarriageReturnFileStaysOne) {
  WriteIni("[A]\r\nk=v\r\n");
  ASSERT_TRUE(PutIniString("A", "j", "w"));
  EXPECT_EQ(IniText(), "[A]\r\nk=v\r\nj=w\r\n");
}

TEST_F(IniFile, AnExistingFileIsFoundWhateverItsCase) {
  WriteText(PrefsFolder() + "wvemo.ini", "[A]\nk=lower\n");
  EXPECT_EQ(Get("A", "k"), "lower");
  ASSERT_TRUE(PutIniString("A", "k", "again"));
  EXPECT_EQ(ReadText(PrefsFolder() + "wvemo.ini"), "[A]\nk=again\n");
  // This check needs a file system that tells upper from lower case; elsewhere both names would
  // reach the same file.
  EXPECT_FALSE(std::filesystem::exists(IniPath())) << "no second file beside it";
}

TEST_F(IniFile, ARewriteLeavesNoTemporaryFileBehind) {
  // The first round creates the file and the other four replace it, so both ways of writing are
  // covered.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PutIniString("A", "k", std::to_string(i).c_str()));
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(PrefsFolder())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "WVEMO.INI");
  }
  EXPECT_EQ(files, 1);
}

// A line end in any part, '=' in a key, ']' in a section name or an empty key would read back as
// something else. Each is turned down before the file changes.
TEST_F(IniFile, TextsThatWouldBreakTheFileAreRefused) {
  WriteIni("[A]\nk=v\n");
  const char* const bad[][3] = {
      {"A", "k", "two\nlines"}, {"A", "k", "cr\rhere"}, {"A", "a=b", "v"},
      {"A]", "k", "v"},         {"A\n", "k", "v"},      {"A", "", "v"},
  };
  for (const auto& b : bad) EXPECT_FALSE(PutIniString(b[0], b[1], b[2])) << b[0] << b[1] << b[2];
  EXPECT_EQ(IniText(), "[A]\nk=v\n");
}

TEST_F(IniFile, AnOversizedFileIsNeitherReadNorOverwritten) {
  // The two lines before the filler take 8 bytes, so the file is 8 bytes over the limit. The key
  // stands at the very start, so getting the default shows that the file is turned down whole, not
  // read up to the limit.
  std::string big = "[A]\nk=v\n" + std::string(kMaxIniFileSize, ';');
  WriteIni(big);
  EXPECT_EQ(Get("A", "k", "dflt"), "dflt");
  EXPECT_FALSE(PutIniString("A", "k", "w"));
  EXPECT_EQ(IniText(), big);
}

TEST_F(IniFile, RandomBytesNeverCrashTheReaderOrTheWriter) {
  // The fixed seed gives the same texts on each run, so a failing round number can be reproduced.
  std::mt19937 random(1234);
  const std::string alphabet = std::string("[]=;\"' \t\r\nAkv0123", 18) + std::string(1, '\0');
  for (int round = 0; round < 300; ++round) {
    std::string text;
    size_t length = random() % 200;
    for (size_t i = 0; i < length; ++i)
      text += round % 2 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    WriteIni(text);
    // The results are not checked, since random text may well hold such a key; the reads only have
    // to return.
    Get("A", "k");
    GetIniInt("k");
    ASSERT_TRUE(PutIniString("A", "k", "v")) << round;
    EXPECT_EQ(Get("A", "k"), "v") << round;
  }
}


// Several keys in one rewrite leave the file exactly as the same writes one
// by one would, a refused or oversized value included.
TEST_F(IniFile, SeveralKeysInOneRewriteEqualTheWritesOneByOne) {
  // This text is 10 bytes short of the limit: 9 before the filler, kMaxIniFileSize - 20 of filler
  // and a line end. "big=" with 40 characters cannot fit, while k=w replaces k=v at the same
  // length and is still written.
  const std::string nearlyFull = "[A]\nk=v\n;" + std::string(kMaxIniFileSize - 20, ';') + "\n";
  const std::string bigValue(40, 'b');
  struct Case {
    const char* what;
    std::string text;
    std::vector<IniValue> values;
    bool allWritten;
  };
  const Case cases[] = {
      {"no file yet", "", {{"a", "1"}, {"b", "2"}}, true},
      {"keys kept, replaced and added", "; notes\n[A]\nk=old\n\n[B]\nx=y\n", {{"k", "new"}, {"j", "2"}, {"K", "again"}},
       true},
      {"carriage returns", "[A]\r\nk=v\r\n", {{"j", "w"}, {"k", "z"}}, true},
      {"a refused value is skipped", "[A]\nk=v\n", {{"j", "two\nlines"}, {"m", "kept"}, {"a=b", "v"}}, false},
      {"a value the file has no room for is skipped", nearlyFull, {{"big", bigValue.c_str()}, {"k", "w"}}, false},
  };
  for (const Case& c : cases) {
    WriteIni(c.text);
    // The single writes supply the expected text, so the two functions are held to each other and
    // not to a spelled-out result. For k, j and then K, the later K replaces the earlier k.
    for (const IniValue& v : c.values) PutIniString("A", v.key, v.value);
    const std::string oneByOne = IniText();
    WriteIni(c.text);
    // The result is true only if every value was written; a false one does not mean that the file
    // is unchanged.
    EXPECT_EQ(PutIniStrings("A", c.values.data(), c.values.size()), c.allWritten) << c.what;
    EXPECT_EQ(IniText(), oneByOne) << c.what;
    // What the run reads afterwards is what the file holds.
    const std::string kept = Get("A", c.values.back().key);
    // Without this, both reads could come from the copy in memory and would agree even if the file
    // differed.
    ForgetIniFile();
    EXPECT_EQ(Get("A", c.values.back().key), kept) << c.what;
  }
}

TEST_F(IniFile, NothingToWriteLeavesTheFileAlone) {
  WriteIni("[A]\nk=v\n");
  const IniValue refused[] = {{"k", "a\nb"}};
  EXPECT_FALSE(PutIniStrings("A", refused, 1));
  // A bad section name gives false even with a count of 0.
  EXPECT_FALSE(PutIniStrings("A]", refused, 0));
  EXPECT_EQ(IniText(), "[A]\nk=v\n");
}

}  // namespace ini_file_test
}  // namespace inittest
