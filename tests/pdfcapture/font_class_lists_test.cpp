// The font-class lists: which entry a family name matches (negation,
// contains, prefix, exact, ASCII case, first match decides), editing the
// lists, and the list files: reading words (over-long ones skipped, empty
// and missing files), writing through a temporary file, the start-up load
// from the program's and the user's folders and the user's reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pdfcapture/fonts/font_classes.h"
#include "tests/pdfcapture/font_classes_test_support.h"

namespace font_class_lists_test {

using namespace font_class_test;

// One row gives the list entries in the order they are appended, a family name to look up and the
// expected result. The index counts negated entries too, so with {"!Xyz*", "*"} a name caught by
// the star gives 1, not 0. The value -1 stands for two outcomes: no entry matched, or the first
// entry that matched was negated.
struct MatchCase {
  const char* title;
  std::vector<const char*> entries;
  const char* family;
  int32_t index;
};

class ClassListMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(ClassListMatch, FindsTheFirstMatchingEntry) {
  Handle list = nullptr;
  // The list starts as a null handle and the first append creates it, which is why the handle's
  // address is passed. A row without entries leaves it null, so the EmptyList row searches a null
  // list.
  for (const char* entry : GetParam().entries) ASSERT_TRUE(AppendToClassList(&list, entry));
  EXPECT_EQ(FindFontInClassList(list, GetParam().family), GetParam().index);
  FreeClassList(&list);
}

// The lambda makes each row's title part of the test name. GoogleTest accepts only letters, digits
// and underscores there and needs each name to be unique, so a new row must follow that. Rows with
// a negated entry come in pairs: with {"!Arial", "Arial*"}, Arial stops at entry 0 and gives -1,
// while ArialBlack fails the exact entry 0 and goes on to the prefix at 1.
INSTANTIATE_TEST_SUITE_P(
    Entries, ClassListMatch,
    testing::Values(
        // A negated prefix, then a lone star: everything but Xyz...
        MatchCase{"NegatedPrefixStopsTheSearch", {"!Xyz*", "*"}, "Xyzzy", -1},
        MatchCase{"NegatedPrefixIgnoresCase", {"!Xyz*", "*"}, "xYZ", -1},
        MatchCase{"StarAfterNegationNamesOthers", {"!Xyz*", "*"}, "Emmentaler", 1},
        MatchCase{"PrefixMustStartTheName", {"!Xyz*", "*"}, "AXyz", 1},
        MatchCase{"LoneStarNamesEverything", {"*"}, "Anything-At-All", 0},
        MatchCase{"LoneStarNamesTheEmptyName", {"*"}, "", 0},
        // A contains-entry finds its text anywhere, also at the start.
        MatchCase{"ContainsAtTheEnd", {"*Text"}, "Xyz-Text", 0},
        MatchCase{"ContainsAtTheStart", {"*Text"}, "Textile", 0},
        MatchCase{"ContainsIgnoresCase", {"*Text"}, "CONTEXTUAL", 0},
        MatchCase{"ContainsNeedsTheWholeText", {"*Text"}, "Tex", -1},
        MatchCase{"NegatedContainsAtTheEnd", {"!*Text", "*"}, "Xyz-Text", -1},
        MatchCase{"NegatedContainsAtTheStart", {"!*Text", "*"}, "Textile", -1},
        MatchCase{"NegatedContainsPassesOthers", {"!*Text", "*"}, "Arial", 1},
        MatchCase{"PrefixEntry", {"Emmentaler*"}, "emmentaler-20", 0},
        MatchCase{"PrefixLongerThanName", {"Emmentaler*"}, "Emmental", -1},
        MatchCase{"ExactIgnoresCase", {"Arial"}, "aRIAL", 0},
        MatchCase{"ExactNeedsTheWholeName", {"Arial"}, "ArialNarrow", -1},
        MatchCase{"ExactNotAPrefix", {"Arial"}, "Aria", -1},
        MatchCase{"FirstMatchDecides", {"Arial*", "Arial"}, "Arial", 0},
        MatchCase{"LaterEntryWhenFirstFails", {"Times", "Arial*"}, "ArialNarrow", 1},
        MatchCase{"NegatedExactBeforePrefix", {"!Arial", "Arial*"}, "Arial", -1},
        MatchCase{"NegatedExactLetsLongerPass", {"!Arial", "Arial*"}, "ArialBlack", 1},
        // Only a to z fold: accented letters must match byte for byte.
        MatchCase{"NoFoldingBeyondAscii", {"\xC3\xA9tude"}, "\xC3\x89tude", -1},
        MatchCase{"EmptyList", {}, "Arial", -1}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.title; });

TEST(ClassListEdit, NullListIsEmpty) {
  EXPECT_EQ(CountListEntries(nullptr), 0);
  EXPECT_EQ(FindFontInClassList(nullptr, "Arial"), -1);
  // Nothing is checked after this call; the test only needs it to return normally for a null list.
  RemoveFromClassList(nullptr, "Arial");
  Handle list = nullptr;
  FreeClassList(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(ClassListEdit, AppendKeepsDuplicatesAndCopiesTheName) {
  Handle list = nullptr;
  char name[] = "Maestro";
  ASSERT_TRUE(AppendToClassList(&list, name));
  ASSERT_TRUE(AppendToClassList(&list, name));
  // Changing the caller's buffer after both appends shows that the list holds its own text: had it
  // kept the pointer, both entries would now read Xaestro.
  name[0] = 'X';
  EXPECT_EQ(ListEntries(list), (std::vector<std::string>{"Maestro", "Maestro"}));
  FreeClassList(&list);
  EXPECT_EQ(list, nullptr);
}

// The name is a font family looked up by the matching rules, not the text of an entry to delete.
// The last field is the whole list expected afterwards, in order.
struct RemoveCase {
  const char* title;
  const char* name;
  std::vector<std::string> left;
};

class ClassListRemove : public testing::TestWithParam<RemoveCase> {};

// The starting list holds Alpha twice and a negated entry ahead of its plain twin, so one list
// serves for duplicates, negation and order.
TEST_P(ClassListRemove, RemovesTheFirstMatchKeepingTheOrder) {
  Handle list = MakeList({"Alpha", "!Beta*", "Beta*", "Gamma", "Alpha"});
  RemoveFromClassList(list, GetParam().name);
  EXPECT_EQ(ListEntries(list), GetParam().left);
  FreeClassList(&list);
}

// The name alpha matches entry 0 without regard to case, and the second Alpha at entry 4 stays.
// Betamax meets !Beta* at entry 1 first; that negated match ends the search, so Beta* at entry 2
// is not removed although it would match too.
INSTANTIATE_TEST_SUITE_P(
    Names, ClassListRemove,
    testing::Values(RemoveCase{"FirstOfTwo", "alpha", {"!Beta*", "Beta*", "Gamma", "Alpha"}},
                    RemoveCase{"Middle", "Gamma", {"Alpha", "!Beta*", "Beta*", "Alpha"}},
                    RemoveCase{"NegatedMatchRemovesNothing", "Betamax",
                               {"Alpha", "!Beta*", "Beta*", "Gamma", "Alpha"}},
                    RemoveCase{"NoMatch", "Delta", {"Alpha", "!Beta*", "Beta*", "Gamma", "Alpha"}}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return info.param.title; });

class ClassListFiles : public FontClassFolders {};

// The text is a std::string rather than a character pointer so that a row can hold a NUL byte;
// such a row must pass its length, as {"A\0B", 3} does, or the text would end at the A.
struct ReadCase {
  const char* title;
  std::string text;  // "@missing" for no file
  std::vector<std::string> entries;
};

// The folder fixture is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second testing::Test base.
class ClassListRead : public FontClassFolders, public testing::WithParamInterface<ReadCase> {};

TEST_P(ClassListRead, TakesTheWhitespaceSeparatedWords) {
  const std::string path = root_ + "/list.txt";
  if (GetParam().text != "@missing") Write(path, GetParam().text);
  Handle list = ReadClassListFile(path.c_str());
  ASSERT_NE(list, nullptr) << "an unreadable file is an empty list, not a failure";
  EXPECT_EQ(ListEntries(list), GetParam().entries);
  FreeClassList(&list);
}

// The lengths lie on both sides of the longest word that is kept: 255 characters stay whole, and
// 256 are dropped entirely, not cut to 255. The 10000-character word ends its file without a blank
// after it, so the end of the text must drop an over-long word as well.
const std::string k255(255, 'a');
const std::string k256(256, 'b');
const std::string k10000(10000, 'c');

INSTANTIATE_TEST_SUITE_P(
    Texts, ClassListRead,
    testing::Values(
        ReadCase{"Missing", "@missing", {}},
        ReadCase{"Empty", "", {}},
        ReadCase{"OnlyBlanks", " \n\t\r\n  ", {}},
        ReadCase{"LinesAndBlanks", "Emmentaler*\nMScore*\r\n  Bravura* \t!*Text\n", {"Emmentaler*", "MScore*", "Bravura*", "!*Text"}},
        ReadCase{"NoFinalNewline", "Maestro", {"Maestro"}},
        ReadCase{"LongestWordKept", "A " + k255 + " B", {"A", k255, "B"}},
        ReadCase{"OverlongWordSkipped", "A " + k256 + " B", {"A", "B"}},
        ReadCase{"HugeWordSkippedAtTheEnd", "A\n" + k10000, {"A"}},
        ReadCase{"NulSeparates", std::string("A\0B", 3), {"A", "B"}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.title; });

TEST_F(ClassListFiles, WritesOneEntryALineAndReadsItBack) {
  Handle list = MakeList({"Emmentaler*", "!*Text", "Maestro"});
  const std::string path = root_ + "/MusicalFonts.txt";
  ASSERT_TRUE(WriteClassListFile(list, path.c_str()));
  EXPECT_EQ(Read(path), "Emmentaler*\n!*Text\nMaestro\n");
  Handle back = ReadClassListFile(path.c_str());
  EXPECT_EQ(ListEntries(back), ListEntries(list));
  FreeClassList(&back);
  FreeClassList(&list);
  // Nothing is left beside the file.
  int files = 0;
  // Only regular files directly in the folder count, so subfolders do not disturb the total. A
  // temporary file left behind would make it 2.
  for (const auto& entry : fs::directory_iterator(root_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// A null handle is a valid empty list for the writer, and the call succeeds. The old line must be
// gone afterwards, so the file is replaced even when there is nothing to write.
TEST_F(ClassListFiles, AnEmptyListWritesAnEmptyFile) {
  const std::string path = root_ + "/TextFonts.txt";
  Write(path, "Old\n");
  ASSERT_TRUE(WriteClassListFile(nullptr, path.c_str()));
  EXPECT_EQ(Read(path), "");
}

// The blocking folder must have exactly the name the writer gives its temporary file: a dot, the
// file's name, the process id and .tmp. If the writer's naming changes, this has to change with
// it, or the write goes through and the test fails.
TEST_F(ClassListFiles, AFailedWriteLeavesTheOldFile) {
  const std::string path = root_ + "/TextFonts.txt";
  Write(path, "Old\n");
  // The temporary file's place is taken by a folder: the write cannot start.
  fs::create_directory(root_ + "/.TextFonts.txt." + std::to_string(getpid()) + ".tmp");
  Handle list = MakeList({"New"});
  EXPECT_FALSE(WriteClassListFile(list, path.c_str()));
  EXPECT_EQ(Read(path), "Old\n");
  FreeClassList(&list);
}

TEST_F(ClassListFiles, AWriteIntoAMissingFolderFails) {
  Handle list = MakeList({"New"});
  EXPECT_FALSE(WriteClassListFile(list, (root_ + "/nowhere/TextFonts.txt").c_str()));
  // The writer must not create the missing folder on its way to failing.
  EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
  FreeClassList(&list);
}

TEST_F(ClassListFiles, LoadReadsTheProgramAndUserListsAndKeepsTheFolder) {
  Write(OcrData("MusicalFonts.txt"), "Emmentaler*\nBravura*\n");
  Write(OcrData("TextFonts.txt"), "Times*\n");
  Write(OcrData("GraphicFonts.txt"), "Wingdings\n");
  Write(Settings("MusicalFonts.txt"), "MyMusic\n");
  Write(Settings("TextFonts.txt"), "MyText\nOther\n");
  // Files of the same names in the current folder are never read.
  Write(root_ + "/MusicalFonts.txt", "Wrong\n");
  // The stack depth and the current folder are noted before the load, because loading must leave
  // both as it found them.
  const size_t depth = FolderStackDepth();
  char before[kFolderPathSize];
  int16_t volume = 0;
  int32_t folderBefore = 0;
  GetCurrentFolder(&volume, before, &folderBefore);

  LoadFontClassLists();

  EXPECT_EQ(ListEntries(programMusicalFonts), (std::vector<std::string>{"Emmentaler*", "Bravura*"}));
  EXPECT_EQ(ListEntries(programTextFonts), (std::vector<std::string>{"Times*"}));
  EXPECT_EQ(ListEntries(programGraphicFonts), (std::vector<std::string>{"Wingdings"}));
  EXPECT_EQ(ListEntries(userMusicalFontList), (std::vector<std::string>{"MyMusic"}));
  EXPECT_EQ(ListEntries(userTextFontList), (std::vector<std::string>{"MyText", "Other"}));
  EXPECT_EQ(FolderStackDepth(), depth);
  int32_t folderAfter = 0;
  // The path buffer is used again here and overwritten, so only the folder number is compared with
  // the earlier one.
  GetCurrentFolder(&volume, before, &folderAfter);
  EXPECT_EQ(folderAfter, folderBefore);
}

TEST_F(ClassListFiles, LoadWithoutFilesOrFoldersGivesEmptyLists) {
  LoadFontClassLists();
  EXPECT_EQ(CountListEntries(programMusicalFonts), 0);
  EXPECT_EQ(CountListEntries(userTextFontList), 0);
  // Unknown folders: nothing is read from the current folder instead.
  Write(root_ + "/MusicalFonts.txt", "Wrong\n");
  // Clearing the folder settings leaves the load without a program or user folder. The file just
  // written is the bait: a load that fell back to the current folder would give one entry instead
  // of none.
  gCaptureFolders = CaptureFolders{};
  LoadFontClassLists();
  EXPECT_EQ(CountListEntries(programMusicalFonts), 0);
  EXPECT_EQ(CountListEntries(userMusicalFontList), 0);
}

TEST_F(ClassListFiles, ResetDeletesOnlyTheUserFilesAndLists) {
  Write(OcrData("MusicalFonts.txt"), "Emmentaler*\n");
  Write(Settings("MusicalFonts.txt"), "MyMusic\n");
  Write(Settings("TextFonts.txt"), "MyText\n");
  // Loading first fills the lists in memory, so the zero counts after the reset show that it
  // empties them as well as deleting the files.
  LoadFontClassLists();
  ResetFontClassLists();
  EXPECT_FALSE(fs::exists(Settings("MusicalFonts.txt")));
  EXPECT_FALSE(fs::exists(Settings("TextFonts.txt")));
  EXPECT_TRUE(fs::exists(OcrData("MusicalFonts.txt")));
  EXPECT_EQ(CountListEntries(userMusicalFontList), 0);
  EXPECT_EQ(CountListEntries(userTextFontList), 0);
  // The program's list still has its one entry without another load, so the reset leaves it alone
  // in memory too.
  EXPECT_EQ(CountListEntries(programMusicalFonts), 1);
}

}  // namespace font_class_lists_test
