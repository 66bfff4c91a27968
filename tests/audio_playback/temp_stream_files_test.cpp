// The temporary files of audio streams: unique names made new in the
// private temporary folder, lazily opened records, a logical length that
// reads as zeros past the written bytes, 64-bit positions, copies, fills and
// disposal.
#include "audio/playback/streams/temp_stream_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_interface.h"
#include "toolbox/core/log.h"

namespace temp_stream_files_test {

// The alert hook set in SetUp captures nothing, so the texts go to a static list. It outlives each
// test, and SetUp must empty it or an exact count of alerts would include those of earlier tests.
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

// A temporary base of the test's own, so that the names the table makes
// are known; the folder and the counter start again for every test.
class TempFiles : public ::testing::Test {
 protected:
  // The order matters: TMPDIR has to point at the test's own base before InitTempFolder runs, and
  // the folder ID has to be 0 so that a folder is made again there.
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/korvalin-tempfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const char* old = std::getenv("TMPDIR");
    hadTmpdir_ = old != nullptr;
    // The text getenv returned may change with the setenv below, so it is copied first. hadTmpdir_
    // keeps an unset variable apart from one set to an empty text.
    if (old) savedTmpdir_ = old;
    setenv("TMPDIR", base_.c_str(), 1);
    gTempFolderID = 0;
    gTempFileCounter = 0;
    Reports().clear();
    hooks_.ops.ShowAlert = [](const char* text) { Reports().emplace_back(text); };
    ASSERT_TRUE(InitTempFolder());
    folder_ = gTempFolderPath;
    // With a start position of 0, rfind can only match at the front, so this checks that the
    // folder path begins with the base.
    ASSERT_EQ(folder_.rfind(base_, 0), 0u) << folder_;
  }
  // Records are disposed before their folder is removed. A test that disposes a file itself must
  // create it with CreateTempFile and not Make, since a second disposal raises an alert.
  void TearDown() override {
    for (int16_t f : made_) TempDispose(f);
    gTempFolderID = 0;
    if (hadTmpdir_)
      setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    // With an error code the removal doesn't throw, so a failed clean-up can't end the test run.
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  // A result of 0 means that no file was made, so only other values are kept for TearDown.
  int16_t Make(const char* name, int64_t expected = 0) {
    const int16_t f = CreateTempFile(name, expected);
    if (f) made_.push_back(f);
    return f;
  }
  // A file of the temporary folder.
  std::string PathOf(const std::string& name) const { return folder_ + name; }

  std::string base_;
  std::string folder_;
  std::string savedTmpdir_;
  bool hadTmpdir_ = false;
  TestInterface hooks_;
  std::vector<int16_t> made_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TempFiles, FolderIsPrivateToTheUser) {
  struct stat st {};
  // lstat describes the name itself, so a symbolic link to a folder would fail the check below.
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempFiles, ExistingNamesAreSkippedAndTheCounterIsShared) {
  // These two are made without the table, whose counter still stands at 0. It therefore tries 0
  // and 1, finds both taken and ends at 2.
  std::ofstream(PathOf("PlayX0.tmp")) << "earlier";
  std::ofstream(PathOf("PlayX1.tmp")) << "earlier";
  const int16_t first = Make("X");
  ASSERT_NE(first, 0);
  EXPECT_TRUE(std::filesystem::exists(PathOf("PlayX2.tmp")));
  EXPECT_EQ(ReadFile(PathOf("PlayX0.tmp")), "earlier") << "an existing file is never opened";
  EXPECT_EQ(ReadFile(PathOf("PlayX1.tmp")), "earlier");
  // The number doesn't start again for another name: after X2 the counter is 3, so this file is
  // Ogg3 and the counter is left at 4.
  const int16_t second = Make("Ogg");
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_TRUE(std::filesystem::exists(PathOf("PlayOgg3.tmp")));
  EXPECT_EQ(gTempFileCounter, 4);
}

TEST_F(TempFiles, PlantedLinkIsNeverFollowed) {
  const std::string victim = base_ + "/victim";
  std::ofstream(victim) << "precious";
  // The link holds the first name that will be tried. Opening it would write into the victim, so
  // it has to count as taken and number 1 be used instead.
  std::filesystem::create_symlink(victim, PathOf("PlayL0.tmp"));
  const int16_t f = Make("L");
  ASSERT_NE(f, 0);
  ASSERT_EQ(WriteTempFile("overwrite", 1, 9, f), 9);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_EQ(ReadFile(PathOf("PlayL1.tmp")), "overwrite");
}

TEST_F(TempFiles, PastTheLastNumberOneFailedAttemptGivesUp) {
  gTempFileCounter = 10000;
  std::ofstream(PathOf("PlayZ10000.tmp")) << "taken";
  // Here a taken name isn't skipped as 0 and 1 were above: the single attempt moves the counter
  // from 10000 to 10001, reports and returns 0.
  EXPECT_EQ(Make("Z"), 0);
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back(), "Error : impossible to create a valid temporary file");
  EXPECT_EQ(gTempFileCounter, 10001);
  // A free name still succeeds past the last number.
  EXPECT_NE(Make("Z"), 0);
}

