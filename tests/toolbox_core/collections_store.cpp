// Collections: sorted keyed items, their copies, their errors.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "toolbox/core/collections.h"

namespace collections_store {

using Key = std::pair<int32_t, int32_t>;
// Exercises a collection whose items sit in one array behind the items handle, sorted by tag and
// then id. Items are added by key and reached by key or by index. The indexed calls count from 1,
// while FindCollectionIndex returns positions from 0, so the two must not be mixed. The handle is
// null while there are no items. The fixture holds one reference, which TearDown gives up, so a
// test must leave that one in place.
constexpr int32_t kText = 0x74657874;  // 'text'

std::vector<Key> Keys(Collection c) {
  std::vector<Key> keys;
  for (int32_t i = 1; i <= CountCollectionItems(c); ++i) {
    int32_t tag = 0, id = 0;
    EXPECT_EQ(GetIndexedCollectionItemInfo(c, i, &tag, &id, nullptr, nullptr), noErr);
    keys.emplace_back(tag, id);
  }
  return keys;
}

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(c_ = NewCollection(), nullptr); }
  void TearDown() override { ReleaseCollection(c_); }
  Collection c_ = nullptr;
};

TEST_F(CollectionTest, NewCollectionIsEmptyWithOneReference) {
  EXPECT_EQ(c_->referenceCount, 1);
  EXPECT_EQ(c_->items, nullptr);
  EXPECT_EQ(c_->defaultAttributes, 0);
  EXPECT_EQ(CountCollectionItems(c_), 0);
  EXPECT_EQ(CountCollectionItems(nullptr), 0);
  EXPECT_EQ(FindCollectionIndex(c_, 5, 5), 0);
}

TEST_F(CollectionTest, ItemsStaySortedBySignedTagThenId) {
  // Negative and extreme values are mixed in because an unsigned comparison would sort -1 and
  // INT32_MIN after 7.
  const Key added[] = {{7, 2}, {-1, 9}, {7, 1}, {INT32_MIN, 0}, {3, 3}, {7, -4},
                       {INT32_MAX, 1}, {3, 1}, {-1, -9}};
  for (const Key& k : added) ASSERT_EQ(AddCollectionItem(c_, k.first, k.second, 0, nullptr), noErr);
  const std::vector<Key> expected = {{INT32_MIN, 0}, {-1, -9}, {-1, 9}, {3, 1}, {3, 3},
                                     {7, -4},        {7, 1},   {7, 2},  {INT32_MAX, 1}};
  EXPECT_EQ(Keys(c_), expected);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(FindCollectionIndex(c_, expected[i].first, expected[i].second),
              static_cast<int32_t>(i));
  // Where missing keys would go.
  EXPECT_EQ(FindCollectionIndex(c_, INT32_MIN, -1), 0);
  // The key 3, 2 belongs between 3, 1 at position 3 and 3, 3 at position 4, so the answer is 4.
  // That is also the position of an existing item, so the result alone does not tell whether the
  // key was found.
  EXPECT_EQ(FindCollectionIndex(c_, 3, 2), 4);
  EXPECT_EQ(FindCollectionIndex(c_, INT32_MAX, 2), 9);
}

TEST_F(CollectionTest, AddingAnExistingKeyReplacesItsData) {
  ASSERT_EQ(AddCollectionItem(c_, kText, 1, 5, "hello"), noErr);
  ASSERT_EQ(AddCollectionItem(c_, kText, 1, 3, "bye"), noErr);
  EXPECT_EQ(CountCollectionItems(c_), 1);
  // Zeroed because only the three bytes of the item are copied, without a terminator.
  char buffer[8] = {};
  Size size = 0;
  ASSERT_EQ(GetCollectionItem(c_, kText, 1, &size, buffer), noErr);
  EXPECT_EQ(size, 3);
  EXPECT_STREQ(buffer, "bye");
  // The collection keeps its own copy.
  char source[] = "abcd";
  AddCollectionItem(c_, kText, 2, 4, source);
  source[0] = 'X';
  size = 0;
  GetCollectionItem(c_, kText, 2, &size, buffer);
  EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
}

TEST_F(CollectionTest, LockedItemIsNotReplaced) {
  AddCollectionItem(c_, 1, 1, 2, "ab");
  // The lock is the top bit of the attributes. It is set straight in the item array, after the
  // item has been added, since adding takes the collection's defaults.
  reinterpret_cast<CollectionItem*>(*c_->items)[0].attributes = INT32_MIN;
  EXPECT_EQ(AddCollectionItem(c_, 1, 1, 2, "cd"), collectionItemLockedErr);
  char buffer[2];
  GetIndexedCollectionItem(c_, 1, nullptr, buffer);
  EXPECT_EQ(std::memcmp(buffer, "ab", 2), 0);
}

TEST_F(CollectionTest, ItemsTakeTheDefaultAttributes) {
  c_->defaultAttributes = 0x40;
  AddCollectionItem(c_, 1, 1, 0, nullptr);
  int32_t attributes = 0;
  GetIndexedCollectionItemInfo(c_, 1, nullptr, nullptr, nullptr, &attributes);
  EXPECT_EQ(attributes, 0x40);
}

