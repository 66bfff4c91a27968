// Last-write times as system file times and FAT date and time words.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <time.h>

#include "tests/toolbox_core/files_test_support.h"

namespace files_times {

// The tests set and read modification times directly through utimensat and stat, so the layer's
// answers are checked against the system's own. A system file time here counts units of 100
// nanoseconds, and this constant shifts a Unix time into that count: seconds times 10000000 are
// added to it. FAT words are coarser, with two-second steps and a first year of 1980, so the tests
// also pin down rounding and the refusal of times that do not fit. Folders are handed to
// CopyFileModTime as folder IDs, which CurrentID reads after the folder has been made current.
constexpr uint64_t kUnitsFrom1601To1970 = 116444736000000000ULL;

// The ASSERT ends only this helper when it fails; the calling test records the failure and runs
// on.
void SetModified(const std::string& path, time_t seconds, long nanoseconds) {
  // The first entry is the access time, which UTIME_OMIT leaves as it was.
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec Modified(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return st.st_mtim;
}

int32_t CurrentID() {
  int32_t id = 0;
  GetCurrentFolder(nullptr, nullptr, &id);
  return id;
}

TEST(FileTimes, LastWriteTimeIsTheSystemsInFileTimeUnits) {
  ScratchFolder scratch;
  scratch.Write("f", "x");
  SetModified(scratch / "f", 1700000001, 123456789);
  FileTime time = 0;
  ASSERT_TRUE(GetFileTimeUtf8("f", &time));
  // 123456789 nanoseconds are 1234567 whole units; the remaining 89 nanoseconds are dropped.
  EXPECT_EQ(time, kUnitsFrom1601To1970 + 1700000001ULL * 10000000ULL + 1234567ULL);
}

TEST(FileTimes, CopiedTimeRoundsOddSecondsDown) {
  ScratchFolder scratch;
  scratch.MakeFolder("from");
  scratch.MakeFolder("to");
  scratch.Write("from/source", "s");
  scratch.Write("to/target", "t");
  // An odd second goes down to the even one before it, so 1700000001 becomes 1700000000. A
  // fraction is dropped, not rounded up: 1700000002.999999999 stays at 1700000002.
  struct Case {
    time_t seconds;
    long nanoseconds;
    time_t expected;
  } cases[] = {
      {1700000001, 0, 1700000000},
      {1700000002, 999999999, 1700000002},
      {315532800, 0, 315532800},  // 1 January 1980, the first FAT time
  };
  // A folder gets its ID by being made current, so both are entered before the copies start. The
  // second path is relative to the first folder, hence "../to".
  SetCurrentDirectoryUtf8("from");
  int16_t source = static_cast<int16_t>(CurrentID());
  SetCurrentDirectoryUtf8("../to");
  int16_t target = static_cast<int16_t>(CurrentID());
  for (const Case& c : cases) {
    SetModified(scratch / "from/source", c.seconds, c.nanoseconds);
    ASSERT_TRUE(CopyFileModTime(source, "source", target, "target")) << c.seconds;
    struct timespec copied = Modified(scratch / "to/target");
    EXPECT_EQ(copied.tv_sec, c.expected);
    EXPECT_EQ(copied.tv_nsec, 0);
  }
  // The copies name two folders by ID, but the current folder must still be the one entered last.
  EXPECT_EQ(CurrentFolderPath(), scratch.path() + "/to/");
}

TEST(FileTimes, TimesFatWordsCannotHoldAreRefused) {
  ScratchFolder scratch;
  scratch.Write("source", "s");
  scratch.Write("target", "t");
  SetModified(scratch / "source", 315532799, 0);  // one second before 1980
  SetModified(scratch / "target", 1600000000, 0);
  int16_t here = static_cast<int16_t>(CurrentID());
  EXPECT_FALSE(CopyFileModTime(here, "source", here, "target"));
  EXPECT_FALSE(CopyFileModTime(here, "missing", here, "target"));
  EXPECT_FALSE(CopyFileModTime(here, "target", here, "missing"));
  // A refused copy must not touch the target, so it keeps the time set before the calls.
  EXPECT_EQ(Modified(scratch / "target").tv_sec, 1600000000);
}

TEST(FileTimes, FatWordsConvertBothWays) {
  // The date word holds the years since 1980 from bit 9, the month from bit 5 and the day below.
  // The time word holds hours from bit 11, minutes from bit 5 and half the seconds. So 44, 2, 29
  // is 29 February 2024, and a last field of 29 means 58 seconds.
  struct Case {
    uint16_t date, time;
    bool valid;
    int64_t unixSeconds;
  } cases[] = {
      {(0 << 9) | (1 << 5) | 1, 0, true, 315532800},                         // 1980-01-01 00:00:00
      {(44 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29, true, 1709251198},  // 2024-02-29 23:59:58
      {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, true, 4354819198},  // 2107-12-31
      {(0 << 9) | (0 << 5) | 1, 0, false, 0},    // month 0
      {(0 << 9) | (13 << 5) | 1, 0, false, 0},   // month 13
      {(43 << 9) | (2 << 5) | 29, 0, false, 0},  // 29 February 2023
      {(0 << 9) | (1 << 5) | 0, 0, false, 0},    // day 0
      {(0 << 9) | (1 << 5) | 1, 24 << 11, false, 0},
      {(0 << 9) | (1 << 5) | 1, 60 << 5, false, 0},
      {(0 << 9) | (1 << 5) | 1, 30, false, 0},  // 60 seconds
  };
  for (const Case& c : cases) {
    FileTime time = 0;
    ASSERT_EQ(DosTimeToFileTime(c.date, c.time, &time), c.valid) << c.date << " " << c.time;
    if (!c.valid) continue;
    EXPECT_EQ(time, kUnitsFrom1601To1970 + static_cast<uint64_t>(c.unixSeconds) * 10000000ULL);
    uint16_t date, fatTime;
    // One unit short of the next two-second step, so the words must come back unchanged; rounding
    // to nearest would fail here.
    ASSERT_TRUE(FileTimeToDosTime(time + 19999999, &date, &fatTime));  // 1.9999999 s later
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(fatTime, c.time);
  }
  uint16_t date, fatTime;
  EXPECT_FALSE(FileTimeToDosTime(kUnitsFrom1601To1970, &date, &fatTime));  // 1970
  // 4354819200 is two seconds after the last valid case and starts the year 2108, one more than
  // the seven year bits can hold.
  EXPECT_FALSE(FileTimeToDosTime(kUnitsFrom1601To1970 + 4354819200ULL * 10000000ULL, &date, &fatTime));
}

TEST(FileTimes, SetDosTimeChangesOnlyTheLastWriteTime) {
  ScratchFolder scratch;
  scratch.Write("f", "x");
  struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (scratch / "f").c_str(), times, 0), 0);
  ASSERT_TRUE(SetFileDosTime("f", (44 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29));
  struct stat st;
  stat((scratch / "f").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1709251198);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  EXPECT_FALSE(SetFileDosTime("missing", (44 << 9) | (2 << 5) | 29, 0));
  // Two zero words have month 0 and day 0, which is no date.
  EXPECT_FALSE(SetFileDosTime("f", 0, 0));
}

}  // namespace files_times
