// Reading resource files: the chain of open files, lookups, lazy loading,
// indexed access, string lists and the opening of names.
#include "tests/toolbox_core/resource_test_support.h"

namespace restest {
namespace {

constexpr ResType kText = FourCharCode("TEXT");
constexpr ResType kStrList = FourCharCode("STR#");

class ResourceReading : public ResourceTest {};

TEST_F(ResourceReading, OpeningTheSameNameTwiceReturnsTheFirstNumber) {
  Write("Alpha.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  Write("Beta.rsr", BuildResourceFile({{"TEXT", 2, nullptr, "b"}}));
  int16_t alpha = OpenResFile("Alpha.rsr");
  int16_t beta = OpenResFile("Beta.rsr");
  EXPECT_EQ(alpha, 1);
  EXPECT_EQ(beta, 2);
  EXPECT_EQ(gCurResFile, beta);
  EXPECT_EQ(OpenResFile("ALPHA.RSR"), alpha);
  EXPECT_EQ(gCurResFile, beta) << "a second open does not change the current file";
}

TEST_F(ResourceReading, LookupsSearchTheCurrentFileAndOlderOnesOnly) {
  Write("A.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "from A"}}));
  Write("B.rsr", BuildResourceFile({{"TEXT", 2, nullptr, "from B"}}));
  Write("C.rsr", BuildResourceFile({{"TEXT", 3, nullptr, "from C"}}));
  OpenResFile("A.rsr");
  int16_t b = OpenResFile("B.rsr");
  OpenResFile("C.rsr");
  UseResFile(b);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(HandleText(GetResource(kText, 2)), "from B");
  EXPECT_EQ(HandleText(GetResource(kText, 1)), "from A");
  EXPECT_EQ(GetResource(kText, 3), nullptr);
  EXPECT_EQ(Get1Resource(kText, 1), nullptr) << "Get1Resource looks in the current file only";
  EXPECT_EQ(HandleText(Get1Resource(kText, 2)), "from B");
  EXPECT_EQ(HomeResFile(GetResource(kText, 1)), 1);
}

TEST_F(ResourceReading, UseResFileOfAClosedNumberKeepsTheCurrentFile) {
  Write("A.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  int16_t a = OpenResFile("A.rsr");
  UseResFile(42);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(gCurResFile, a);
}

TEST_F(ResourceReading, AMapWithoutTypesCountsNothing) {
  Bytes file = BuildResourceFile({{"TEXT", 1, nullptr, "a"}});
  // Rewrite the map as an empty one: type count field 0xFFFF.
  uint32_t mapOffset = Get32(file, 4);
  file.resize(mapOffset + 30);
  file[mapOffset + 26] = 0;
  file[mapOffset + 27] = 30;
  file[mapOffset + 28] = 0xFF;
  file[mapOffset + 29] = 0xFF;
  file[12] = file[13] = file[14] = 0;
  file[15] = 30;
  Write("Empty.rsr", file);
  ASSERT_GT(OpenResFile("Empty.rsr"), 0);
  EXPECT_EQ(Count1Resources(kText), 0);
  EXPECT_EQ(GetResource(kText, 1), nullptr);
}

TEST_F(ResourceReading, IndexedAccessRunsAgainstTheFileOrder) {
  Write("R.rsr",
        BuildResourceFile(
            {{"TEXT", 1, nullptr, "r1"}, {"TEXT", 2, nullptr, "r2"}, {"TEXT", 3, nullptr, "r3"}}));
  int16_t ref = OpenResFile("R.rsr");
  OpenResourceFile* file = FindOpenResourceFile(ref);
  struct Case {
    int16_t index;
    int16_t id;  // 0: none
    int16_t indexAfter;
  };
  for (Case c : {Case{1, 3, 0}, Case{2, 2, 0}, Case{3, 1, 0}, Case{5, 0, 2}}) {
    int16_t index = c.index;
    ResourceEntry* entry = GetIndResourceInFile(file, kText, &index);
    EXPECT_EQ(entry ? entry->id : 0, c.id) << "index " << c.index;
    EXPECT_EQ(index, c.indexAfter) << "index " << c.index;
  }
  EXPECT_EQ(Count1Resources(kText), 3);
}

TEST_F(ResourceReading, ResLoadOffGivesAnEmptyHandleThatALaterLookupFills) {
  Write("L.rsr", BuildResourceFile({{"TEXT", 7, nullptr, "payload"}}));
  OpenResFile("L.rsr");
  gResLoad = 0;
  Handle empty = GetResource(kText, 7);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GetHandleSize(empty), 0);
  gResLoad = 1;
  Handle loaded = GetResource(kText, 7);
  EXPECT_EQ(HandleText(loaded), "payload");
}

TEST_F(ResourceReading, AHandleDisposedByItsHolderIsLoadedAgain) {
  Write("D.rsr", BuildResourceFile({{"TEXT", 7, nullptr, "payload"}}));
  OpenResFile("D.rsr");
  Handle first = GetResource(kText, 7);
  ASSERT_NE(first, nullptr);
  DisposeHandleGuarded(first);
  Handle again = GetResource(kText, 7);
  EXPECT_EQ(HandleText(again), "payload");
}

TEST_F(ResourceReading, StringListEntriesOutsideTheListAreEmpty) {
  std::string list = std::string("\0\x03", 2) + "\x03one" + "\x03two" + "\x05three";
  Write("S.rsr", BuildResourceFile({{"STR#", 128, nullptr, list}}));
  OpenResFile("S.rsr");
  struct Case {
    int16_t index;
    const char* text;
  };
  for (Case c : {Case{1, "one"}, Case{3, "three"}, Case{0, ""}, Case{-1, ""}, Case{4, ""}}) {
    char buffer[256] = "stale";
    GetIndString(buffer, 128, c.index);
    EXPECT_STREQ(buffer, c.text) << "index " << c.index;
  }
  char buffer[256] = "stale";
  GetIndString(buffer, 999, 1);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ResourceReading, AStringListThatClaimsMoreThanItHoldsReadsEmpty) {
  std::string list = std::string("\0\x05", 2) + "\x03one" + "\x40tw";
  Write("S.rsr", BuildResourceFile({{"STR#", 128, nullptr, list}}));
  OpenResFile("S.rsr");
  char buffer[256];
  GetIndString(buffer, 128, 2);
  EXPECT_STREQ(buffer, "");
  GetIndString(buffer, 128, 4);
  EXPECT_STREQ(buffer, "");
  GetIndString(buffer, 128, 1);
  EXPECT_STREQ(buffer, "one");
}

TEST_F(ResourceReading, ExtensionsAreCutToThreeLettersUnlessTheyStartWithHash) {
  struct Case {
    const char* requested;
    const char* onDisk;
  };
  for (Case c : {Case{"Sound.rsrc", "Sound.rsr"}, Case{"Odd.#abcd", "Odd.#abcd"},
                 Case{"Mixed.RSRC", "mixed.rsr"}}) {
    Write(c.onDisk, BuildResourceFile({{"TEXT", 1, nullptr, c.onDisk}}));
    int16_t ref = OpenResFile(c.requested);
    ASSERT_GT(ref, 0) << c.requested;
    EXPECT_EQ(HandleText(GetResource(kText, 1)), c.onDisk);
    CloseResFile(ref);
  }
}

TEST_F(ResourceReading, MissingOrOverlongNamesDoNotOpen) {
  EXPECT_EQ(OpenResFile("NoSuchFile-5d1e.rsr"), -1);
  EXPECT_EQ(ResError(), resFNotFound);
  std::string longName(1100, 'n');
  EXPECT_EQ(OpenResFile(longName.c_str()), -1);
  EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(ResourceReading, ResInfoNamesAndDetaching) {
  Write("N.rsr", BuildResourceFile({{"TEXT", 5, "Hello", "x"}, {"DRVR", 9, ".Drv", "y"}}));
  OpenResFile("N.rsr");
  Handle h = GetResource(kText, 5);
  int16_t id;
  ResType type;
  char name[256];
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(type, kText);
  EXPECT_STREQ(name, "Hello");
  GetResInfo(GetResource(FourCharCode("DRVR"), 9), &id, &type, name);
  EXPECT_STREQ(name, "Drv") << "driver names lose their leading marker";

  DetachResource(h);
  EXPECT_EQ(ResError(), noErr);
  GetResInfo(h, &id, &type, name);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(type, 0u);
  DetachResource(h);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_EQ(HomeResFile(h), -1);
  EXPECT_EQ(HandleText(h), "x") << "the detached data stays with the caller";
  Handle fresh = GetResource(kText, 5);
  EXPECT_NE(fresh, h) << "the map loads its own copy again";
  DisposeHandleGuarded(h);
}

TEST_F(ResourceReading, ClosingTheCurrentFileMakesTheNewestCurrent) {
  Write("A.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "a"}}));
  Write("B.rsr", BuildResourceFile({{"TEXT", 2, nullptr, "b"}}));
  Write("C.rsr", BuildResourceFile({{"TEXT", 3, nullptr, "c"}}));
  OpenResFile("A.rsr");
  int16_t b = OpenResFile("B.rsr");
  int16_t c = OpenResFile("C.rsr");
  UseResFile(b);
  CloseResFile(b);
  EXPECT_EQ(gCurResFile, c);
  EXPECT_EQ(OpenResFile("D-missing-9f.rsr"), -1);
  Write("D.rsr", BuildResourceFile({{"TEXT", 4, nullptr, "d"}}));
  EXPECT_EQ(OpenResFile("D.rsr"), c + 1) << "numbers follow the newest open file";
}

TEST_F(ResourceReading, AScrambledMapIsUnscrambledBeforeParsing) {
  Bytes file = BuildResourceFile({{"TEXT", 1, nullptr, "a"}}, "Vemo");
  file[16] = 'X';  // untagged: the map is taken as scrambled, so this plain one is garbage
  Write("Scr.rsr", file);
  int16_t ref = OpenResFile("Scr.rsr");
  if (ref > 0) {
    EXPECT_EQ(GetResource(kText, 1), nullptr);
  } else {
    EXPECT_EQ(ref, -4);
  }
}

TEST_F(ResourceReading, AStreamClosedAfterUseIsReopenedOnDemand) {
  Write("Cl.rsr", BuildResourceFile({{"TEXT", 1, nullptr, "one"}, {"TEXT", 2, nullptr, "two"}}));
  int16_t ref = OpenResFile("Cl.rsr");
  CloseResFileStream(ref);
  EXPECT_EQ(FindOpenResourceFile(ref)->stream, nullptr);
  EXPECT_EQ(HandleText(GetResource(kText, 2)), "two");
  EXPECT_EQ(FindOpenResourceFile(ref)->stream, nullptr) << "closed again after the read";
}

}  // namespace
}  // namespace restest
