// Usage statistics in the INI file: runs and unfinished runs counted, the
// running time added up, and the frame window put back where it was, on
// the screen.
#include "platform/clock_table.h"
#include "tests/toolbox_core/init_test_support.h"
#include "toolbox/core/window_layer.h"

namespace inittest {
namespace init_usage_statistics_test {

struct FitCase {
  Rect in;  // top, left, bottom, right
  int32_t width, height;
  Rect out;
};

TEST(FrameFitting, TheFrameIsBroughtOntoTheScreen) {
  const FitCase cases[] = {
      // left -100 moves to 0 and the right edge follows.
      {{50, -100, 500, 700}, 800, 600, {50, 0, 500, 800}},
      // Already inside: unchanged.
      {{10, 20, 300, 400}, 800, 600, {10, 20, 300, 400}},
      // Past the right edge: moved left by the excess.
      {{0, 100, 300, 900}, 800, 600, {0, 0, 300, 800}},
      // Past the bottom: moved up by the excess.
      {{400, 0, 700, 300}, 800, 600, {300, 0, 600, 300}},
      // Negative top: moved down, then cut at the bottom.
      {{-50, 0, 580, 300}, 800, 600, {0, 0, 600, 300}},
      // Wider than the screen: cut to it.
      {{0, 0, 100, 2000}, 800, 600, {0, 0, 100, 800}},
      // The far-left marker of a hidden frame stays.
      {{0, -32000, 100, -31000}, 800, 600, {0, -32000, 100, -31000}},
  };
  for (const FitCase& c : cases) {
    Rect r = c.in;
    FitFrameToScreen(&r, c.width, c.height);
    EXPECT_EQ(r.top, c.out.top) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.left, c.out.left) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.bottom, c.out.bottom) << c.in.left << "," << c.in.top;
    EXPECT_EQ(r.right, c.out.right) << c.in.left << "," << c.in.top;
  }
}

uint64_t gFakeMilliseconds = 0;
uint64_t FakeMilliseconds() { return gFakeMilliseconds; }

class UsageStatistics : public FreshUserFolder {
 protected:
  void SetUp() override {
    FreshUserFolder::SetUp();
    fakeClock_ = *PlatformClock();
    fakeClock_.Milliseconds = FakeMilliseconds;
    previousClock_ = SetPlatformClock(&fakeClock_);
    previousScreen_ = gWindowLayerHooks.ScreenSize;
    gWindowLayerHooks.ScreenSize = [](int32_t* w, int32_t* h) {
      *w = 800;
      *h = 600;
    };
  }
  void TearDown() override {
    gWindowLayerHooks.ScreenSize = previousScreen_;
    SetPlatformClock(previousClock_);
    FreshUserFolder::TearDown();
  }
  std::string Value(const char* key) { return Get("Korvalin Test", key); }

  PlatformClockOps fakeClock_;
  const PlatformClockOps* previousClock_ = nullptr;
  void (*previousScreen_)(int32_t*, int32_t*) = nullptr;
};

TEST_F(UsageStatistics, ANormalRunAndACrashedRunAreCounted) {
  Rect frame;
  bool maximised = true;
  EXPECT_FALSE(StartUsageStatistics(&frame, &maximised)) << "no frame stored yet";
  EXPECT_EQ(Value("NbExec"), "1 (executions de l'application)");
  EXPECT_EQ(Value("Crash"), "1 (Derniere execution incomplete)");
  EXPECT_EQ(Value("NbCrash"), "<none>");

  gFakeMilliseconds += 3725 * 1000;  // 1 h 2 min 5 s
  Rect placed = {10, 20, 300, 400};
  SaveUsageStatistics(&placed, false);
  EXPECT_EQ(Value("Crash"), "0 (Derniere execution complete)");
  EXPECT_EQ(Value("Duree"), "3725 (1h 2mn 5sec d'utilisation)");
  EXPECT_EQ(Value("Aire"), "20 10 400 300 0");

  // The next run finds the frame; it ends without saving (a crash).
  ASSERT_TRUE(StartUsageStatistics(&frame, &maximised));
  EXPECT_EQ(frame.left, 20);
  EXPECT_EQ(frame.top, 10);
  EXPECT_EQ(frame.right, 400);
  EXPECT_EQ(frame.bottom, 300);
  EXPECT_FALSE(maximised);
  EXPECT_EQ(GetIniInt("NbExec"), 2);
  EXPECT_EQ(GetIniInt("NbCrash"), 0);

  StartUsageStatistics(&frame, &maximised);
  EXPECT_EQ(GetIniInt("NbExec"), 3);
  EXPECT_EQ(Value("NbCrash"), "1 (arrets illegaux de l'application)");

  gFakeMilliseconds += 10 * 1000;
  int32_t seconds = 0, runs = 0, crashes = 0;
  ReadUsageStatistics(&seconds, &runs, &crashes);
  EXPECT_EQ(seconds, 3735);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(crashes, 1);
}

TEST_F(UsageStatistics, AStoredFrameIsFittedToTheScreen) {
  WriteIni("[Korvalin Test]\nAire=-100 50 700 500 1\n");
  Rect frame;
  bool maximised = false;
  ASSERT_TRUE(StartUsageStatistics(&frame, &maximised));
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 50);
  EXPECT_EQ(frame.right, 800);
  EXPECT_EQ(frame.bottom, 500);
  EXPECT_TRUE(maximised);
}

TEST_F(UsageStatistics, ADamagedFrameOrCountIsIgnored) {
  for (const char* aire : {"1 2 3", "a b c d e", "1 2 3 4 99999999999", ""}) {
    WriteIni(std::string("[Korvalin Test]\nAire=") + aire + "\nNbExec=junk\n");
    Rect frame;
    bool maximised;
    EXPECT_FALSE(StartUsageStatistics(&frame, &maximised)) << aire;
    EXPECT_EQ(GetIniInt("NbExec"), 1) << aire;
  }
}

}  // namespace init_usage_statistics_test
}  // namespace inittest
