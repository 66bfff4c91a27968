// Growable arrays: the block size follows the length, a block is kept
// until a size step is crossed, and growth that fails is seen and harms
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/formats_import/xml_test_support.h"
#include "tests/support/countdown_heap.h"
#include "tests/toolbox_core/memory_test_support.h"

namespace growable_arrays_test {

TEST(GrowPtr, ReallocatesOnlyWhenASizeStepIsCrossed) {
  MemoryStateGuard state;
  FakeHeap heap;
  void* block = nullptr;
  ASSERT_TRUE(GrowPtr(&block, 4, 0, 10));
  void* same = block;
  ASSERT_TRUE(GrowPtr(&block, 4, 10, 11));
  EXPECT_EQ(block, same);

  ASSERT_TRUE(GrowPtr(&block, 4, 11, 1000));
  std::memset(block, 7, 4000);
  same = block;
  ASSERT_TRUE(GrowPtr(&block, 4, 1000, 1001));
  EXPECT_EQ(block, same);  // 4004 bytes still fit 4096
  // 4100 bytes need the next step, 8192 bytes: a heap that refuses more
  // than 8191 refuses it, and one that allows 8192 gives it.
  FakeHeap::limit = 8191;
  MemFullAlerts = 0;
  EXPECT_FALSE(GrowPtr(&block, 4, 1024, 1025));
  EXPECT_EQ(block, same);
  EXPECT_EQ(MemError(), memFullErr);
  FakeHeap::limit = 8192;
  ASSERT_TRUE(GrowPtr(&block, 4, 1024, 1025));
  EXPECT_NE(block, same);
  EXPECT_EQ(static_cast<char*>(block)[3999], 7);  // contents kept

  ASSERT_TRUE(GrowPtr(&block, 4, 1025, 0));
  EXPECT_EQ(block, nullptr);
}

struct SizeCase {
  int64_t bytes;
  int64_t size;
};

class GrowableBlockSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GrowableBlockSizes, ArePowersOfTwoThenStepsOf4096ThenGeometric) {
  EXPECT_EQ(GrowableBlockSize(GetParam().bytes), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrowableBlockSizes,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{1, 16}, SizeCase{40, 64}, SizeCase{44, 64},
                                           SizeCase{2049, 4096}, SizeCase{4000, 4096},
                                           SizeCase{4004, 4096}, SizeCase{4100, 8192}, SizeCase{1 << 16, 1 << 16},
                                           SizeCase{(1 << 16) + 1, (1 << 16) + (1 << 13)},
                                           SizeCase{(3 << 20) + 1, (3 << 20) + (1 << 18)}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return std::to_string(info.param.bytes) + "_bytes";
                         });

TEST(CompactPtrArray, KeepsTheFirstBytesInAnExactBlock) {
  MemoryStateGuard state;
  void* block = nullptr;
  ASSERT_TRUE(GrowPtr(&block, 1, 0, 100));
  std::memcpy(block, "abcdef", 6);
  auto* exact = static_cast<char*>(CompactPtrArray(block, 3));
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(std::string(exact, 3), "abc");
  DisposePtr(exact);
}

// A document of 1500 elements, so that the node list crosses 8192 bytes.
std::string ManyElements() {
  std::string document = "<a>";
  for (int i = 0; i < 1500; ++i) document += "<b>t</b>";
  return document + "</a>";
}

TEST(GrowthFailures, DuringTheParseGiveNoTreeAndAnOutOfMemoryMessage) {
  MemoryStateGuard state;
  MemFullAlerts = 0;
  Handle document = TextHandle(ManyElements());
  std::string error;
  {
    FakeHeap heap;
    FakeHeap::limit = 8191;
    Tree tree = ParseHandle(document, &error);
    EXPECT_FALSE(tree);
  }
  DisposeHandleGuarded(document);
  EXPECT_EQ(error, "out of memory at line 1");
}

TEST(GrowthFailures, InAQueryKeepWhatWasFoundAndSayMemoryRanOut) {
  MemoryStateGuard state;
  MemFullAlerts = 0;
  Tree tree = ParseText(ManyElements());
  ASSERT_TRUE(tree);
  FakeHeap heap;
  FakeHeap::limit = 8191;
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(tree.get(), "@b", &count);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(count, 512);  // the matches that fit the first 4096 bytes
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(found[i]->seq, i + 1);
  DisposePtr(found);

  MusicXMLNode** array = nullptr;
  count = 0;
  CollectXMLDescendants(Node(tree, 0), "b", &array, &count);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(count, 512);
  DisposePtr(array);
}

// Every allocation of the memory manager refused in turn: each parse ends
// with a whole tree or none, never with a write out of bounds or a leak.
// The manager tries a request twice, so two calls in a row are refused.

TEST(GrowthFailures, AtAnyAllocationLeaveNoPartialTree) {
  MemoryStateGuard state;
  MemFullAlerts = 0;
  const std::string document =
      "<score><part id='P1'><measure><note a='1' b='2'>x&amp;lt;br&amp;gt;y</note>"
      "<?Talvex <t>1</t><u/>?><note/></measure></part></score>";
  int completed = 0;
  for (int failing = 0; failing < 200; ++failing) {
    CountdownHeap heap(failing);
    std::string error;
    Tree tree = ParseText(document, &error);
    heap.Stop();
    if (tree) {
      ++completed;
      EXPECT_EQ(tree->nodeCount, 7);
    }
  }
  EXPECT_GT(completed, 0);
}

}  // namespace growable_arrays_test
