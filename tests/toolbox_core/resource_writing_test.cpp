// Changing resource files: adding, removing, writing data and rewriting the
// whole file through UpdateResFile.
#include <sys/stat.h>

#include "tests/toolbox_core/resource_test_support.h"

namespace restest {
namespace resource_writing_test {

// The tests build small resource files in a folder of their own, open them, change them through
// AddResource, RemoveResource or WriteResource, and let UpdateResFile or CloseResFile bring the
// change to disk. Results are checked on two sides: MapTypes and the raw reads look at the bytes
// on disk, while IdsInOrder and the entry lookups look at the open file's lists in memory. Errors
// come back through the shared ResError value, so a test has to read it before its next resource
// call.
constexpr ResType kT1 = FourCharCode("TYP1");
constexpr ResType kT2 = FourCharCode("TYP2");
constexpr ResType kT3 = FourCharCode("TYP3");

class ResourceWriting : public ResourceTest {
 protected:
  // Type codes in the order of the file's map.
  std::vector<std::string> MapTypes(const std::string& name) {
    // The header's second word gives the map's offset, and the 16-bit value 24 bytes into the map
    // gives the type list's offset, counted from the start of the map.
    Bytes file = ReadFileBytes(Path(name));
    uint32_t map = Get32(file, 4);
    uint32_t typeList = map + Get16(file, map + 24);
    // The stored count is one less than the number of types. The mask makes an empty map work:
    // 0xFFFF + 1 is 0x10000, which masks to 0 types.
    uint32_t count = (Get16(file, typeList) + 1) & 0xFFFF;
    std::vector<std::string> types;
    for (uint32_t t = 0; t < count; ++t) {
      // Type entries are 8 bytes each after the 2-byte count, with the code in the first four, so
      // type 1 starts at typeList + 10.
      types.emplace_back(reinterpret_cast<const char*>(&file[typeList + 2 + 8 * t]), 4);
    }
    return types;
  }