TEST_F(TempFiles, NewFileIsEmptyAtPositionZeroWhateverItsExpectedSize) {
  const int16_t f = Make("Size", 1 << 20);
  ASSERT_NE(f, 0);
  EXPECT_EQ(GetTempFileSize(f), 0);
  EXPECT_EQ(GetTempFilePosition(f), 0);
}

TEST_F(TempFiles, ReadsAndWritesCountWholeElements) {
  const int16_t f = Make("Rw");
  ASSERT_NE(f, 0);
  ASSERT_EQ(WriteTempFile("abcdefg", 2, 3, f), 3);  // 6 bytes
  EXPECT_EQ(GetTempFilePosition(f), 6);
  // From position 1, 5 of the 6 written bytes remain: two elements of 2 bytes and one odd byte.
  ASSERT_EQ(SeekTempFile(f, 1), 0);
  char out[8] = {};
  EXPECT_EQ(ReadTempFile(out, 2, 4, f), 2) << "5 bytes left: two whole elements";
  // The odd fifth byte reaches the buffer too, although the result is 2 and the position becomes 1
  // + 4 = 5. A caller must not take the buffer past the counted elements as untouched.
  EXPECT_EQ(std::string(out, 5), "bcdef");
  EXPECT_EQ(GetTempFilePosition(f), 5) << "the position moves by the whole elements only";
  // A negative position is refused with an error code, and the old position stays in force.
  EXPECT_EQ(SeekTempFile(f, -1), -40);
  EXPECT_EQ(GetTempFilePosition(f), 5);
}

TEST_F(TempFiles, LogicalLengthPastTheWrittenBytesReadsZeros) {
  const int16_t f = Make("Len");
  ASSERT_NE(f, 0);
  ASSERT_EQ(WriteTempFile("abc", 1, 3, f), 3);
  SetTempFileLength(f, 10);
  ASSERT_EQ(SeekTempFile(f, 1), 0);
  char out[12];
  // The filler shows that the zeros checked below were written by the read and weren't in the
  // buffer before.
  std::memset(out, 'x', sizeof out);
  // From position 1 to the length of 10 there are 9 bytes: "bc" from the file, then 7 zeros that
  // were never written.
  EXPECT_EQ(ReadTempFile(out, 1, 9, f), 9);
  EXPECT_EQ(std::string(out, 9), std::string("bc") + std::string(7, '\0'));
  EXPECT_EQ(GetTempFileSize(f), 10);
  // Past the logical length there is nothing.
  EXPECT_EQ(ReadTempFile(out, 1, 5, f), 0);
}

TEST_F(TempFiles, ShorterLengthCutsOnlyOnceALengthIsRecorded) {
  const int16_t f = Make("Cut");
  ASSERT_NE(f, 0);
  const std::string hundred(100, 'q');
  ASSERT_EQ(WriteTempFile(hundred.data(), 1, 100, f), 100);
  // This call leaves all 100 bytes in place but records a length, and that lets the next call with
  // 20 cut the file.
  SetTempFileLength(f, 50);
  EXPECT_EQ(GetTempFileSize(f), 100) << "the first length after opening never cuts";
  SetTempFileLength(f, 20);
  EXPECT_EQ(GetTempFileSize(f), 20);
}

TEST_F(TempFiles, PositionsAndSizesPassFourGigabytes) {
  const int16_t f = Make("Big");
  ASSERT_NE(f, 0);
  // The 5 is widened before the shift because 5 << 30 doesn't fit an int. The position is
  // 5368709123, and a 32-bit offset would wrap it to 1073741827.
  const int64_t far = (int64_t{5} << 30) + 3;
  ASSERT_EQ(SeekTempFile(f, far), 0);
  ASSERT_EQ(WriteTempFile("z", 1, 1, f), 1);
  EXPECT_EQ(GetTempFilePosition(f), far + 1);
  EXPECT_EQ(GetTempFileSize(f), far + 1);
  ASSERT_EQ(SeekTempFile(f, far), 0);
  char c = 0;
  ASSERT_EQ(ReadTempFile(&c, 1, 1, f), 1);
  EXPECT_EQ(c, 'z');
}

