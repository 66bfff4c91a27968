// The engine's error lines, its string lists in the resource file the build
// compiles, version numbers and growable arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"
#include "toolbox/core/resources.h"

namespace engine_messages_test {

// Checks how the engine reports trouble and how its small helpers treat odd input. Most tests
// provoke an error and compare the exact lines gathered in MessageCapture; others cover version
// parsing and the growable array. Where the build names a resource file, a fixture opens it around
// each test so that string lists and coded messages can be read from it. Global switches changed
// by a test are put back before it ends, since later tests share them.
TEST(EngineErrors, BadScoreIndexIsReportedAndChangesNothing) {
  ModelFixture f;
  for (int bad : {-1, 1}) {
    MessageCapture::Texts().clear();
    SelectPartition(&f.document, bad);
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"BIG_BAD_ERROR NERPOBJ 125"}) << bad;
    EXPECT_EQ(f.document.currentScore, f.score);
  }
  gEngineMessagesSilenced = 1;
  MessageCapture::Texts().clear();
  SelectPartition(&f.document, 7);
  gEngineMessagesSilenced = 0;
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

TEST(EngineErrors, BarCountCheckTellsEachIncoherence) {
  ModelFixture f;
  f.Bars({{4, 4}, {4, 4}});
  // The counter is global, so its value is kept and put back at the end of the test.
  int16_t saved = gCheckNbMesuresCounter;
  gCheckNbMesuresCounter = 1;
  MessageCapture::Texts().clear();
  CheckNbMesures(f.score);
  EXPECT_TRUE(MessageCapture::Texts().empty());
  (*f.score)->barsInUse = 3;
  // Two bars were set up but barsInUse now says three, and this one mismatch trips both checks.
  CheckNbMesures(f.score);
  EXPECT_EQ(MessageCapture::Texts(), (std::vector<std::string>{"CheckNbMesures : incoherence 1",
                                                               "CheckNbMesures : incoherence 2"}));
  (*f.score)->barsInUse = 2;
  gCheckNbMesuresCounter = saved;
}

TEST(EngineErrors, UnbalancedSnapshotBracketIsTold) {
  ModelFixture f;
  // No matching save came before this call. It must report that and leave the nesting at 0 rather
  // than take it below.
  RestaureObjetsPartitionApresChangement(f.score);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"RestaureObjetsPartitionApresChangement: no save"});
  EXPECT_EQ(gPreserveNesting, 0);
}

TEST(VersionNumbers, ParsedIntoComparableValues) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"1.2.3", 866700}, {"1.2.3b", 866760}, {"1.2.3b4", 866735}, {"2.0.0", 1620000},
               {"", 0},           {"x", 0}};
  // A plain integer comparison orders these as 1.2.3, 1.2.3b4, 1.2.3b, 2.0.0. Text without a
  // number gives 0.
  for (const Case& c : cases) EXPECT_EQ(ParseVersionNumber(c.text), c.value) << c.text;
}

TEST(Darray, GrowsByItsStepAndZeroesNewElements) {
  // No ModelFixture is built here, so the test sets up its own message capture.
  MessageCapture messages;
  Darray array{nullptr, 0, 0, 8, 4};
  auto* first = static_cast<uint8_t*>(Darray_find(&array, 0));
  ASSERT_NE(first, nullptr);
  // Looking up an element creates it. The capacity becomes the index plus the step, 0 + 4 here and
  // 5 + 4 = 9 below, while the count becomes the index plus one.
  EXPECT_EQ(array.capacity, 4u);
  EXPECT_EQ(array.count, 1u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(first[i], 0);
  // Growing may move the block, so first is not used from here on.
  std::memset(Darray_find(&array, 5), 0x5a, 8);
  EXPECT_EQ(array.count, 6u);
  EXPECT_EQ(array.capacity, 9u);
  // Element 3 was skipped over by the jump to index 5 and must still read as zero.
  EXPECT_EQ(static_cast<uint8_t*>(Darray_find(&array, 3))[0], 0);
  // Deleting the last element zeroes it and lowers the count.
  ASSERT_TRUE(Darray_delete(&array, 5));
  EXPECT_EQ(array.count, 5u);
  // The deleted element held 0x5a bytes. It now lies past the count but within the capacity, so it
  // can still be read.
  EXPECT_EQ(array.data[5 * 8], 0);
  // An index whose block cannot be had is refused with its message.
  EXPECT_EQ(Darray_find(&array, 0xfffffff0u), nullptr);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Darray_find : no more mem"});
  FreeDarray(&array);
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(array.count, 0u);
  Darray unsized{nullptr, 0, 0, 0, 1};
  // An element size of zero is refused with a null pointer.
  EXPECT_EQ(Darray_find(&unsized, 0), nullptr);
}

#ifdef KORVALIN_ENGINE_RESOURCES
struct EngineResources : ::testing::Test {
  // A negative value means nothing is open. TearDown also runs when the assertion in SetUp fails,
  // so it needs this to know whether to close.
  int16_t file = -1;
  void SetUp() override {
    file = OpenResFile(KORVALIN_ENGINE_RESOURCES);
    ASSERT_GE(file, 0) << KORVALIN_ENGINE_RESOURCES;
    UseResFile(file);
  }
  void TearDown() override {
    if (file >= 0) CloseResFile(file);
  }
};

TEST_F(EngineResources, ListsAndVersion) {
  EXPECT_EQ(CountStrList(1020), 7);
  EXPECT_EQ(CountStrList(1021), 7);
  EXPECT_STREQ(GetIndStringBuf(1020, 5), "SOL");
  EXPECT_STREQ(GetIndStringBuf(1021, 1), "C");
  EXPECT_STREQ(GetIndStringBuf(1021, 7), "B");
  // Items count from 1, so 8 is one past the end of the seven and gives an empty string. A list
  // that does not exist counts 0 items.
  EXPECT_STREQ(GetIndStringBuf(1021, 8), "");
  EXPECT_GT(CountStrList(1097), 0);
  EXPECT_GT(CountStrList(1114), 0);
  EXPECT_GE(CountStrList(1004), 12);
  EXPECT_STREQ(GetMessageText(420), "The sound base is not available.");
  EXPECT_STREQ(GetMessageText(500), "");
  EXPECT_STRNE(GetMessageText(501), "");
  EXPECT_EQ(GetRverVersion(), 0x0100);
  EXPECT_EQ(CountStrList(4242), 0);
}

TEST_F(EngineResources, ListItemsFoundWithoutCaseOrAccents) {
  struct Case {
    int16_t list;
    const char* text;
    int index;
  } cases[] = {{1020, "sol", 5}, {1020, "Do", 1}, {1021, "b", 7}, {1021, "H", 0}, {4242, "C", 0}};
  // The index returned counts from 1, which leaves 0 free to mean that the item or the list was
  // not found.
  for (const Case& c : cases) EXPECT_EQ(FindStrListIndex(c.list, c.text), c.index) << c.text;
}

TEST_F(EngineResources, MessageShownByCode) {
  MessageCapture messages;
  ReportMessageByCode(420);
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"The sound base is not available."});
}
#endif

}  // namespace engine_messages_test