  std::vector<int16_t> IdsInOrder(int16_t ref, ResType type) {
    std::vector<int16_t> ids;
    OpenResourceFile* file = FindOpenResourceFile(ref);
    for (int16_t i = 1;; ++i) {
      // The lookup takes the index by pointer, so it gets a copy; the loop counter then advances
      // by one whatever the call does to it. The first index without an entry ends the list.
      int16_t index = i;
      ResourceEntry* entry = GetIndResourceInFile(file, type, &index);
      if (!entry) break;
      ids.push_back(entry->id);
    }
    return ids;
  }
};

TEST_F(ResourceWriting, ANewTypeIsAppendedAndTheRewrittenMapKeepsTheOrder) {
  Write("W.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "a"}, {"TYP2", 1, nullptr, "b"}}));
  int16_t ref = OpenResFile("W.rsr");
  AddResource(NewHandleWith("c"), kT3, 1, "Third");
  EXPECT_EQ(ResError(), noErr);
  // The file stays open here, so the order MapTypes reads next comes from this rewrite and not
  // from the later close.
  UpdateResFile(ref);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(MapTypes("W.rsr"), (std::vector<std::string>{"TYP1", "TYP2", "TYP3"}));
  CloseResFile(ref);
  ref = OpenResFile("W.rsr");
  Handle h = GetResource(kT3, 1);
  EXPECT_EQ(HandleText(h), "c");
  int16_t id;
  ResType type;
  char name[256];
  GetResInfo(h, &id, &type, name);
  EXPECT_STREQ(name, "Third");
}

TEST_F(ResourceWriting, AnAddedResourceComesFirstThenLastAfterReopening) {
  Write("O.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "1"}, {"TYP1", 2, nullptr, "2"}}));
  int16_t ref = OpenResFile("O.rsr");
  // The list in memory runs opposite to the order the resources were given to the builder, and an
  // added one goes to the front. The rewrite and reopening turn the order round once more: 3, 2, 1
  // before the close is 1, 2, 3 afterwards.
  EXPECT_EQ(IdsInOrder(ref, kT1), (std::vector<int16_t>{2, 1}));
  AddResource(NewHandleWith("3"), kT1, 3, "");
  EXPECT_EQ(IdsInOrder(ref, kT1), (std::vector<int16_t>{3, 2, 1}));
  CloseResFile(ref);  // runs UpdateResFile
  ref = OpenResFile("O.rsr");
  EXPECT_EQ(IdsInOrder(ref, kT1), (std::vector<int16_t>{1, 2, 3}));
  for (int16_t id : {1, 2, 3}) EXPECT_EQ(HandleText(GetResource(kT1, id)), std::to_string(id));
}

TEST_F(ResourceWriting, RemovingEveryResourceWritesTheEmptyMap) {
  Write("E.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "a"}, {"TYP2", 1, "n", "b"}}));
  int16_t ref = OpenResFile("E.rsr");
  Handle a = GetResource(kT1, 1);
  Handle b = GetResource(kT2, 1);
  RemoveResource(a);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(Count1Resources(kT1), 0);
  RemoveResource(b);
  CloseResFile(ref);
  // RemoveResource takes the resource out of the file but leaves its handle allocated, so the test
  // has to free both itself.
  DisposeHandleGuarded(a);
  DisposeHandleGuarded(b);

  Bytes file = ReadFileBytes(Path("E.rsr"));
  // With no data, the file is the 256 bytes before the data area plus a 30-byte map: 28 bytes up
  // to the type list and 2 for its count. Data and map therefore both start at 256.
  ASSERT_EQ(file.size(), 256u + 30u);
  EXPECT_EQ(Get32(file, 0), 256u);
  EXPECT_EQ(Get32(file, 4), 256u);
  EXPECT_EQ(Get32(file, 8), 0u);
  EXPECT_EQ(Get32(file, 12), 30u);
  EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "Vemo");
  EXPECT_EQ(std::string(file.begin() + 256, file.begin() + 280), "[WVEMO,resource map, 99]");
  EXPECT_EQ(Get16(file, 256 + 24), 28u);
  EXPECT_EQ(Get16(file, 256 + 26), 30u);
  // This is the type count stored as minus one, the only word between the type list at 28 and the
  // name list at 30.
  EXPECT_EQ(Get16(file, 256 + 28), 0xFFFFu);
  ref = OpenResFile("E.rsr");
  ASSERT_GT(ref, 0);
  EXPECT_EQ(FindOpenResourceFile(ref)->typeCount, 0);
}

TEST_F(ResourceWriting, AnUnchangedFileIsNotRewritten) {
  Write("U.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "a"}}));
  struct stat before;
  ASSERT_EQ(stat(Path("U.rsr").c_str(), &before), 0);
  int16_t ref = OpenResFile("U.rsr");
  // Loading a resource is not a change, so neither the update nor the close may write anything.
  GetResource(kT1, 1);
  UpdateResFile(ref);
  EXPECT_EQ(ResError(), noErr);
  CloseResFile(ref);
  struct stat after;
  ASSERT_EQ(stat(Path("U.rsr").c_str(), &after), 0);
  // The inode shows a file replaced by a new one; the time and size below would show a write in
  // place.
  EXPECT_EQ(before.st_ino, after.st_ino) << "a rewrite replaces the file";
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_size, after.st_size);
}

TEST_F(ResourceWriting, RewriteClearsAttributesAndKeepsNamesIdsAndData) {
  Write("A.rsr", BuildResourceFile({{"TYP1", 1, "One", "first", 0x20},
                                    {"TYP2", -5, nullptr, std::string("\0\1\2", 3), 0x08}}));
  int16_t ref = OpenResFile("A.rsr");
  AddResource(NewHandleWith("x"), kT2, 6, nullptr);
  CloseResFile(ref);
  Bytes file = ReadFileBytes(Path("A.rsr"));
  EXPECT_EQ(Get32(file, 0), 256u);
  uint32_t map = Get32(file, 4);
  // The reference lists follow the map's 28 bytes, the 2-byte type count and two 8-byte type
  // entries, so they start at map + 46. Each reference takes 12 bytes, with its attributes in byte
  // 4.
  uint32_t refs = map + 30 + 8 * 2;
  for (int r = 0; r < 3; ++r) EXPECT_EQ(file[refs + 12 * r + 4], 0) << "reference " << r;
  ref = OpenResFile("A.rsr");
  EXPECT_EQ(HandleText(GetResource(kT1, 1)), "first");
  EXPECT_EQ(HandleText(GetResource(kT2, -5)), std::string("\0\1\2", 3));
  EXPECT_EQ(HandleText(GetResource(kT2, 6)), "x");
  for (ResourceEntry* e = FindOpenResourceFile(ref)->entries; e; e = e->next) {
    EXPECT_EQ(e->attributes, 0);
  }
}

TEST_F(ResourceWriting, WriteResourceAppendsThenReusesItsPlace) {
  Write("Wr.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "a"}}));
  int16_t ref = OpenResFile("Wr.rsr");
  int64_t length = static_cast<int64_t>(ReadFileBytes(Path("Wr.rsr")).size());
  Handle h = NewHandleWith("0123456789");
  AddResource(h, kT1, 2, "");
  WriteResource(h);
  EXPECT_EQ(ResError(), noErr);
  ResourceEntry* entry = GetResourceEntry(h);
  EXPECT_EQ(entry->dataOffset, length) << "written after the map";
  EXPECT_EQ(entry->attributes & kResChanged, 0);
  WriteResource(h);
  EXPECT_EQ(ResError(), resNotFound) << "no longer marked changed";

  // The flag is set by hand because the first write cleared it, and WriteResource refuses an entry
  // without it.
  entry->attributes |= kResChanged;
  SetHandleSizeGuarded(h, 4);
  WriteResource(h);
  EXPECT_EQ(entry->dataOffset, length) << "a smaller size reuses the place";
  // The record keeps the room of its first write, a 4-byte length and ten data bytes, although
  // only four data bytes are now in use. The file does not shrink.
  EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(Path("Wr.rsr")).size()), length + 4 + 10);
  CloseResFile(ref);  // the map changed with AddResource
  ref = OpenResFile("Wr.rsr");
  EXPECT_EQ(HandleText(GetResource(kT1, 2)), "0123");
}

TEST_F(ResourceWriting, ErrorCodes) {
  Write("Er.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "a"}}));
  int16_t ref = OpenResFile("Er.rsr");
  Handle loaded = GetResource(kT1, 1);

  AddResource(nullptr, kT1, 9, "");
  EXPECT_EQ(ResError(), addResFailed);
  AddResource(loaded, kT1, 9, "");
  EXPECT_EQ(ResError(), addResFailed) << "already a resource";

  Handle loose = NewHandleWith("loose");
  RemoveResource(loose);
  EXPECT_EQ(ResError(), resNotFound);
  RemoveResource(nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  WriteResource(loose);
  EXPECT_EQ(ResError(), resNotFound);
  WriteResource(loaded);
  EXPECT_EQ(ResError(), resNotFound) << "not marked changed";

  UpdateResFile(ref + 10);
  EXPECT_EQ(ResError(), resFNotFound);
  DisposeHandleGuarded(loose);
}

TEST_F(ResourceWriting, AddResourceWithoutACurrentFileChangesNothing) {
  Handle h = NewHandleWith("z");
  // Clearing the error first makes the noErr below meaningful: without a current file, AddResource
  // neither adds the handle nor reports anything. The handle still belongs to the test.
  gCurResFile = -1;
  gResError = noErr;
  AddResource(h, kT1, 1, "");
  EXPECT_EQ(GetResourceEntry(h), nullptr);
  EXPECT_EQ(ResError(), noErr);
  DisposeHandleGuarded(h);
}

TEST_F(ResourceWriting, AFailedRewriteKeepsTheFileAndReportsIt) {
  Write("Ro.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "aaaa"}, {"TYP1", 2, nullptr, "bbbb"}}));
  int16_t ref = OpenResFile("Ro.rsr");
  AddResource(NewHandleWith("c"), kT1, 3, "");
  // The old data vanishes under the open file: its records cannot be copied.
  Bytes cut = ReadFileBytes(Path("Ro.rsr"));
  // Each record is a 4-byte length and four data bytes, so six bytes after offset 256 cut even the
  // first record short.
  cut.resize(256 + 6);
  Write("Ro.rsr", cut);
  UpdateResFile(ref);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(ReadFileBytes(Path("Ro.rsr")), cut);
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(folder_)) entries += !e.is_directory();
  EXPECT_EQ(entries, 1u) << "the temporary file is removed";

  // The changes stay pending: a later update writes them once the data is back.
  Write("Ro.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "aaaa"}, {"TYP1", 2, nullptr, "bbbb"}}));
  CloseResFile(ref);
  EXPECT_EQ(ResError(), noErr);
  ref = OpenResFile("Ro.rsr");
  EXPECT_EQ(Count1Resources(kT1), 3);
}

TEST_F(ResourceWriting, ClosingAFileWhoseRewriteFailsReportsIt) {
  Write("Rc.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "aaaa"}}));
  int16_t ref = OpenResFile("Rc.rsr");
  AddResource(NewHandleWith("c"), kT1, 3, "");
  Bytes cut = ReadFileBytes(Path("Rc.rsr"));
  cut.resize(256 + 2);
  Write("Rc.rsr", cut);
  CloseResFile(ref);
  // The close must not hide the rewrite's error behind its own success.
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(ReadFileBytes(Path("Rc.rsr")), cut);
}

TEST_F(ResourceWriting, TheRewrittenFileReplacesTheOneSpeltOnDisk) {
  Write("Case.rsr", BuildResourceFile({{"TYP1", 1, nullptr, "a"}}));
  int16_t ref = OpenResFile("CASE.RSR");
  ASSERT_GT(ref, 0);
  AddResource(NewHandleWith("b"), kT1, 2, "");
  CloseResFile(ref);
  // The file was opened under another spelling, so a rewrite that used the opened name would leave
  // a second file here.
  EXPECT_FALSE(std::filesystem::exists(Path("CASE.RSR")));
  ref = OpenResFile("Case.rsr");
  EXPECT_EQ(HandleText(GetResource(kT1, 2)), "b");
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(folder_)) entries += !e.is_directory();
  EXPECT_EQ(entries, 1u) << "no temporary or backup file is left";
}

}  // namespace resource_writing_test
}  // namespace restest
