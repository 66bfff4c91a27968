// The scrap: entries appended in one little-endian handle, the first of a
// type found, purges, the count, the scrap file (and a broken one), and the
// text exchanged with the system clipboard.
#include <string>
#include <vector>

#include "platform/window_system_table.h"
#include "tests/toolbox_core/init_test_support.h"
#include "toolbox/core/scrap.h"
#include "toolbox/core/text_charsets.h"

namespace inittest {
namespace scrap_manager_test {

// The tests put entries into the one global scrap, move it between memory and its file, and
// exchange its text with the headless clipboard. Expected contents are built separately by Entry
// and compared with what InfoScrap, GetScrap or the scrap file hold. The scrap, the clipboard, the
// recorded alerts and InterfaceLanguage are shared by the whole process, so the fixture resets the
// scrap before and after each of its tests, and table-driven tests reset it again for each row.
constexpr uint32_t kStyl = 0x7374796C;  // 'styl'
constexpr uint32_t kPict = 0x50494354;  // 'PICT'

// The low byte comes first. The top byte needs no mask, since shifting a 32-bit value by 24 leaves
// only eight bits.
std::string Le(uint32_t v) {
  return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}
// An entry is a 12-byte header and the data: the type, the data length plus 4, then the data
// length itself. There is no padding, so an entry for "one" takes 15 bytes and the next one starts
// right at 15.
std::string Entry(uint32_t type, const std::string& data) {
  return Le(type) + Le(uint32_t(data.size() + 4)) + Le(uint32_t(data.size())) + data;
}

std::string ScrapBytes() {
  const ScrapStuff* s = InfoScrap();
  // An unloaded scrap has no handle and gives an empty string here, so tests of that state read
  // the scrap file instead.
  return s->scrapHandle ? std::string(*s->scrapHandle, size_t(s->scrapSize)) : std::string();
}

struct Got {
  int32_t result;
  int32_t offset;
  std::string data;
};
Got Fetch(uint32_t type) {
  Handle h = NewHandleGuarded(0);
  // The offset starts at -7, a value no test expects, so a GetScrap that leaves it unset is
  // noticed. Negative results are error codes, and data is copied for positive lengths only.
  Got got{0, -7, ""};
  got.result = GetScrap(h, type, &got.offset);
  if (got.result > 0) got.data.assign(*h, size_t(got.result));
  DisposeHandleGuarded(h);
  return got;
}

class Scrap : public FreshUserFolder {
 protected:
  void SetUp() override {
    FreshUserFolder::SetUp();
    ResetScrap();
    ResetHeadlessWindowSystem();
    // The language selects the encoding of TEXT entries. It is a global, so it is kept for
    // TearDown and set to 1, which the clipboard tests below pair with Mac Roman.
    savedLanguage_ = InterfaceLanguage;
    InterfaceLanguage = 1;
  }
  void TearDown() override {
    InterfaceLanguage = savedLanguage_;
    // The scrap is emptied before the base class takes down the folder that its file lives in.
    ResetScrap();
    FreshUserFolder::TearDown();
  }
  std::string ScrapFile() const { return PrefsFolder() + "ClpBoard.srp"; }
  int16_t savedLanguage_ = 0;
};

TEST_F(Scrap, EntriesAreAppendedAndTheFirstOfATypeIsFound) {
  struct Step {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> puts;
    uint32_t asked;
    Got expected;
    std::string handle;
  };
  // Offsets point at an entry's data, not at its header: after the 15 bytes of "one", the data of
  // the second entry starts at 15 + 12 = 27. An absent type gives noTypeErr and -1, while an empty
  // entry is found with length 0.
  const Step steps[] = {
      {"five bytes on a fresh scrap", {{kScrapTextType, "hello"}}, kScrapTextType, {5, 12, "hello"},
       Entry(kScrapTextType, "hello")},
      {"an absent type", {{kScrapTextType, "hello"}}, kPict, {noTypeErr, -1, ""}, Entry(kScrapTextType, "hello")},
      {"two of one type: the first",
       {{kScrapTextType, "one"}, {kStyl, "ss"}, {kScrapTextType, "second"}},
       kScrapTextType,
       {3, 12, "one"},
       Entry(kScrapTextType, "one") + Entry(kStyl, "ss") + Entry(kScrapTextType, "second")},
      {"a later entry's offset", {{kScrapTextType, "one"}, {kStyl, "ss"}}, kStyl, {2, 15 + 12, "ss"},
       Entry(kScrapTextType, "one") + Entry(kStyl, "ss")},
      {"an empty entry", {{kPict, ""}}, kPict, {0, 12, ""}, Entry(kPict, "")},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ResetScrap();
    for (const auto& put : step.puts)
      ASSERT_EQ(PutScrap(int32_t(put.second.size()), put.first, put.second.data()), noErr);
    const Got got = Fetch(step.asked);
    EXPECT_EQ(got.result, step.expected.result);
    EXPECT_EQ(got.offset, step.expected.offset);
    EXPECT_EQ(got.data, step.expected.data);
    EXPECT_EQ(ScrapBytes(), step.handle);
    EXPECT_EQ(InfoScrap()->scrapSize, int32_t(step.handle.size()));
  }
  ResetScrap();
  ASSERT_EQ(PutScrap(5, kScrapTextType, "hello"), noErr);
  EXPECT_EQ(ScrapBytes(), std::string("TXET\x09\0\0\0\x05\0\0\0hello", 17)) << "type, 9, 5, the data";
}

TEST_F(Scrap, AnAbsentTypeOnAnUnusedScrapCreatesItEmpty) {
  ASSERT_EQ(InfoScrap()->scrapState, kScrapNotUsed);
  // Even a failed lookup has an effect here: it takes the scrap from not used to loaded, with size
  // 0.
  const Got got = Fetch(kScrapTextType);
  EXPECT_EQ(got.result, noTypeErr);
  EXPECT_EQ(got.offset, -1);
  EXPECT_EQ(InfoScrap()->scrapState, kScrapLoaded);
  EXPECT_EQ(InfoScrap()->scrapSize, 0);
}

TEST_F(Scrap, EveryZeroScrapRaisesTheCount) {
  const int16_t first = InfoScrap()->scrapCount;
  EXPECT_EQ(ZeroScrap(), 0);
  EXPECT_EQ(ZeroScrap(), 0);  // already empty
  ASSERT_EQ(PutScrap(1, kPict, "x"), noErr);
  EXPECT_EQ(ZeroScrap(), 0);
  // Three calls raise the count by three, the one on an empty scrap included; the PutScrap between
  // them adds nothing.
  EXPECT_EQ(InfoScrap()->scrapCount, first + 3);
  EXPECT_EQ(ScrapBytes(), "");
}

TEST_F(Scrap, APurgeKeepsTheOtherEntriesInOrder) {
  ASSERT_EQ(PutScrap(3, kScrapTextType, "one"), noErr);
  ASSERT_EQ(PutScrap(2, kStyl, "s1"), noErr);
  ASSERT_EQ(PutScrap(3, kScrapTextType, "two"), noErr);
  ASSERT_EQ(PutScrap(4, kPict, "pict"), noErr);
  // The purge removes both TEXT entries, the first and the third, and closes the gaps, so the
  // scrap size has to shrink with the bytes.
  VemoPurgeScrap(kScrapTextType);
  EXPECT_EQ(ScrapBytes(), Entry(kStyl, "s1") + Entry(kPict, "pict"));
  EXPECT_EQ(InfoScrap()->scrapSize, int32_t(ScrapBytes().size()));
  EXPECT_EQ(Fetch(kScrapTextType).result, noTypeErr);
}

TEST_F(Scrap, ANegativeLengthIsRefused) {
  EXPECT_EQ(PutScrap(-1, kPict, "x"), paramErr);
  EXPECT_EQ(ScrapBytes(), "");
}

TEST_F(Scrap, AnUnloadedScrapLivesInItsFileAndComesBack) {
  ASSERT_EQ(PutScrap(5, kScrapTextType, "hello"), noErr);
  ASSERT_EQ(UnloadScrap(), noErr);
  EXPECT_EQ(InfoScrap()->scrapState, kScrapUnloaded);
  EXPECT_EQ(InfoScrap()->scrapHandle, nullptr);
  EXPECT_EQ(ReadText(ScrapFile()), Entry(kScrapTextType, "hello"));
  // Calls on an unloaded scrap load it for their duration and put it back.
  ASSERT_EQ(PutScrap(2, kStyl, "ss"), noErr);
  EXPECT_EQ(InfoScrap()->scrapState, kScrapUnloaded);
  EXPECT_EQ(ReadText(ScrapFile()), Entry(kScrapTextType, "hello") + Entry(kStyl, "ss"));
  EXPECT_EQ(Fetch(kStyl).data, "ss");
  VemoPurgeScrap(kScrapTextType);
  EXPECT_EQ(ReadText(ScrapFile()), Entry(kStyl, "ss"));
  // Emptying an unloaded scrap empties its file as well but keeps it: the LoadScrap that follows
  // needs a file, even one of no bytes.
  ZeroScrap();
  EXPECT_EQ(ReadText(ScrapFile()), "");
  ASSERT_EQ(LoadScrap(), noErr);
  EXPECT_EQ(InfoScrap()->scrapState, kScrapLoaded);
  EXPECT_TRUE(Alerts().empty());
  for (const auto& file : std::filesystem::directory_iterator(PrefsFolder()))
    EXPECT_EQ(file.path().filename().string().find(".korvalin-new-"), std::string::npos) << "a temporary left behind";
}

TEST_F(Scrap, ABrokenScrapFileIsRefusedWithTheAlert) {
  const std::string good = Entry(kScrapTextType, "hello");
  std::string looping = Entry(kPict, "ab");
  // Bytes 4 to 7 hold the length plus 4. The next entry lies 8 bytes plus this value further on,
  // and 8 - 8 is 0.
  looping.replace(4, 4, Le(uint32_t(-8)));  // length + 4 of -8: the walk would stand still
  std::string lengthsDisagree = Entry(kPict, "ab");
  // Bytes 8 to 11 now claim one data byte, while the field before them still says 6, which stands
  // for two.
  lengthsDisagree.replace(8, 4, Le(1));
  // A good entry is 17 bytes: 7 end inside its header, 15 keep three of the five data bytes, and
  // 13 of a second entry keep one. In the last row the two lengths agree, so only a comparison
  // with the file's real size refuses it, and adding a header to 0x7FFFFFFF would overflow 32
  // signed bits.
  const std::pair<const char*, std::string> files[] = {
      {"cut inside a header", good.substr(0, 7)},
      {"cut inside the data", good.substr(0, 15)},
      {"a second entry cut short", good + good.substr(0, 13)},
      {"a length that walks nowhere", looping},
      {"lengths that disagree", lengthsDisagree},
      {"a huge length", Le(kPict) + Le(0x7FFFFFFF) + Le(0x7FFFFFFB) + "x"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.first);
    ResetScrap();
    // Emptying the scrap first puts it in memory, so that the unload creates the file which is
    // then overwritten with the broken bytes.
    ASSERT_EQ(ZeroScrap(), 0);
    ASSERT_EQ(UnloadScrap(), noErr);
    WriteText(ScrapFile(), file.second);
    Alerts().clear();
    int32_t offset = 0;
    EXPECT_EQ(GetScrap(nullptr, kPict, &offset), scrapIoErr);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ScapMangger: Get: Loadscrap Error"});
    EXPECT_EQ(PutScrap(1, kPict, "x"), scrapIoErr);
    EXPECT_EQ(ReadText(ScrapFile()), file.second) << "the file is left as it was";
    EXPECT_EQ(InfoScrap()->scrapState, kScrapUnloaded);
  }
}

TEST_F(Scrap, AMissingScrapFileFailsToLoad) {
  ASSERT_EQ(ZeroScrap(), 0);
  ASSERT_EQ(UnloadScrap(), noErr);
  std::filesystem::remove(ScrapFile());
  EXPECT_EQ(LoadScrap(), scrapIoErr);
  VemoPurgeScrap(kPict);
  // The list holds the purge's alert alone: LoadScrap reports its failure just above through its
  // result, without an alert.
  EXPECT_EQ(Alerts(), std::vector<std::string>{"ScapManager: VemoPurgeScrap: Loadscrap Error"});
}

// ---- The clipboard ----

std::string Clipboard() {
  char text[256] = "";
  PlatformWindowSystem()->GetClipboardText(text, sizeof text);
  return text;
}

std::string Utf16Bytes(const std::u16string& units) {
  std::string bytes;
  // ASCII characters give a zero high byte, so the result contains NULs and must be passed on with
  // its size, never as a C string.
  for (char16_t u : units) bytes += std::string{char(u & 0xFF), char(u >> 8)};
  return bytes;
}

TEST_F(Scrap, ClipboardTextArrivesAsUtxtAndText) {
  struct Case {
    const char* clipboard;
    int16_t language;
    std::u16string utxt;
    std::string text;
  };
  // Line ends, LF or CR LF, become a single CR in both entries. A character the language's
  // encoding lacks turns into "?" in TEXT, while utxt still carries it.
  const Case cases[] = {
      {"a\nb", 1, u"a\rb", "a\rb"},
      {"a\r\nb\n", 1, u"a\rb\r", "a\rb\r"},
      {"caf\xC3\xA9", 1, u"caf\u00E9", "caf\x8E"},                // Mac Roman e acute
      {"\xE6\xA5\xBD", 5, u"\u697D", "\x8A\x79"},                // Shift-JIS under code page 5
      {"\xE6\xA5\xBD", 1, u"\u697D", "?"},                        // no Mac Roman character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipboard);
    ResetScrap();
    InterfaceLanguage = c.language;
    // An older TEXT entry is already there. Since the first of a type is the one found, an import
    // that merely appended would still give "old".
    ASSERT_EQ(PutScrap(3, kScrapTextType, "old"), noErr);
    PlatformWindowSystem()->SetClipboardText(c.clipboard);
    ImportClipboardToScrap();
    EXPECT_EQ(Fetch(kScrapUnicodeType).data, Utf16Bytes(c.utxt));
    EXPECT_EQ(Fetch(kScrapTextType).data, c.text);
  }
}

TEST_F(Scrap, TheScrapsTextGoesToTheClipboard) {
  struct Case {
    const char* what;
    int16_t language;
    std::vector<std::pair<uint32_t, std::string>> puts;
    std::string clipboard;
  };
  // In the first row TEXT is put before utxt and still loses, so the choice goes by type and not
  // by position. CR turns back into LF on the way out.
  const Case cases[] = {
      {"utxt first", 1, {{kScrapTextType, "mac"}, {kScrapUnicodeType, Utf16Bytes(u"uni\rcode")}}, "uni\ncode"},
      {"TEXT as Mac Roman", 1, {{kScrapTextType, "caf\x8E\rx"}}, "caf\xC3\xA9\nx"},
      {"TEXT as Shift-JIS", 5, {{kScrapTextType, "\x8A\x79"}}, "\xE6\xA5\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetScrap();
    InterfaceLanguage = c.language;
    for (const auto& put : c.puts)
      ASSERT_EQ(PutScrap(int32_t(put.second.size()), put.first, put.second.data()), noErr);
    PlatformWindowSystem()->SetClipboardText("before");
    ExportScrapToClipboard();
    EXPECT_EQ(Clipboard(), c.clipboard);
  }
  ResetScrap();
  PlatformWindowSystem()->SetClipboardText("kept");
  ExportScrapToClipboard();
  EXPECT_EQ(Clipboard(), "kept") << "a scrap without text leaves the clipboard alone";
}

TEST(ClipboardBytes, BothFormatsBecomeTheClipboardsText) {
  ResetHeadlessWindowSystem();
  // The eleven bytes reach past the NUL into "junk", so the text has to end at the NUL and not at
  // the given length.
  EXPECT_TRUE(SetClipboardBytes(kClipboardText, "caf\xE9\r\nx\0junk", 11, true));
  char text[64] = "";
  PlatformWindowSystem()->GetClipboardText(text, sizeof text);
  EXPECT_STREQ(text, "caf\xC3\xA9\nx");
  const std::string units = Utf16Bytes(u"a\r\nb");
  // The count is in bytes, eight for these four units, and includes no terminator.
  EXPECT_TRUE(SetClipboardBytes(kClipboardUnicodeText, units.data(), int32_t(units.size()), false));
  PlatformWindowSystem()->GetClipboardText(text, sizeof text);
  EXPECT_STREQ(text, "a\nb");
  EXPECT_FALSE(SetClipboardBytes(99, "x", 1, true));
  ResetHeadlessWindowSystem();
}

}  // namespace scrap_manager_test
}  // namespace inittest
