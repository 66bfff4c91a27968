// A whole file as bytes: the same bytes whether the file is mapped or read,
// from the first byte whatever the stream's position, within the limit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/file_view.h"

namespace files_file_view {

std::string Bytes(const FileView& view) {
  return std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

TEST(FileView, GivesTheWholeFileWhateverTheStreamPosition) {
  ScratchFolder folder;
  std::string contents;
  for (int i = 0; i < 70000; ++i) contents.push_back(static_cast<char>('a' + i % 26));
  contents[12345] = 0;  // a zero byte is data like any other
  const struct {
    const char* name;
    std::string bytes;
    long position;
  } cases[] = {
      {"one byte", "x", 0},
      {"several pages, read from the start", contents, 0},
      {"several pages, stream left midway", contents, 40000},
      {"stream at the end", contents, 70000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write("data.bin", c.bytes);
    FILE* file = std::fopen((folder / "data.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, c.position, SEEK_SET);
    FileView view;
    ASSERT_TRUE(view.Open(file));
    std::fclose(file);  // the view outlives the stream
    EXPECT_EQ(Bytes(view), c.bytes);
  }
}

TEST(FileView, AnEmptyFileIsAnEmptyView) {
  ScratchFolder folder;
  folder.Write("empty.bin", "");
  FILE* file = std::fopen((folder / "empty.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  FileView view;
  EXPECT_TRUE(view.Open(file));
  EXPECT_EQ(view.size(), 0u);
  std::fclose(file);
}

TEST(FileView, AFileOverTheLimitIsRefusedAndLeavesTheViewEmpty) {
  ScratchFolder folder;
  folder.Write("data.bin", std::string(5000, 'z'));
  FILE* file = std::fopen((folder / "data.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  FileView view;
  EXPECT_TRUE(view.Open(file, 5000));
  EXPECT_EQ(view.size(), 5000u);
  EXPECT_FALSE(view.Open(file, 4999));
  EXPECT_EQ(view.size(), 0u);
  EXPECT_EQ(view.data(), nullptr);
  std::fclose(file);
}

// A stream on a pipe that a child process fills with `contents`.
FILE* PipeHolding(const std::string& contents, pid_t* child) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  *child = fork();
  if (*child == 0) {
    close(ends[0]);
    size_t done = 0;
    while (done < contents.size()) {
      const ssize_t n = write(ends[1], contents.data() + done, contents.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(ends[1]);
  return fdopen(ends[0], "rb");
}

// A pipe cannot be mapped: it is read instead, up to the limit.
TEST(FileView, APipeIsReadWholeAndHeldToTheLimit) {
  const std::string contents(200000, 'p');
  for (const uint64_t limit : {uint64_t{UINT64_MAX}, uint64_t{1000}}) {
    SCOPED_TRACE(limit);
    pid_t child = 0;
    FILE* file = PipeHolding(contents, &child);
    ASSERT_NE(file, nullptr);
    FileView view;
    const bool opened = view.Open(file, limit);
    std::fclose(file);
    int status = 0;
    waitpid(child, &status, 0);
    if (limit == UINT64_MAX) {
      ASSERT_TRUE(opened);
      EXPECT_EQ(Bytes(view), contents);
    } else {
      EXPECT_FALSE(opened);
      EXPECT_EQ(view.size(), 0u);
    }
  }
}

// A reader lets go of what it has passed: a mapped file's pages come back
// from the file, and a file read into memory (a pipe) keeps its bytes.
TEST(FileView, BytesLetGoReadTheSameAgain) {
  ScratchFolder folder;
  std::string contents;
  for (int i = 0; i < 300000; ++i) contents.push_back(static_cast<char>('a' + i * 7 % 26));
  folder.Write("data.bin", contents);
  const size_t upTos[] = {0, 5000, 123457, contents.size(), contents.size() + 100000};
  for (const bool mapped : {true, false}) {
    for (const size_t upTo : upTos) {
      SCOPED_TRACE(std::string(mapped ? "mapped, " : "read from a pipe, ") + std::to_string(upTo));
      pid_t child = 0;
      FILE* file = mapped ? std::fopen((folder / "data.bin").c_str(), "rb") : PipeHolding(contents, &child);
      ASSERT_NE(file, nullptr);
      FileView view;
      ASSERT_TRUE(view.Open(file));
      std::fclose(file);
      if (!mapped) waitpid(child, nullptr, 0);
      view.LetGo(upTo);
      EXPECT_EQ(Bytes(view), contents);
    }
  }
}

}  // namespace files_file_view
