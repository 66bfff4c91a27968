// The nested progress of long operations: the display appears a second
// after the outermost begin, its bar is scaled to 16 bits, only the
// outermost end closes it, and a cancel stops the operation until then.
#include "toolbox/core/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_interface.h"
#include "tests/toolbox_core/events_fake_platform.h"

namespace progress_display_test {

// Drives the nested progress calls against a fake clock and records each interface callback as a
// line of text in gSeen, so that a test can compare the whole sequence. The fixture empties the
// record and installs the callbacks before each test, and afterwards ends any level left open,
// since the depth outlives a test. The outermost begin reports its stage at once; the display and
// its bar come from a ProgressCancelled call made once the delay has passed, and that call also
// asks whether to cancel. The last test installs no callbacks and expects no cancel.
struct Seen {
  std::vector<std::string> calls;
  int cancelAt = 0;  // the CancelPressed call that answers yes; 0: never
  int asked = 0;
};
Seen gSeen;

struct ProgressTest : ::testing::Test {
  FakePlatform platform;
  TestInterface ui;
  void SetUp() override {
    gSeen = Seen{};
    ui.ops.ShowProgress = [] { gSeen.calls.push_back("show"); };
    ui.ops.CloseProgress = [] { gSeen.calls.push_back("close"); };
    ui.ops.SetProgressBar = [](int32_t value, int32_t maximum) {
      gSeen.calls.push_back("bar " + std::to_string(value) + "/" + std::to_string(maximum));
    };
    ui.ops.SetProgressText = [](const char* text) { gSeen.calls.push_back(std::string("text ") + text); };
    ui.ops.SetProgressStage = [](int16_t stage) { gSeen.calls.push_back("stage " + std::to_string(stage)); };
    // The count is raised before the comparison, so the first question is number 1.
    ui.ops.StopRequested = [] { return ++gSeen.asked == gSeen.cancelAt; };
  }
  void TearDown() override {
    while (ProgressDepth() > 0) EndProgress(nullptr);
  }
};

TEST_F(ProgressTest, DisplayAppearsOneSecondAfterTheOutermostBegin) {
  BeginProgress(3, 1000, nullptr);
  FakePlatform::AdvanceTicks(kProgressDisplayDelay - 1);
  EXPECT_FALSE(ProgressCancelled(100));
  EXPECT_EQ(gSeen.calls, (std::vector<std::string>{"stage 3"})) << "nothing shows within the second";
  // This tick completes the delay exactly, which is enough: the next call shows the display and
  // then draws its own position. The earlier position 100 never reaches the bar.
  FakePlatform::AdvanceTicks(1);
  EXPECT_FALSE(ProgressCancelled(200));
  EXPECT_FALSE(ProgressCancelled(300));
  EndProgress(nullptr);
  EXPECT_EQ(gSeen.calls,
            (std::vector<std::string>{"stage 3", "show", "bar 200/1000", "bar 300/1000", "close"}));
}

TEST_F(ProgressTest, BarIsScaledAndHeldWithinItsMaximum) {
  struct Case {
    int64_t maximum;
    int64_t position;
    const char* bar;
  };
  // A maximum above 32000 is scaled down to it: 500000 of 1000000 becomes 16000 of 32000. A
  // smaller one is kept, and the position is held between 0 and the maximum. A maximum of 0 counts
  // as 1, so position 10 gives 1/1.
  const Case cases[] = {
      {32000, 16000, "bar 16000/32000"},
      {1000000, 500000, "bar 16000/32000"},
      {1LL << 40, 1LL << 39, "bar 16000/32000"},  // byte counts past 32 bits
      {1000, 5000, "bar 1000/1000"},
      {1000, -5, "bar 0/1000"},
      {0, 10, "bar 1/1"},
  };
  for (const Case& c : cases) {
    gSeen.calls.clear();
    BeginProgress(0, 1, nullptr);
    SetProgressMax(c.maximum, nullptr);
    FakePlatform::AdvanceTicks(kProgressDisplayDelay);
    ProgressCancelled(c.position);
    EndProgress(nullptr);
    ASSERT_GE(gSeen.calls.size(), 3u);
    // The stage and the show come first, so the bar is the third call.
    EXPECT_EQ(gSeen.calls[2], c.bar) << c.maximum << " " << c.position;
  }
}

TEST_F(ProgressTest, OnlyTheOutermostLevelOpensAndCloses) {
  BeginProgress(1, 100, nullptr);
  BeginProgress(2, 100, nullptr);  // a nested operation keeps the outer display
  FakePlatform::AdvanceTicks(kProgressDisplayDelay);
  ProgressCancelled(10);
  SetProgressWindowStage(4);
  SetProgressText("half", nullptr);
  EndProgress(nullptr);
  EXPECT_EQ(ProgressDepth(), 1);
  ProgressCancelled(20);
  EndProgress(nullptr);
  EndProgress(nullptr);  // one end too many changes nothing
  EXPECT_EQ(ProgressDepth(), 0);
  EXPECT_EQ(gSeen.calls, (std::vector<std::string>{"stage 1", "show", "bar 10/100", "stage 4", "text half",
                                                   "bar 20/100", "close"}));
}

TEST_F(ProgressTest, CancelHoldsUntilTheOutermostEnd) {
  // Only the second question is answered yes. A third would get no, so the later true for the
  // outer operation comes from the remembered cancel. No ticks pass in this test, so a cancel
  // counts even before the display is up.
  gSeen.cancelAt = 2;
  BeginProgress(0, 100, nullptr);
  EXPECT_FALSE(ProgressCancelled(1));
  BeginProgress(0, 100, nullptr);
  EXPECT_TRUE(ProgressCancelled(2));
  EndProgress(nullptr);
  EXPECT_TRUE(ProgressCancelled(3)) << "the outer operation stops too";
  EndProgress(nullptr);
  BeginProgress(0, 100, nullptr);
  EXPECT_FALSE(ProgressCancelled(1)) << "the next operation starts afresh";
  EndProgress(nullptr);
  EXPECT_FALSE(ProgressCancelled(1)) << "no progress, nothing to cancel";
}

TEST(ProgressHeadless, NeverShowsNorCancels) {
  FakePlatform platform;
  BeginProgress(0, 100, nullptr);
  FakePlatform::AdvanceTicks(10 * kProgressDisplayDelay);
  EXPECT_FALSE(ProgressCancelled(50));
  EndProgress(nullptr);
  EXPECT_EQ(ProgressDepth(), 0);
}

}  // namespace progress_display_test
