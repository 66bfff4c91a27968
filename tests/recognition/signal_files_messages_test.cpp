// The signal files of a command-line job: one message per file, written
// whole and renamed into place, in code page 437 with line feeds, private to
// the user, never written through a planted link; the command file read
// once and deleted; an id that leads into another folder refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock_table.h"
#include "recognition/command_line.h"
#include "recognition/signal_files.h"

namespace signal_files_messages_test {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A clock whose pauses only move its counter, so that the waits of two
// seconds pass at once.
std::atomic<uint64_t> gFakeNow{0};
const PlatformClockOps kFakeClock = {
    [] { return gFakeNow.load(); },
    [](uint32_t milliseconds) { gFakeNow += milliseconds; },
    [] { return int64_t{0}; },
    [] { return uint32_t{0}; },
    [](uint32_t, void (*)()) { return uintptr_t{0}; },
    [](uintptr_t) { return false; },
};

struct SignalFilesTest : testing::Test {
  fs::path folder;
  const PlatformClockOps* savedClock = nullptr;
  bool fakeClock = false;

  void SetUp() override {
    char pattern[] = "/tmp/korvalin-signal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    ASSERT_TRUE(SetSignalFiles(pattern, "job1"));
  }
  void TearDown() override {
    if (fakeClock) SetPlatformClock(savedClock);
    SetSignalFiles("", "");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void UseFakeClock() {
    savedClock = SetPlatformClock(&kFakeClock);
    fakeClock = true;
  }
  fs::path Message() const { return folder / "C2F_job1.txt"; }
  fs::path Temporary() const { return folder / "C2F_job1.txt.tmp"; }
  fs::path Command() const { return folder / "F2C_job1.txt"; }
};

TEST_F(SignalFilesTest, NamesFollowTheFolderAndTheId) {
  char path[2048];
  MessageFilePath(path, sizeof path);
  EXPECT_EQ(fs::path(path), Message());
  CommandFilePath(path, sizeof path);
  EXPECT_EQ(fs::path(path), Command());
  // A folder given without its separator still holds the files.
  ASSERT_TRUE(SetSignalFiles(folder.c_str(), "job1"));
  MessageFilePath(path, sizeof path);
  EXPECT_EQ(std::string(path), folder.string() + "/C2F_job1.txt");
}

TEST_F(SignalFilesTest, AMessageIsOneFileInCodePage437WithLineFeeds) {
  SignalPrintf("caf\xC3\xA9 %d\r\nend", 7);
  EXPECT_EQ(ReadWhole(Message()), "caf\x82 7\n\nend");
  EXPECT_FALSE(fs::exists(Temporary()));
}

TEST_F(SignalFilesTest, MessageFileIsPrivateWhateverTheUmask) {
  mode_t saved = umask(0);
  SignalPrintf("!PID!=%X", 0xAB);
  umask(saved);
  struct stat info;
  ASSERT_EQ(stat(Message().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadWhole(Message()), "!PID!=AB");
}

TEST_F(SignalFilesTest, MessagesArriveInOrderWhileAReaderConsumesThem) {
  std::vector<std::string> received;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done || fs::exists(Message())) {
      if (fs::exists(Message())) {
        received.push_back(ReadWhole(Message()));
        fs::remove(Message());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int i = 0; i < 5; ++i) SignalPrintf("line %d\n", i);
  done = true;
  reader.join();
  EXPECT_EQ(received,
            (std::vector<std::string>{"line 0\n", "line 1\n", "line 2\n", "line 3\n", "line 4\n"}));
}

// Nobody reads: the first message stays, the next one gives up after its
// wait and the first is not overwritten.
TEST_F(SignalFilesTest, WithoutAReaderALaterMessageIsDropped) {
  UseFakeClock();
  EXPECT_EQ(WriteSignalFile("first", 5), 1);
  uint64_t before = gFakeNow;
  EXPECT_EQ(WriteSignalFile("second", 6), 0);
  EXPECT_GE(gFakeNow - before, kSignalWriteTimeout);
  EXPECT_EQ(ReadWhole(Message()), "first");
  EXPECT_FALSE(fs::exists(Temporary()));
}

// A link planted under the temporary name is never written through: it is
// taken away and the message still arrives.
TEST_F(SignalFilesTest, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  fs::path victim = folder / "victim.txt";
  WriteWhole(victim, "keep me");
  fs::create_symlink(victim, Temporary());
  EXPECT_EQ(WriteSignalFile("hello", 5), 1);
  EXPECT_EQ(ReadWhole(victim), "keep me");
  EXPECT_EQ(ReadWhole(Message()), "hello");
  EXPECT_FALSE(fs::is_symlink(Message()));
}

// A link under the message name counts as an unread message: nothing is
// written through it, and the message is dropped after the wait.
TEST_F(SignalFilesTest, APlantedLinkAtTheMessageNameIsNotFollowed) {
  UseFakeClock();
  fs::path victim = folder / "victim.txt";
  WriteWhole(victim, "keep me");
  fs::create_symlink(victim, Message());
  EXPECT_EQ(WriteSignalFile("hello", 5), 0);
  EXPECT_EQ(ReadWhole(victim), "keep me");
  fs::remove(Message());
  fs::create_symlink(folder / "nowhere", Message());  // dangling
  EXPECT_EQ(WriteSignalFile("hello", 5), 0);
  EXPECT_FALSE(fs::exists(folder / "nowhere"));
}

TEST_F(SignalFilesTest, ALeftoverMessageIsDeletedWhenTheFilesAreSet) {
  WriteWhole(Message(), "old");
  ASSERT_TRUE(SetSignalFiles(folder.c_str(), "job1"));
  EXPECT_FALSE(fs::exists(Message()));
}

struct RefusedIdCase {
  const char* title;
  const char* id;
};
class RefusedSignalId : public SignalFilesTest, public testing::WithParamInterface<RefusedIdCase> {};

TEST_P(RefusedSignalId, LeavesTheFilesOffAndWritesNothing) {
  fs::create_directory(folder / "sub");
  EXPECT_FALSE(SetSignalFiles(folder.c_str(), GetParam().id));
  EXPECT_FALSE(SignalFilesOn());
  testing::internal::CaptureStderr();
  SignalPrintf("message");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "message\n");
  std::vector<fs::path> written;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) written.push_back(entry.path());
  EXPECT_TRUE(written.empty()) << written.front();
  EXPECT_FALSE(fs::exists(folder.parent_path() / "C2F_x.txt"));
}

INSTANTIATE_TEST_SUITE_P(Ids, RefusedSignalId,
                         testing::Values(RefusedIdCase{"IntoASubfolder", "sub/x"},
                                         RefusedIdCase{"IntoTheParent", "../x"},
                                         RefusedIdCase{"FromTheRoot", "/x"}),
                         [](const testing::TestParamInfo<RefusedIdCase>& info) {
                           return std::string(info.param.title);
                         });

TEST(SignalFilesOff, WithoutAnIdMessagesGoToStandardErrorAtOnce) {
  SetSignalFiles("/tmp/", "");
  EXPECT_FALSE(SignalFilesOn());
  testing::internal::CaptureStderr();
  SignalPrintf("Unknown format %s\n", "X");
  SignalPrintf("!DONE!=%d", 5);
  SignalPrintf("progress\r");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown format X\n!DONE!=5\nprogress\n");
  SetSignalFiles("", "");
}

TEST_F(SignalFilesTest, CommandFileIsReadOnceAndDeleted) {
  char buffer[kCommandTextCapacity];
  EXPECT_EQ(ReadCommandFile(buffer), 0);
  WriteWhole(Command(), "32");
  EXPECT_EQ(ReadCommandFile(nullptr), 2);  // only its size
  EXPECT_TRUE(fs::exists(Command()));
  EXPECT_EQ(ReadCommandFile(buffer), 2);
  EXPECT_STREQ(buffer, "32");
  EXPECT_FALSE(fs::exists(Command()));
}

TEST_F(SignalFilesTest, ALongCommandIsCutTo255Bytes) {
  WriteWhole(Command(), std::string(300, '7'));
  char buffer[kCommandTextCapacity];
  EXPECT_EQ(ReadCommandFile(buffer), 255);
  EXPECT_EQ(std::string(buffer), std::string(255, '7'));
  EXPECT_FALSE(fs::exists(Command()));
}

TEST_F(SignalFilesTest, AFolderUnderTheCommandNameIsNoCommand) {
  fs::create_directory(Command());
  char buffer[kCommandTextCapacity];
  EXPECT_EQ(ReadCommandFile(buffer), 0);
  EXPECT_TRUE(fs::is_directory(Command()));
}

struct StopCase {
  const char* title;
  const char* command;
  uint8_t stops;
};
class StopCommand : public SignalFilesTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopCommand, SpaceOrEscapeStopsAndEveryCommandIsConsumed) {
  WriteWhole(Command(), GetParam().command);
  EXPECT_EQ(StopKeyPressed(), GetParam().stops);
  EXPECT_FALSE(fs::exists(Command()));
  EXPECT_EQ(StopKeyPressed(), 0);  // a command counts once
}

INSTANTIATE_TEST_SUITE_P(Commands, StopCommand,
                         testing::Values(StopCase{"Space", "32", 1},
                                         StopCase{"EscapeWithLineFeed", "27\n", 1},
                                         StopCase{"OtherNumber", "33", 0},
                                         StopCase{"Word", "stop", 0}, StopCase{"Empty", "", 0}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.title);
                         });

}  // namespace signal_files_messages_test