TEST_F(TempFiles, FillWritesTheByteWhateverTheWay) {
  struct Case {
    int64_t count;
  };
  // Below 16 byte by byte, from 16 through a buffer, past the buffer in pieces.
  const Case cases[] = {{1}, {15}, {16}, {1048576 + 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const int16_t f = Make("Fill");
    ASSERT_NE(f, 0);
    // The marks on both sides show that the fill begins at the current position and leaves it
    // right after its last byte. A fill one byte short or long would misplace the ">".
    ASSERT_EQ(WriteTempFile("<", 1, 1, f), 1);
    ASSERT_TRUE(FillTempFile(f, 0x5A, c.count));
    ASSERT_EQ(WriteTempFile(">", 1, 1, f), 1);
    EXPECT_EQ(GetTempFilePosition(f), c.count + 2);
    ASSERT_EQ(SeekTempFile(f, 0), 0);
    std::string all(static_cast<size_t>(c.count + 2), '\0');
    ASSERT_EQ(ReadTempFile(all.data(), 1, c.count + 2, f), c.count + 2);
    EXPECT_EQ(all, "<" + std::string(static_cast<size_t>(c.count), 'Z') + ">");
  }
}

TEST_F(TempFiles, ClosedRecordOpensForEachOperationAndKeepsItsPosition) {
  const int16_t f = Make("Lazy");
  ASSERT_NE(f, 0);
  ASSERT_EQ(WriteTempFile("abcd", 1, 4, f), 4);
  CloseTempFileHandle(f);
  // The position lives in the record and not in the open handle. If closing lost it, the next
  // write would land on "abcd" and the size would stay 4 instead of becoming 6.
  EXPECT_EQ(GetTempFilePosition(f), 4);
  ASSERT_EQ(WriteTempFile("ef", 1, 2, f), 2);
  EXPECT_EQ(GetTempFileSize(f), 6);
  ASSERT_EQ(SeekTempFile(f, 2), 0);
  char out[4] = {};
  ASSERT_EQ(ReadTempFile(out, 1, 4, f), 4);
  EXPECT_EQ(std::string(out, 4), "cdef");
  EXPECT_TRUE(EnsureTempFileOpen(f));
  EXPECT_EQ(GetTempFilePosition(f), 6);
}

TEST_F(TempFiles, CopyHoldsTheBytesAndBothStayWhereTheSourceWas) {
  const int16_t f = Make("Src");
  ASSERT_NE(f, 0);
  std::string bytes;
  // As 7 is odd, 256 bytes in a row all differ, so a piece copied to a wrong place shows unless it
  // is off by a multiple of 256.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
  ASSERT_EQ(WriteTempFile(bytes.data(), 1, static_cast<int64_t>(bytes.size()), f),
            static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(SeekTempFile(f, 1234), 0);
  const int16_t copy = DupliqueFichierTemporaire(f);
  ASSERT_NE(copy, 0);
  // The copy didn't come from Make, so it is entered by hand for TearDown to dispose.
  made_.push_back(copy);
  EXPECT_EQ(GetTempFilePosition(f), 1234);
  EXPECT_EQ(GetTempFilePosition(copy), 1234);
  ASSERT_EQ(SeekTempFile(copy, 0), 0);
  std::string copied(bytes.size(), '\0');
  ASSERT_EQ(ReadTempFile(copied.data(), 1, static_cast<int64_t>(copied.size()), copy),
            static_cast<int64_t>(copied.size()));
  EXPECT_EQ(copied, bytes);
  // All 300000 bytes have been read, so a further byte would mean that the copy is longer than its
  // source.
  EXPECT_EQ(ReadTempFile(copied.data(), 1, 1, copy), 0);
}

TEST_F(TempFiles, DisposeDeletesOnceAndSaysSoTheSecondTime) {
  // Created directly, because the test disposes it and TearDown must not do so again.
  const int16_t f = CreateTempFile("Gone", 0);
  ASSERT_NE(f, 0);
  ASSERT_TRUE(std::filesystem::exists(PathOf("PlayGone0.tmp")));
  TempDispose(f);
  EXPECT_FALSE(std::filesystem::exists(PathOf("PlayGone0.tmp")));
  EXPECT_TRUE(Reports().empty());
  TempDispose(0);
  EXPECT_TRUE(Reports().empty()) << "0 is none";
  TempDispose(f);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "TempDispose:File not in use");
  // A disposed record reads and writes nothing.
  char c = 0;
  EXPECT_EQ(WriteTempFile("a", 1, 1, f), 0);
  EXPECT_EQ(ReadTempFile(&c, 1, 1, f), 0);
}

TEST_F(TempFiles, TableGrowsAndRecordsAreReused) {
  std::vector<int16_t> files;
  for (int i = 0; i < 7; ++i) {
    files.push_back(CreateTempFile("Many", 0));
    ASSERT_NE(files.back(), 0);
  }
  // Records are numbered from 1, as 0 stands for no file.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i], static_cast<int16_t>(i + 1));
  // Freeing the third of seven leaves a gap, and the next file has to take number 3 rather than
  // extend the table to 8.
  TempDispose(files[2]);
  const int16_t again = CreateTempFile("Many", 0);
  EXPECT_EQ(again, files[2]) << "the first free record is taken";
  files[2] = again;
  for (int16_t f : files) TempDispose(f);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace temp_stream_files_test