TEST_F(CollectionTest, SizeVariableLimitsTheCopyAndGetsTheFullSize) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  AddCollectionItem(c_, 't', 0, sizeof data, data);
  struct Case {
    bool withSize;
    Size given;
    int copied;
  };
  // A size that is zero, negative or not passed means no limit, so all 8 bytes are copied. A size
  // of 4 copies 4, and 20 still copies 8. Where a size is passed, it comes back as 8.
  const Case cases[] = {{true, 0, 8}, {true, 4, 4}, {true, 8, 8}, {true, 20, 8},
                        {true, -1, 8}, {false, 0, 8}};
  for (const Case& c : cases) {
    uint8_t buffer[16];
    // The EE filling shows that bytes beyond the copied part stay untouched.
    std::memset(buffer, 0xEE, sizeof buffer);
    Size size = c.given;
    ASSERT_EQ(GetCollectionItem(c_, 't', 0, c.withSize ? &size : nullptr, buffer), noErr);
    if (c.withSize) {
      EXPECT_EQ(size, 8);
    }
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(buffer[i], i < c.copied ? data[i] : 0xEE) << "given " << c.given << " byte " << i;
  }
  // The size alone, with no buffer.
  Size size = 0;
  EXPECT_EQ(GetIndexedCollectionItem(c_, 1, &size, nullptr), noErr);
  EXPECT_EQ(size, 8);
}

TEST_F(CollectionTest, MissingKeysAndIndexesOutOfRange) {
  AddCollectionItem(c_, 1, 1, 0, nullptr);
  AddCollectionItem(c_, 2, 2, 0, nullptr);
  Size size = 0;
  // Tag 1 exists, but with id 1; both halves of the key must match.
  EXPECT_EQ(GetCollectionItem(c_, 1, 2, &size, nullptr), collectionItemNotFoundErr);
  EXPECT_EQ(RemoveCollectionItem(c_, 3, 3), collectionItemNotFoundErr);
  EXPECT_EQ(GetCollectionItem(nullptr, 1, 1, &size, nullptr), collectionItemNotFoundErr);
  const int32_t count = CountCollectionItems(c_);
  // With two items, just 1 and 2 are valid. INT32_MIN is included because subtracting 1 to get a
  // position from 0 would overflow.
  for (int32_t index : {0, count + 1, -1, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(GetIndexedCollectionItem(c_, index, &size, nullptr), collectionIndexRangeErr);
    EXPECT_EQ(RemoveIndexedCollectionItem(c_, index), collectionIndexRangeErr);
    EXPECT_EQ(GetIndexedCollectionItemInfo(c_, index, nullptr, nullptr, nullptr, nullptr),
              collectionIndexRangeErr);
  }
  EXPECT_EQ(GetIndexedCollectionItem(nullptr, 1, &size, nullptr), collectionIndexRangeErr);
  EXPECT_EQ(AddCollectionItem(nullptr, 1, 1, 0, nullptr), -50);
  EXPECT_EQ(AddCollectionItem(c_, 1, 1, -4, "abcd"), -50);
  // The refused calls above have neither added nor removed an item.
  EXPECT_EQ(CountCollectionItems(c_), 2);
}

TEST_F(CollectionTest, RemovingKeepsOrderAndTheLastRemovalFreesTheHandle) {
  for (int32_t id = 1; id <= 4; ++id) AddCollectionItem(c_, 9, id, 1, "x");
  EXPECT_EQ(RemoveIndexedCollectionItem(c_, 2), noErr);
  EXPECT_EQ(RemoveCollectionItem(c_, 9, 4), noErr);
  EXPECT_EQ(Keys(c_), (std::vector<Key>{{9, 1}, {9, 3}}));
  // Index 1 is removed twice because the remaining item moves down into its place.
  EXPECT_EQ(RemoveIndexedCollectionItem(c_, 1), noErr);
  EXPECT_EQ(RemoveIndexedCollectionItem(c_, 1), noErr);
  EXPECT_EQ(c_->items, nullptr);
  EXPECT_EQ(CountCollectionItems(c_), 0);
  // And it fills again.
  EXPECT_EQ(AddCollectionItem(c_, 9, 9, 1, "y"), noErr);
  EXPECT_EQ(CountCollectionItems(c_), 1);
}

TEST_F(CollectionTest, CloneCopiesItemsWithTheDefaultAttributes) {
  c_->defaultAttributes = 5;
  AddCollectionItem(c_, 1, 1, 3, "abc");
  AddCollectionItem(c_, 2, 2, 0, nullptr);
  // Locks the source item after it took the default 5. The clone's item must show 5, so neither
  // the lock nor other attributes of the source item are carried over.
  reinterpret_cast<CollectionItem*>(*c_->items)[0].attributes = INT32_MIN;
  Collection clone = CloneCollection(c_);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->referenceCount, 1);
  EXPECT_EQ(Keys(clone), Keys(c_));
  int32_t attributes = 0;
  GetIndexedCollectionItemInfo(clone, 1, nullptr, nullptr, nullptr, &attributes);
  EXPECT_EQ(attributes, 5);
  // Independent data.
  AddCollectionItem(c_, 2, 2, 2, "zz");
  Size size = 0;
  GetCollectionItem(clone, 2, 2, &size, nullptr);
  EXPECT_EQ(size, 0);
  ReleaseCollection(clone);
  EXPECT_EQ(CloneCollection(nullptr), nullptr);
}

TEST_F(CollectionTest, ReleaseFreesOnlyAtTheLastReference) {
  AddCollectionItem(c_, 1, 1, 3, "abc");
  // Stands for a second owner. The release that follows brings the count from 2 to 1 and must
  // leave the items alone.
  ++c_->referenceCount;
  ReleaseCollection(c_);
  EXPECT_EQ(CountCollectionItems(c_), 1);  // still alive (ASan would object otherwise)
  // Frees the items but not the collection, so it can still be counted and TearDown can release
  // the last reference.
  DisposeCollectionItems(c_);
  EXPECT_EQ(CountCollectionItems(c_), 0);
  EXPECT_EQ(c_->items, nullptr);
}

}  // namespace collections_store
