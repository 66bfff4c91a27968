// A file written through a new file beside it: a writer killed while it
// writes leaves nothing in the user's folder, and what a writer that has
// ended left under its process id is removed by the next write, never what
// a running writer holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolbox_core/files_test_support.h"
#include "toolbox/core/file_beside.h"

namespace fs = std::filesystem;

namespace files_replacement_test {

std::vector<std::string> Names(const ScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs what in a child process and waits for its end.
void InChild(const std::function<void()>& what) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    what();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(FileReplacement, AWriterKilledWhileItWritesLeavesOnlyTheOldFile) {
  struct Case {
    const char* what;
    std::function<void(const std::string& target)> write;
  };
  const Case cases[] = {
      {"a replacement written into an open file",
       [](const std::string& target) {
         ReplaceFileContents(target.c_str(), [](FILE* file, void*) {
           std::fputs("half of it", file);
           std::fflush(file);
           raise(SIGKILL);
           return true;
         }, nullptr);
       }},
      {"a file written by its path",
       [](const std::string& target) {
         WriteFileBeside(target, [](const char* path, void*) {
           FILE* file = std::fopen(path, "wb");
           std::fputs("half of it", file);
           std::fflush(file);
           raise(SIGKILL);
           return true;
         }, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    folder.Write("score.xml", "old");
    InChild([&] { c.write(folder / "score.xml"); });
    EXPECT_EQ(Names(folder), std::vector<std::string>{"score.xml"});
    EXPECT_EQ(folder.Read("score.xml"), "old");
  }
}

TEST(FileReplacement, AFinishedWriteReplacesTheFileAndLeavesNothingElse) {
  ScratchFolder folder;
  folder.Write("page.svg", "old");
  ASSERT_TRUE(WriteFileBeside(folder / "page.svg", [](const char* path, void*) {
    FILE* file = std::fopen(path, "wb");
    std::fputs("new", file);
    return std::fclose(file) == 0;
  }, nullptr));
  EXPECT_EQ(folder.Read("page.svg"), "new");
  ASSERT_TRUE(ReplaceFileContents((folder / "page.svg").c_str(), [](FILE* file, void*) {
    return std::fputs("newer", file) >= 0;
  }, nullptr));
  EXPECT_EQ(folder.Read("page.svg"), "newer");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"page.svg"});
}

TEST(FileReplacement, TheNextWriteRemovesOnlyWhatEndedWritersLeft) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getpid());
  struct Left {
    std::string name;
    bool old;  // written an hour ago
    bool removed;
  };
  const std::vector<Left> left = {
      {"out.txt.korvalin-new-" + ended + "-Ab12Cd", false, true},     // its writer has ended
      {"out.txt.korvalin-new-" + running + "-Ab12Cd", true, false},   // its writer is running
      {"out.txt.korvalin-new-Ab12Cd", true, true},                    // no id, old
      {"out.txt.korvalin-new-Ef34Gh", false, false},                  // no id, may be written now
      {"out.txt.backup", true, false},                                // the user's own
      {"other.txt.korvalin-new-" + ended + "-Ab12Cd", false, false},  // another file's
  };
  struct Trigger {
    const char* what;
    std::function<void(const std::string& target)> write;
  };
  const Trigger triggers[] = {
      {"a replacement",
       [](const std::string& target) {
         EXPECT_TRUE(ReplaceFileContents(target.c_str(), [](FILE*, void*) { return true; }, nullptr));
       }},
      {"a file written by its path",
       [](const std::string& target) {
         EXPECT_TRUE(WriteFileBeside(target, [](const char* path, void*) {
           FILE* file = std::fopen(path, "wb");
           return file && std::fclose(file) == 0;
         }, nullptr));
       }},
  };
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.what);
    ScratchFolder folder;
    for (const Left& l : left) {
      folder.Write(l.name, "x");
      if (l.old) fs::last_write_time(folder / l.name, hourAgo);
    }
    t.write(folder / "out.txt");
    for (const Left& l : left) EXPECT_EQ(folder.Exists(l.name), !l.removed) << l.name;
  }
}

}  // namespace files_replacement_test
