// Listing a folder with name patterns and an attribute mask.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/toolbox_core/files_test_support.h"

namespace folders_listing {

// Listing works in two layers: MatchFolderPattern decides on one name, and a FolderIterator walks
// a folder and hands out the entries that pass both pattern and attribute mask. Opening the
// iterator already delivers the first entry, so its fields are read before NextFolderEntry is
// called. The fixture builds the same small folder for each of its tests, with one entry for each
// rule about dot names, folders and read-only files.
TEST(FolderPattern, MatchCases) {
  // "*.*" also takes names without a dot. Letters compare without case, except the one right after
  // a star: "*.TXT" takes "notes.txt" because that character is the dot. A star must also try
  // later places, as "a.b.mid" fits "*.mid" only at its second dot.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "anything", true},
      {"*.*", "no-dot", true},
      {"*.TXT", "notes.txt", true},
      {"*.txt", "notes.TXT", true},
      {"*A", "bca", false},   // the character after '*' is looked for exactly
      {"*a", "bcA", false},
      {"*a", "bca", true},
      {"a?c", "abc", true},
      {"a?c", "aXc", true},
      {"a?c", "ac", false},
      {"a?c", "abcd", false},
      {"abc", "abcd", false},
      {"abc", "ABC", true},
      {"*", "x", true},
      {"a*", "a", true},
      {"*.mid", "x.mid.bak", false},
      {"*.mid", "a.b.mid", true},
      {"x*y*z", "x1y2y3z", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchFolderPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

std::set<std::string> List(const std::string& path, uint16_t mask) {
  // A set makes the result independent of the order in which the system returns entries.
  std::set<std::string> names;
  FolderIterator it;
  for (bool more = OpenFolderIterator(path.c_str(), mask, &it); more; more = NextFolderEntry(&it))
    names.insert(it.name);
  CloseFolderIterator(&it);
  return names;
}

class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.MakeFolder("dir/Sub");
    scratch.Write("dir/a.txt", "12345");
    scratch.Write("dir/B.TXT", "");
    scratch.Write("dir/c.mid", "");
    scratch.Write("dir/.hidden.txt", "");
    scratch.Write("dir/locked.txt", "");
    // With only the owner's read permission left, the entry counts as read-only.
    std::filesystem::permissions(scratch / "dir/locked.txt", std::filesystem::perms::owner_read);
  }
  ScratchFolder scratch;
};

TEST_F(FolderListing, EverythingButDotNamesWithTheFullMask) {
  EXPECT_EQ(List("dir/*.*", 0xFFFF),
            (std::set<std::string>{"Sub", "a.txt", "B.TXT", "c.mid", "locked.txt"}));
}

TEST_F(FolderListing, FoldersPassAnyPatternAndTheMaskFilters) {
  EXPECT_EQ(List("dir/*.txt", 0xFFFF), (std::set<std::string>{"Sub", "a.txt", "B.TXT", "locked.txt"}));
  // The mask adds special entries to the plain files: 0 gives plain files alone, kEntryReadOnly
  // adds "locked.txt", and the full mask adds "Sub" too, although it does not fit the pattern.
  EXPECT_EQ(List((scratch / "dir/*.txt"), kEntryReadOnly),
            (std::set<std::string>{"a.txt", "B.TXT", "locked.txt"}));
  EXPECT_EQ(List("dir/*.txt", 0), (std::set<std::string>{"a.txt", "B.TXT"}));
}

TEST_F(FolderListing, EntryCarriesSizeTimeAndAttributes) {
  FolderIterator it;
  ASSERT_TRUE(OpenFolderIterator("dir/a.*", 0, &it));
  EXPECT_STREQ(it.name, "a.txt");
  EXPECT_EQ(it.sizeLow, 5u);
  EXPECT_EQ(it.sizeHigh, 0u);
  EXPECT_EQ(it.attributes, 0u);
  // The exact time is not known here; the bound only shows that a recent time was filled in.
  EXPECT_GT(it.writeTime, 1500000000u);
  EXPECT_FALSE(NextFolderEntry(&it));
  EXPECT_TRUE(CloseFolderIterator(&it));
}

TEST_F(FolderListing, NothingMatchingOrNoFolderGivesFalse) {
  FolderIterator it;
  EXPECT_FALSE(OpenFolderIterator("dir/*.pdf", 0, &it));
  // A failed open leaves no listing, and NextFolderEntry on such an iterator simply gives false.
  EXPECT_EQ(it.listing, nullptr);
  EXPECT_FALSE(OpenFolderIterator("missing/*.*", 0xFFFF, &it));
  EXPECT_FALSE(NextFolderEntry(&it));
  // 300 stars would match any name, so the refusal comes from the length of the pattern.
  EXPECT_FALSE(OpenFolderIterator(("dir/" + std::string(300, '*')).c_str(), 0xFFFF, &it));
}

TEST_F(FolderListing, NamesThatAreNotUtf8AreListed) {
  scratch.Write("dir/\xff\xfe.txt", "");
  std::set<std::string> names = List("dir/*.TXT", 0);
  EXPECT_EQ(names.count("\xff\xfe.txt"), 1u);
}

}  // namespace folders_listing
