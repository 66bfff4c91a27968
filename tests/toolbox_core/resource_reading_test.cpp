// Reading resource files: the chain of open files, lookups, lazy loading,
// indexed access, string lists and the opening of names.
#include "tests/toolbox_core/resource_test_support.h"

namespace restest {
namespace resource_reading_test {

constexpr ResType kText = FourCharCode("TEXT");
constexpr ResType kStrList = FourCharCode("STR#");

class ResourceReading : public ResourceTest {};

TEST_F(ResourceReading, OpeningTheSameNameTwiceReturnsTheFirstNumber) {
  Write("Alpha.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  Write("Beta.rsr", BuildResourceFile({{"TEXT", 2, nullptr, "b"}}));
  int16_t alpha = OpenResFile("Alpha.rsr");
  int16_t beta = OpenResFile("Beta.rsr");
  // Numbers start at 1 because the fixture closes the files of earlier tests.
  EXPECT_EQ(alpha, 1);
  EXPECT_EQ(beta, 2);
  EXPECT_EQ(gCurResFile, beta);
  // The name is matched without regard to case, and the file already open is returned.
  EXPECT_EQ(OpenResFile("ALPHA.RSR"), alpha);
  EXPECT_EQ(gCurResFile, beta) << "a second open does not change the current file";
}

TEST_F(ResourceReading, LookupsSearchTheCurrentFileAndOlderOnesOnly) {
  Write("A.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "from A"}}));
  Write("B.rsr", BuildResourceFile({{"TEXT", 2, nullptr, "from B"}}));
  Write("C.rsr", BuildResourceFile({{"TEXT", 3, nullptr, "from C"}}));
  OpenResFile("A.rsr");
  int16_t b = OpenResFile("B.rsr");
  OpenResFile("C.rsr");
  // With B current the search goes B, then A. C is newer than B and is left out although it is
  // still open.
  UseResFile(b);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(HandleText(GetResource(kText, 2)), "from B");
  EXPECT_EQ(HandleText(GetResource(kText, 1)), "from A");
  EXPECT_EQ(GetResource(kText, 3), nullptr);
  EXPECT_EQ(Get1Resource(kText, 1), nullptr) << "Get1Resource looks in the current file only";
  EXPECT_EQ(HandleText(Get1Resource(kText, 2)), "from B");
  // A was opened first and so has number 1; the answer is the file that holds the resource, not
  // the current one.
  EXPECT_EQ(HomeResFile(GetResource(kText, 1)), 1);
}

TEST_F(ResourceReading, UseResFileOfAClosedNumberKeepsTheCurrentFile) {
  Write("A.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  int16_t a = OpenResFile("A.rsr");
  // No file has number 42. The call reports an error and leaves the current file as it was, so
  // later lookups still work.
  UseResFile(42);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(gCurResFile, a);
}

TEST_F(ResourceReading, AMapWithoutTypesCountsNothing) {
  Bytes file = BuildResourceFile({{"TEXT", 1, nullptr, "a"}});
  // Rewrite the map as an empty one: type count field 0xFFFF.
  uint32_t mapOffset = Get32(file, 4);
  // What remains is the 24-byte start of the map, the offsets of the type list and name list, and
  // the type count: 30 bytes.
  file.resize(mapOffset + 30);
  // The name list offset now points at the map's new end.
  file[mapOffset + 26] = 0;
  file[mapOffset + 27] = 30;
  // The count is stored less one, so 0xFFFF plus one wraps to zero types.
  file[mapOffset + 28] = 0xFF;
  file[mapOffset + 29] = 0xFF;
  // The header's map length, bytes 12 to 15, must shrink to 30 as well so that it matches the
  // shortened file.
  file[12] = file[13] = file[14] = 0;
  file[15] = 30;
  Write("Empty.rsr", file);
  ASSERT_GT(OpenResFile("Empty.rsr"), 0);
  EXPECT_EQ(Count1Resources(kText), 0);
  EXPECT_EQ(GetResource(kText, 1), nullptr);
}

TEST_F(ResourceReading, IndexedAccessRunsAgainstTheFileOrder) {
  Write("R.rsr",
        BuildResourceFile(
            {{"TEXT", 1, nullptr, "r1"}, {"TEXT", 2, nullptr, "r2"}, {"TEXT", 3, nullptr, "r3"}}));
  int16_t ref = OpenResFile("R.rsr");
  OpenResourceFile* file = FindOpenResourceFile(ref);
  struct Case {
    int16_t index;
    int16_t id;  // 0: none
    int16_t indexAfter;
  };
  // Index 1 gives the last resource in the file, id 3. Index 5 finds nothing and comes back as 2,
  // what is left after this file's three.
  for (Case c : {Case{1, 3, 0}, Case{2, 2, 0}, Case{3, 1, 0}, Case{5, 0, 2}}) {
    // The call changes the index it is given, so the case's own value is kept for the messages.
    int16_t index = c.index;
    ResourceEntry* entry = GetIndResourceInFile(file, kText, &index);
    EXPECT_EQ(entry ? entry->id : 0, c.id) << "index " << c.index;
    EXPECT_EQ(index, c.indexAfter) << "index " << c.index;
  }
  EXPECT_EQ(Count1Resources(kText), 3);
}

TEST_F(ResourceReading, ResLoadOffGivesAnEmptyHandleThatALaterLookupFills) {
  Write("L.rsr", BuildResourceFile({{"TEXT", 7, nullptr, "payload"}}));
  OpenResFile("L.rsr");
  // With loading off a lookup still finds the resource, but hands out a handle without its data.
  gResLoad = 0;
  Handle empty = GetResource(kText, 7);
  ASSERT_NE(empty, nullptr);
  // An empty handle means "found, not loaded", while null means "not found".
  EXPECT_EQ(GetHandleSize(empty), 0);
  gResLoad = 1;
  Handle loaded = GetResource(kText, 7);
  EXPECT_EQ(HandleText(loaded), "payload");
}

TEST_F(ResourceReading, AHandleDisposedByItsHolderIsLoadedAgain) {
  Write("D.rsr", BuildResourceFile({{"TEXT", 7, nullptr, "payload"}}));
  OpenResFile("D.rsr");
  Handle first = GetResource(kText, 7);
  ASSERT_NE(first, nullptr);
  // The map still refers to this handle, so the next lookup must notice that it is gone instead of
  // returning it.
  DisposeHandleGuarded(first);
  Handle again = GetResource(kText, 7);
  // Only the content is compared, since the new handle may get the old one's address.
  EXPECT_EQ(HandleText(again), "payload");
}

TEST_F(ResourceReading, StringListEntriesOutsideTheListAreEmpty) {
  // A list is a big-endian count followed by strings with a length byte in front. The count is
  // built with an explicit size because its first byte is zero and would end a C string.
  std::string list = std::string("\0\x03", 2) + "\x03one" + "\x03two" + "\x05three";
  Write("S.rsr", BuildResourceFile({{"STR#", 128, nullptr, list}}));
  OpenResFile("S.rsr");
  struct Case {
    int16_t index;
    const char* text;
  };
  for (Case c : {Case{1, "one"}, Case{3, "three"}, Case{0, ""}, Case{-1, ""}, Case{4, ""}}) {
    // The old text must be replaced even when nothing is found, so callers can use the buffer
    // without a check.
    char buffer[256] = "stale";
    GetIndString(buffer, 128, c.index);
    EXPECT_STREQ(buffer, c.text) << "index " << c.index;
  }
  char buffer[256] = "stale";
  // There is no list 999 at all, and the result is the same empty string.
  GetIndString(buffer, 999, 1);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ResourceReading, AStringListThatClaimsMoreThanItHoldsReadsEmpty) {
  // The count says five, but the second string claims 0x40, that is 64 bytes, with two present.
  std::string list = std::string("\0\x05", 2) + "\x03one" + "\x40tw";
  Write("S.rsr", BuildResourceFile({{"STR#", 128, nullptr, list}}));
  OpenResFile("S.rsr");
  char buffer[256];
  GetIndString(buffer, 128, 2);
  EXPECT_STREQ(buffer, "");
  // Reaching entry 4 means stepping over the broken entry 2, so the walk has to stop there and not
  // run past the data.
  GetIndString(buffer, 128, 4);
  EXPECT_STREQ(buffer, "");
  // Damage further on does not spoil an entry that is whole.
  GetIndString(buffer, 128, 1);
  EXPECT_STREQ(buffer, "one");
}

TEST_F(ResourceReading, ExtensionsAreCutToThreeLettersUnlessTheyStartWithHash) {
  struct Case {
    const char* requested;
    const char* onDisk;
  };
  // Sound.rsrc is cut to Sound.rsr, .#abcd stays whole, and Mixed.RSRC is cut and then found
  // without regard to case.
  for (Case c : {Case{"Sound.rsrc", "Sound.rsr"}, Case{"Odd.#abcd", "Odd.#abcd"},
                 Case{"Mixed.RSRC", "mixed.rsr"}}) {
    // The text inside is the name on disk, which proves which file was opened.
    Write(c.onDisk, BuildResourceFile({{"TEXT", 1, nullptr, c.onDisk}}));
    int16_t ref = OpenResFile(c.requested);
    ASSERT_GT(ref, 0) << c.requested;
    EXPECT_EQ(HandleText(GetResource(kText, 1)), c.onDisk);
    CloseResFile(ref);
  }
}

TEST_F(ResourceReading, MissingOrOverlongNamesDoNotOpen) {
  EXPECT_EQ(OpenResFile("NoSuchFile-5d1e.rsr"), -1);
  EXPECT_EQ(ResError(), resFNotFound);
  std::string longName(1100, 'n');
  // An overlong name gives the same result and error as a missing file, so callers have one
  // failure to handle.
  EXPECT_EQ(OpenResFile(longName.c_str()), -1);
  EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(ResourceReading, ResInfoNamesAndDetaching) {
  Write("N.rsr", BuildResourceFile({{"TEXT", 5, "Hello", "x"}, {"DRVR", 9, ".Drv", "y"}}));
  OpenResFile("N.rsr");
  Handle h = GetResource(kText, 5);
  int16_t id;
  ResType type;
  char name[256];
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(type, kText);
  EXPECT_STREQ(name, "Hello");
  // The name is stored as ".Drv" and comes back without the dot.
  GetResInfo(GetResource(FourCharCode("DRVR"), 9), &id, &type, name);
  EXPECT_STREQ(name, "Drv") << "driver names lose their leading marker";

  // From here on h is an ordinary handle that belongs to the caller, and the map no longer knows
  // it.
  DetachResource(h);
  EXPECT_EQ(ResError(), noErr);
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(ResError(), resNotFound);
  // On failure the outputs are cleared, so values from the earlier call cannot be taken for an
  // answer.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(type, 0u);
  DetachResource(h);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(HomeResFile(h), -1);
  EXPECT_EQ(HandleText(h), "x") << "the detached data stays with the caller";
  Handle fresh = GetResource(kText, 5);
  // h is still allocated, so a newly loaded copy must have a different address.
  EXPECT_NE(fresh, h) << "the map loads its own copy again";
  // Closing the file will not dispose of a detached handle; its holder has to.
  DisposeHandleGuarded(h);
}

TEST_F(ResourceReading, ClosingTheCurrentFileMakesTheNewestCurrent) {
  Write("A.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  Write("B.rsr", BuildResourceFile({{"TEXT", 2, nullptr, "b"}}));
  Write("C.rsr", BuildResourceFile({{"TEXT", 3, nullptr, "c"}}));
  OpenResFile("A.rsr");
  int16_t b = OpenResFile("B.rsr");
  int16_t c = OpenResFile("C.rsr");
  UseResFile(b);
  CloseResFile(b);
  // The files are numbered 1, 2 and 3. Closing B, number 2, makes C current because it is the
  // newest, not A.
  EXPECT_EQ(gCurResFile, c);
  EXPECT_EQ(OpenResFile("D-missing-9f.rsr"), -1);
  Write("D.rsr", BuildResourceFile({{"TEXT", 4, nullptr, "d"}}));
  // The failed open used up no number, and the 2 freed by closing B is not given out again: D gets
  // 4.
  EXPECT_EQ(OpenResFile("D.rsr"), c + 1) << "numbers follow the newest open file";
}

TEST_F(ResourceReading, AScrambledMapIsUnscrambledBeforeParsing) {
  Bytes file = BuildResourceFile({{"TEXT", 1, nullptr, "a"}}, "Vemo");
  // The four header fields take 16 bytes, so this is the first letter of the tag.
  file[16] = 'X';  // untagged: the map is taken as scrambled, so this plain one is garbage
  Write("Scr.rsr", file);
  int16_t ref = OpenResFile("Scr.rsr");
  // Either outcome is accepted: a map that opens but does not yield the resource, or a refusal
  // with -4. What matters is that garbage is not read as a good map.
  if (ref > 0) {
    EXPECT_EQ(GetResource(kText, 1), nullptr);
  } else {
    EXPECT_EQ(ref, -4);
  }
}

TEST_F(ResourceReading, AStreamClosedAfterUseIsReopenedOnDemand) {
  Write("Cl.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "one"}, {"TEXT", 2, nullptr, "two"}}));
  int16_t ref = OpenResFile("Cl.rsr");
  // Only the stream is closed; the file keeps its number and its place in the chain.
  CloseResFileStream(ref);
  EXPECT_EQ(FindOpenResourceFile(ref)->stream, nullptr);
  EXPECT_EQ(HandleText(GetResource(kText, 2)), "two");
  // A read that had to open the stream restores the closed state it found.
  EXPECT_EQ(FindOpenResourceFile(ref)->stream, nullptr) << "closed again after the read";
}


// ---- The start of a resource's data, read without loading it ----

TEST_F(ResourceReading, TheStartOfTheDataIsReadWithoutLoadingIt) {
  const std::string longText(10000, 'L');  // longer than one first read
  Write("P.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "abcdefgh"},
                                    {"TEXT", 2, nullptr, ""},
                                    {"TEXT", 3, nullptr, longText}}));
  OpenResourceFile* file = FindOpenResourceFile(OpenResFile("P.rsr"));
  ASSERT_NE(file, nullptr);
  struct Case {
    int16_t id;
    size_t count;
    std::string expected;
  };
  // The counts cover part of the data, exactly the data, more than the data, none at all, and a
  // resource that is empty.
  const Case cases[] = {
      {1, 4, "abcd"},        {1, 8, "abcdefgh"},           {1, 100, "abcdefgh"},
      {2, 16, ""},           {3, 5, "LLLLL"},              {3, 9000, std::string(9000, 'L')},
      {3, 20000, longText},  {1, 0, ""},
  };
  for (const Case& c : cases) {
    ResourceEntry* entry = nullptr;
    // The entries are walked directly because GetResource would load the data, which this test
    // must rule out.
    for (ResourceEntry* e = file->entries; e; e = e->next)
      if (e->id == c.id) entry = e;
    ASSERT_NE(entry, nullptr);
    // The buffer has one byte more than the count, so even a full read leaves a '#' that an
    // overrun would destroy.
    std::string buffer(c.count + 1, '#');
    const size_t got = ReadResourceStart(file, entry, buffer.data(), c.count);
    EXPECT_EQ(buffer.substr(0, got), c.expected) << c.id << " " << c.count;
    // Asking for 100 of 8 bytes must leave byte 8 alone as well, not just the byte after the
    // count.
    EXPECT_EQ(buffer[got], '#') << "nothing written past what was read";
    EXPECT_EQ(entry->data, nullptr) << "not loaded";
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ResourceReading, TheStartOfLoadedDataComesFromMemoryAndStaysLoaded) {
  Write("M.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "on disk"}}));
  OpenResFile("M.rsr");
  Handle h = GetResource(kText, 1);
  ASSERT_NE(h, nullptr);
  (*h)[0] = 'I';  // changed in memory only
  // The entry is reached through the handle, and its owner gives the file that the read needs.
  ResourceEntry* entry = GetResourceEntry(h);
  char buffer[16] = "";
  ASSERT_EQ(ReadResourceStart(FindOpenResourceFile(entry->owner), entry, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "In d");
  EXPECT_EQ(entry->data, h);
}

TEST_F(ResourceReading, TheStartOfDataThatLeavesTheFileIsRefused) {
  // The length word claims more than the file holds: a read of a few bytes
  // must see it as LoadResource does, even though those bytes are there.
  Bytes bytes = BuildResourceFile({{"TEXT", 1, nullptr, std::string(64, 'x')}, {"TEXT", 2, nullptr, "beta"}});
  // Data starts at 256, and the first record's length was 64, or 00000040. These two bytes make it
  // 00100040, which is 1,048,640.
  bytes[256] = 0x00;
  bytes[257] = 0x10;  // length word of the first record: about a megabyte
  Write("Bad.rsr", bytes);
  OpenResourceFile* file = FindOpenResourceFile(OpenResFile("Bad.rsr"));
  ResourceEntry* first = nullptr;
  ResourceEntry* second = nullptr;
  // The conditional picks which pointer to set, so both entries are found in one pass whatever
  // their order.
  for (ResourceEntry* e = file->entries; e; e = e->next) (e->id == 1 ? first : second) = e;
  char buffer[8] = "";
  // The four bytes asked for do exist, but the length is checked for the whole record and the read
  // gives nothing.
  EXPECT_EQ(ReadResourceStart(file, first, buffer, 4), 0u);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "Erreur lecture datas ressource #2");
  EXPECT_EQ(first->data, nullptr);
  // One bad record must not make the rest of the file unreadable.
  ASSERT_EQ(ReadResourceStart(file, second, buffer, 4), 4u) << "the stream is reopened for the next";
  EXPECT_EQ(std::string(buffer, 4), "beta");
}

TEST_F(ResourceReading, TheStartOfDataFollowsTheLoadSwitchAndTheStreamClosing) {
  Write("S.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "payload"}}));
  const int16_t ref = OpenResFile("S.rsr");
  OpenResourceFile* file = FindOpenResourceFile(ref);
  // The file has a single resource, so the first entry is the one wanted.
  ResourceEntry* entry = file->entries;
  char buffer[8] = "";
  gResLoad = 0;
  // With loading off even a partial read gives nothing, in line with the empty handle that a
  // lookup returns.
  EXPECT_EQ(ReadResourceStart(file, entry, buffer, 3), 0u);
  EXPECT_EQ(entry->data, nullptr);
  gResLoad = 1;
  CloseResFileStream(ref);
  ASSERT_EQ(ReadResourceStart(file, entry, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "pay");
  // The stream was closed before the read, so it must be closed after it too.
  EXPECT_EQ(file->stream, nullptr) << "closed again after the read";
}

TEST_F(ResourceReading, DataWrittenDuringTheRunIsReadBackFromTheLongerFile) {
  Write("W.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "old"}}));
  const int16_t ref = OpenResFile("W.rsr");
  OpenResourceFile* file = FindOpenResourceFile(ref);
  char buffer[8] = "";
  ASSERT_EQ(ReadResourceStart(file, file->entries, buffer, 3), 3u);  // the file's length is known now
  // With 5000 bytes the new record ends well beyond the old file, so a length remembered from the
  // first read would wrongly refuse it.
  Handle h = NewHandleWith(std::string(5000, 'n'));
  AddResource(h, kText, 2, "");
  // The data goes to disk now, without waiting for the file to be closed.
  WriteResource(h);
  ASSERT_EQ(ResError(), noErr);
  // Detaching leaves the entry without data in memory, so the read below has to go to the file.
  // The handle is then the test's to dispose of.
  DetachResource(h);
  DisposeHandleGuarded(h);
  ResourceEntry* written = nullptr;
  for (ResourceEntry* e = file->entries; e; e = e->next)
    if (e->id == 2) written = e;
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(ReadResourceStart(file, written, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "nnnn");
  EXPECT_TRUE(Alerts().empty());
}

// ---- Small reads served from a block read ahead ----

// Whatever order small reads through the window come in (forwards,
// backwards as a bank's records are walked, across a block's end, at and
// past the file's end), each gives the file's bytes; a write through the
// stream is read back.
TEST_F(ResourceReading, SmallReadsInAnyOrderGiveTheFileBytes) {
  // Three full windows and a part of a fourth, so the file ends inside a block.
  Bytes content(3 * kReadWindowSize + 1234);
  uint32_t state = 12345;
  // A fixed seed gives the same bytes in each run, and neighbouring positions differ enough to
  // expose a read from the wrong place. The unsigned arithmetic is meant to wrap.
  for (uint8_t& b : content) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  Write("Blocks.rsr", content);
  const int64_t size = static_cast<int64_t>(content.size());
  const int64_t block = static_cast<int64_t>(kReadWindowSize);
  struct Read {
    int64_t position;
    size_t count;
  };
  // The read at block - 10 takes 10 bytes before the boundary and 86 after it.
  const struct {
    const char* what;
    std::vector<Read> reads;
  } cases[] = {
      {"forwards", {{0, 20}, {16, 96}, {4800, 96}, {9600, 96}, {block - 10, 96}, {block + 50, 8192}}},
      {"backwards",
       {{2 * block + 900, 96}, {2 * block - 3800, 96}, {block + 100, 96}, {block - 40, 96}, {30, 96}, {0, 4}}},
      {"at the end", {{size - 96, 96}, {size - 10, 96}, {size, 96}, {size + 500, 8}, {size - 200, 100}}},
      {"small after large", {{100, 20000}, {150, 64}, {size - 8192, 8192}, {size - 8193, 8192}}},
  };
  for (const auto& c : cases) {
    // A new stream for each case means that no block read ahead in the previous case can help or
    // hide an error.
    ResourceStream* stream = OpenResourceStreamAt(Path("Blocks.rsr").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    for (const Read& r : c.reads) {
      Bytes got(r.count, 0xEE);
      size_t n = 0;
      ASSERT_TRUE(ReadUpToThroughWindow(r.position, got.data(), r.count, stream, &n)) << c.what << " at " << r.position;
      // A read that starts past the end has nothing left, not a negative amount: 96 bytes at size
      // - 10 give 10, and 8 at size + 500 give 0. Both still count as success.
      const int64_t left = std::max<int64_t>(0, size - r.position);
      const size_t expected = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(r.count)));
      ASSERT_EQ(n, expected) << c.what << " at " << r.position;
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(n), content.begin() + r.position))
          << c.what << " at " << r.position;
      // The position follows the bytes handed out, not the larger block that may have been read
      // ahead.
      EXPECT_EQ(stream->position, r.position + static_cast<int64_t>(n)) << c.what;
    }
    CloseStream(stream);
  }

  ResourceStream* stream = OpenResourceStreamAt(Path("Blocks.rsr").c_str(), "rb+");
  ASSERT_NE(stream, nullptr);
  uint8_t bytes[8];
  size_t n = 0;
  // This read brings the bytes around 1000 into the window, so the write that follows changes data
  // already held in memory.
  ASSERT_TRUE(ReadUpToThroughWindow(1000, bytes, sizeof bytes, stream, &n));
  const uint8_t written[4] = {1, 2, 3, 4};
  ASSERT_TRUE(WriteAt(1002, written, sizeof written, stream));
  ASSERT_TRUE(ReadUpToThroughWindow(1000, bytes, sizeof bytes, stream, &n));
  ASSERT_EQ(n, 8u);
  // Bytes 1002 to 1005 are the new ones and their neighbours are unchanged; a stale window would
  // still show the old content.
  EXPECT_EQ(Bytes(bytes, bytes + 8), (Bytes{content[1000], content[1001], 1, 2, 3, 4, content[1006], content[1007]}));
  ASSERT_TRUE(WriteAt(size, written, sizeof written, stream));  // the file grows
  // Two old bytes and four new ones come back, six of the eight asked for, so the stream must know
  // its new end.
  ASSERT_TRUE(ReadUpToThroughWindow(size - 2, bytes, sizeof bytes, stream, &n));
  EXPECT_EQ(Bytes(bytes, bytes + n), (Bytes{content[size - 2], content[size - 1], 1, 2, 3, 4}));
  CloseStream(stream);
}

// ---- Walking a string list ----

TEST_F(ResourceReading, WalkingAStringListGivesWhatEachIndexGives) {
  // The empty string in the first list must not be taken for the end. In the third, "\x02" is a
  // separate literal because a and b would otherwise be read as more hex digits.
  const std::string fixtures[] = {
      std::string("\0\x03", 2) + "\x03one" + std::string("\x00", 1) + "\x05three",  // an empty string
      std::string("\0\x05", 2) + "\x03one" + "\x40tw",  // claims more than it holds
      std::string("\0\x01", 2) + "\x02" "abcdef",       // holds more than it claims
      std::string("\0", 1),                              // too short for its count
  };
  for (const std::string& list : fixtures) {
    Write("W.rsr", BuildResourceFile({{"STR#", 128, nullptr, list}}));
    const int16_t ref = OpenResFile("W.rsr");
    std::vector<std::string> walked;
    char text[256];
    // The cursor goes through the list once, where GetIndString is given an index for each string;
    // both must stop at the same damage.
    for (IndStringCursor cursor = FirstIndString(128); NextIndString(&cursor, text);) walked.push_back(text);
    EXPECT_STREQ(text, "") << "empty after the last";
    std::vector<std::string> indexed;
    // Six is one more than the largest count claimed, so indexes past the end are tried for each
    // list.
    for (int16_t i = 1; i <= 6; ++i) {
      GetIndString(text, 128, i);
      // Indexes within the walk are collected for the comparison, and later ones must read as
      // empty.
      if (i <= static_cast<int16_t>(walked.size())) indexed.push_back(text);
      else EXPECT_STREQ(text, "") << "past the walk, index " << i;
    }
    EXPECT_EQ(walked, indexed);
    // The next round rewrites the same file name, so this one must be closed first or the open
    // would return the old map.
    CloseResFile(ref);
  }
  char text[256] = "stale";
  // A missing list gives a cursor that ends at once, so callers need no separate check.
  IndStringCursor none = FirstIndString(999);
  EXPECT_FALSE(NextIndString(&none, text));
  EXPECT_STREQ(text, "");
}

}  // namespace resource_reading_test
}  // namespace restest
