// The page hints of a large block change what a page holds only where the
// caller said so: whole pages within the range, never a page the block
// shares with its neighbours.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

}  // namespace memory_block_pages
