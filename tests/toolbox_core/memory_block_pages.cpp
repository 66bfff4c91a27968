// The page hints of a large block change what a page holds only where the
// caller said so: whole pages within the range, never a page the block
// shares with its neighbours.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolbox/core/block_pages.h"

namespace memory_block_pages {

class BlockPages : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    block_ = static_cast<uint8_t*>(mapped);
    std::memset(block_, 0x5A, 4 * page_);
  }
  void TearDown() override { munmap(block_, 4 * page_); }
  // Whether every byte of page `index` is `value`.
  bool PageHolds(size_t index, uint8_t value) const {
    for (size_t i = 0; i < page_; ++i)
      if (block_[index * page_ + i] != value) return false;
    return true;
  }

  size_t page_ = 0;
  uint8_t* block_ = nullptr;
};

TEST_F(BlockPages, ReleasingTakesOnlyTheWholePagesWithinTheRange) {
  const struct {
    const char* what;
    size_t from, count;
    bool cleared[4];
  } cases[] = {
      {"from mid-page to mid-page: the whole pages between", 100, 3 * page_, {false, true, true, false}},
      {"exactly one page", page_, page_, {false, true, false, false}},
      {"less than a page across a page end", page_ - 10, 20, {false, false, false, false}},
      {"nothing", 2 * page_, 0, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(block_, 0x5A, 4 * page_);
    ReleasePages(block_ + c.from, c.count);
    for (size_t p = 0; p < 4; ++p) EXPECT_TRUE(PageHolds(p, c.cleared[p] ? 0 : 0x5A)) << "page " << p;
  }
}

TEST_F(BlockPages, PreparingKeepsWhatThePagesHoldAndTheyTakeWrites) {
  ReleasePages(block_ + page_, page_);  // one page out of memory, as a fresh block's are
  PreparePagesForWriting(block_ + 1, 4 * page_ - 2);
  EXPECT_TRUE(PageHolds(0, 0x5A));
  EXPECT_TRUE(PageHolds(1, 0));
  EXPECT_TRUE(PageHolds(2, 0x5A));
  std::memset(block_, 0x33, 4 * page_);
  for (size_t p = 0; p < 4; ++p) EXPECT_TRUE(PageHolds(p, 0x33));
}

TEST_F(BlockPages, AStretchTakesEveryPageItTouchesWithinTheBlockOnly) {
  // The block starts and ends 100 bytes inside the first and last pages,
  // which it shares with its neighbours.
  const size_t size = 4 * page_ - 200;
  uint8_t* block = block_ + 100;
  const auto at = [&](size_t page, long offset) { return page * page_ - 100 + offset; };
  const struct {
    const char* what;
    size_t from, to;
    bool taken[4];
  } cases[] = {
      {"one byte of a whole page", at(1, 10), at(1, 11), {false, true, false, false}},
      {"across two pages' border: both", at(2, -1), at(2, 1), {false, true, true, false}},
      {"the block's first bytes: its first page is shared", 0, 10, {false, false, false, false}},
      {"up to the block's end: its last page is shared", at(2, 5), size, {false, false, true, false}},
      {"nothing", at(1, 0), at(1, 0), {false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReleasePages(block_, 4 * page_);
    PrepareBlockPages(block, size, c.from, c.to);
    unsigned char resident[4] = {};
    ASSERT_EQ(mincore(block_, 4 * page_, resident), 0);
    for (size_t p = 0; p < 4; ++p) EXPECT_EQ((resident[p] & 1) != 0, c.taken[p]) << "page " << p;
  }
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Exits 0 when a megabyte of small records written after the heap's pages
// were prepared faulted on fewer than one page in eight, 1 when not.
[[noreturn]] void WriteSmallRecordsAfterPreparing(size_t prepared) {
  constexpr int kRecords = 256;
  constexpr size_t kRecordSize = 4000;
  static void* records[kRecords];
  PrepareHeapPages(prepared);
  const long before = MinorFaults();
  for (void*& record : records) {
    record = std::malloc(kRecordSize);
    if (!record) std::_Exit(2);
    std::memset(record, 0x5A, kRecordSize);
  }
  const long faults = MinorFaults() - before;
  for (void* record : records) std::free(record);
  std::_Exit(faults < kRecords / 8 ? 0 : 1);
}

// A process of its own (the death test's), so that the heap is not one
// earlier tests already grew and touched.
TEST(HeapPages, SmallRecordsAfterThePreparedHeapTakeFewFaults) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the heap is prepared with the system's own malloc only";
#else
  EXPECT_EXIT(WriteSmallRecordsAfterPreparing(size_t{1536} << 10), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace memory_block_pages
