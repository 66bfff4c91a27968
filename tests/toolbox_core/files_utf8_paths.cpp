// Opening, testing, renaming, removing, truncating and copying files by
// UTF-8 path, relative to the layer's current folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/toolbox_core/files_test_support.h"

namespace files_utf8_paths {

// The tests run the layer's calls on relative paths inside a scratch folder and check the disk
// through ScratchFolder, so a wrong return value and a wrong effect both show. Lookup takes an
// exact spelling first and falls back to one that differs only in ASCII case. Failures come back
// as null, false or -1 depending on the call, and only some are also reported; tests that care
// about reports hold a ReportSink. ReadAll closes the stream it is given, so a caller must not use
// or close it afterwards.
std::string ReadAll(FILE* file) {
  std::string text;
  // An int keeps EOF apart from the byte 0xFF, which a char could confuse with it.
  int c;
  while ((c = std::fgetc(file)) != EOF) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(FilesByPath, ExactNameWinsOverAnotherCase) {
  ScratchFolder scratch;
  scratch.Write("notes.txt", "lower");
  scratch.Write("Notes.txt", "mixed");
  FILE* file = OpenFileUtf8("Notes.txt", "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), "mixed");
}

// The fallback covers folder names as well as the file name: "DATA/sub" has to lead to "Data/Sub".
TEST(FilesByPath, MissingSpellingFindsTheFileInAnyCase) {
  ScratchFolder scratch;
  scratch.MakeFolder("Data/Sub");
  scratch.Write("Data/Sub/Report.TXT", "found");
  FILE* file = OpenFileUtf8("DATA/sub/report.txt", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), "found");
  EXPECT_TRUE(FileExists("data/SUB/REPORT.txt"));
  EXPECT_EQ(GetFileSizeUtf8("data/sub/report.txt"), 5);
}

TEST(FilesByPath, MissingFileGivesEachCallsFailure) {
  ScratchFolder scratch;
  EXPECT_EQ(OpenFileUtf8("absent.txt", "rb"), nullptr);
  EXPECT_FALSE(FileExists("absent.txt"));
  EXPECT_EQ(GetFileSizeUtf8("absent.txt"), -1);
  EXPECT_EQ(RemoveFileUtf8("absent.txt"), -1);
  EXPECT_EQ(RenameFileUtf8("absent.txt", "other.txt"), -1);
  EXPECT_FALSE(TruncateFileUtf8("absent.txt", 0));
  FileTime time;
  EXPECT_FALSE(GetFileTimeUtf8("absent.txt", &time));
  // None of the failed calls may leave an empty file behind.
  EXPECT_FALSE(scratch.Exists("absent.txt"));
}

TEST(FilesByPath, SizeOfEmptyFileIsZeroAndAFolderIsNoFile) {
  ScratchFolder scratch;
  scratch.Write("empty", "");
  scratch.MakeFolder("folder");
  EXPECT_EQ(GetFileSizeUtf8("empty"), 0);
  // A folder gives -1, not 0, so it cannot be taken for an empty file.
  EXPECT_EQ(GetFileSizeUtf8("folder"), -1);
  EXPECT_FALSE(FileExists("folder"));
}

// A relative path of exactly the given length that names the file.
std::string Padded(const std::string& name, size_t length) {
  // The length must not be smaller than the name, or this unsigned difference wraps. It must not
  // exceed the name by exactly one either, as the shortest odd padding is the three characters of
  // ".//". For "a.txt" and 511 the difference is 506, which gives 253 times "./"; for 512 it is
  // 507, so ".//" and 252 times "./".
  size_t pad = length - name.size();
  std::string path;
  if (pad % 2) {
    path = ".//";
    pad -= 3;
  }
  for (; pad; pad -= 2) path += "./";
  return path + name;
}

TEST(FilesByPath, RenameRefusesNamesOverItsLimit) {
  ScratchFolder scratch;
  // 511 characters pass and 512 are refused, whichever of the two names is too long. The short
  // name beside it shows that each one is checked for itself.
  struct Case {
    size_t oldLength, newLength;
    int result;
  } cases[] = {{511, 511, 0}, {5, 512, -1}, {512, 5, -1}};
  for (const Case& c : cases) {
    // The first case moves the file away, so it is written anew for each round.
    scratch.Write("a.txt", "x");
    std::string from = Padded("a.txt", c.oldLength), to = Padded("b.txt", c.newLength);
    ASSERT_EQ(from.size(), c.oldLength);
    ASSERT_EQ(to.size(), c.newLength);
    EXPECT_EQ(RenameFileUtf8(from.c_str(), to.c_str()), c.result) << c.oldLength << " " << c.newLength;
    // The source is gone exactly when the rename succeeded.
    EXPECT_EQ(scratch.Exists("a.txt"), c.result != 0);
  }
}

TEST(FilesByPath, RemoveRenameAndFoldersWorkOnRelativePaths) {
  ScratchFolder scratch;
  EXPECT_EQ(MakeFolderUtf8("made"), 0);
  EXPECT_EQ(MakeFolderUtf8("made"), -1);
  scratch.Write("made/one", "1");
  EXPECT_EQ(RemoveFolderUtf8("made"), -1);  // not empty
  // The target leads through "made" and out again, so the file lands beside the folder and leaves
  // it empty, ready to be removed below.
  EXPECT_EQ(RenameFileUtf8("made/one", "made/../two"), 0);
  EXPECT_EQ(scratch.Read("two"), "1");
  EXPECT_EQ(RemoveFolderUtf8("made"), 0);
  EXPECT_EQ(RemoveFileUtf8("./two"), 0);
  EXPECT_FALSE(scratch.Exists("two"));
}

TEST(FilesByPath, RenameReplacesAnExistingTarget) {
  ScratchFolder scratch;
  scratch.Write("new", "new");
  scratch.Write("old", "old");
  EXPECT_EQ(RenameFileUtf8("new", "old"), 0);
  EXPECT_EQ(scratch.Read("old"), "new");
}

TEST(FilesByPath, TruncateCutsAndExtends) {
  ScratchFolder scratch;
  scratch.Write("t", "abcdef");
  EXPECT_TRUE(TruncateFileUtf8("t", 3));
  EXPECT_EQ(scratch.Read("t"), "abc");
  EXPECT_TRUE(TruncateFileUtf8("t", 5));
  // The explicit length keeps the two zero bytes that extending adds; a plain literal would end at
  // "abc".
  EXPECT_EQ(scratch.Read("t"), std::string("abc\0\0", 5));
  EXPECT_FALSE(TruncateFileUtf8("t", -1));
  scratch.MakeFolder("f");
  EXPECT_FALSE(TruncateFileUtf8("f", 0));
}

TEST(FilesByPath, NamesThatAreNotUtf8StillWork) {
  ScratchFolder scratch;
  // Bytes outside ASCII must reach the file system and come back unchanged, whether or not they
  // form valid UTF-8.
  const char* odd = "\xff\xfe\xc3(name\x80.TXT";
  FILE* file = OpenFileUtf8(odd, "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("bytes", file);
  std::fclose(file);
  EXPECT_TRUE(FileExists(odd));
  EXPECT_EQ(GetFileSizeUtf8("\xff\xfe\xc3(NAME\x80.txt"), 5);  // case folds only ASCII
  EXPECT_EQ(RenameFileUtf8(odd, "\xc0\xaf"), 0);
  EXPECT_EQ(RemoveFileUtf8("\xc0\xaf"), 0);
  EXPECT_FALSE(FileExists("\xe2\x82"));
}

TEST(FilesByPath, PathsLongerThanTheSystemTakesFail) {
  ScratchFolder scratch;
  // 5000 characters exceed what Linux takes, both for a whole path and for a single name.
  std::string longPath(5000, 'x');
  EXPECT_EQ(OpenFileUtf8(longPath.c_str(), "wb"), nullptr);
  EXPECT_EQ(MakeFolderUtf8(longPath.c_str()), -1);
  char buffer[16];
  // The path has 19 characters and needs 20 bytes with its terminator. On failure the buffer holds
  // an empty string, not a cut path that might name another folder.
  EXPECT_FALSE(ResolveLayerPath("/a/rather/long/path", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
}

TEST(FilesByPath, CurrentDirectoryIsCutToTheCapacity) {
  ScratchFolder scratch;
  // Six bytes hold five characters and the terminator, so the path is cut yet still terminated.
  char small[6];
  ASSERT_EQ(GetCurrentDirectoryUtf8(small, sizeof small), small);
  EXPECT_EQ(std::string(small), scratch.path().substr(0, 5));
  EXPECT_EQ(GetCurrentDirectoryUtf8(small, 0), nullptr);
  EXPECT_EQ(SetCurrentDirectoryUtf8("no-such-folder"), -1);
  char full[4096];
  // The refused change above left the scratch folder current. This call gives the path without a
  // closing slash, whereas CurrentFolderPath adds one.
  EXPECT_EQ(std::string(GetCurrentDirectoryUtf8(full, sizeof full)), scratch.path());
}

TEST(FilesByPath, CopyReplacesTargetAndNeedsItsSource) {
  ScratchFolder scratch;
  ReportSink sink;
  // The explicit length carries a zero byte and 0xFF through the copy, so stopping at either would
  // show. The old target is longer, so leftover bytes would show too.
  scratch.Write("source", std::string("a\0b\xff", 4));
  scratch.Write("target", "old and longer");
  EXPECT_TRUE(CopyFileUtf8("source", "target"));
  EXPECT_EQ(scratch.Read("target"), std::string("a\0b\xff", 4));

  EXPECT_FALSE(CopyFileUtf8("missing", "created"));
  EXPECT_FALSE(scratch.Exists("created"));
  // A missing source gives false without a report, unlike a target that cannot be created.
  EXPECT_TRUE(ReportSink::reports().empty());
}

TEST(FilesByPath, CopyOntoItselfKeepsTheFile) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.Write("same", "content");
  // "./SAME" finds "same" through the case fallback. Opening that file for writing would empty it
  // before it was read, so the copy must be refused.
  EXPECT_FALSE(CopyFileUtf8("same", "./SAME"));
  EXPECT_EQ(scratch.Read("same"), "content");
}

TEST(FilesByPath, CopyIntoAMissingFolderReportsTheTarget) {
  ScratchFolder scratch;
  ReportSink sink;
  scratch.Write("source", "x");
  EXPECT_FALSE(CopyFileUtf8("source", "nowhere/target"));
  // This has to be an ASSERT, because the next line reads the first report.
  ASSERT_EQ(ReportSink::reports().size(), 1u);
  EXPECT_EQ(ReportSink::reports()[0], "Can't create file :nowhere/target");
}

TEST(FilesByPath, DeleteByPathKeepsTheCurrentFolder) {
  ScratchFolder scratch;
  scratch.MakeFolder("sub");
  scratch.Write("bare", "1");
  scratch.Write("sub/inner", "2");
  std::string before = CurrentFolderPath();
  EXPECT_EQ(DeleteFileByPath("bare"), 0);
  EXPECT_EQ(DeleteFileByPath((scratch / "sub/inner").c_str()), 0);
  EXPECT_FALSE(scratch.Exists("bare"));
  EXPECT_FALSE(scratch.Exists("sub/inner"));
  EXPECT_NE(DeleteFileByPath("missing/folder/name"), 0);
  EXPECT_EQ(CurrentFolderPath(), before);
}

TEST(FilesByPath, InverseColorTableFileIsRemovedFromTheCurrentFolder) {
  ScratchFolder scratch;
  scratch.Write("InvTable.cfg", "t");
  EXPECT_EQ(DeleteInverseColorTableFile(), 0);
  // The second call finds nothing left to delete, which shows that the first one really removed
  // the file.
  EXPECT_EQ(DeleteInverseColorTableFile(), -1);
}

}  // namespace files_utf8_paths
