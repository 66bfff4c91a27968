// The system beep: a sound, or a silent pause when beeps are off.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tests/toolbox_core/events_fake_platform.h"
#include "toolbox/core/log.h"
#include "toolbox/core/sound.h"
#include "toolbox/core/window_layer.h"

namespace events_system_beep {

// Checks that SysBeep calls the platform's beep when gBeepSwitch is 1, and with 0 pauses for the
// given ticks instead. The fixture swaps in an alert table and a HiliteMenu hook that record their
// calls, while the fake clock adds up the time slept; TearDown puts the saved values back.
int gBeeps = 0;
std::vector<int16_t> gHilites;

void CountBeep() { ++gBeeps; }
void NoAlert(const char*, const char*) {}
const PlatformAlertOps kCountingAlert = {NoAlert, CountBeep};

class SystemBeep : public ::testing::Test {
 protected:
  void SetUp() override {
    gBeeps = 0;
    gHilites.clear();
    savedHooks_ = gWindowLayerHooks;
    gWindowLayerHooks.HiliteMenu = [](int16_t menu) { gHilites.push_back(menu); };
    savedAlert_ = SetPlatformAlert(&kCountingAlert);
    savedSwitch_ = gBeepSwitch;
  }
  void TearDown() override {
    gWindowLayerHooks = savedHooks_;
    SetPlatformAlert(savedAlert_);
    gBeepSwitch = savedSwitch_;
  }
  FakePlatform fake_;
  WindowLayerHooks savedHooks_;
  const PlatformAlertOps* savedAlert_ = nullptr;
  int16_t savedSwitch_ = 0;
};

TEST_F(SystemBeep, BeepsWhenSoundsAreOn) {
  gBeepSwitch = 1;
  SysBeep(30);
  EXPECT_EQ(gBeeps, 1);
  EXPECT_EQ(FakePlatform::slept, 0u);
  EXPECT_TRUE(gHilites.empty());
}

TEST_F(SystemBeep, PausesSilentlyWhenSoundsAreOff) {
  gBeepSwitch = 0;
  struct Case {
    int16_t ticks;
    uint64_t milliseconds;
  };
  // Ticks become milliseconds rounded down: 1 * 1000 / 60 = 16. Zero and negative counts do not
  // pause.
  const Case cases[] = {{1, 16}, {30, 500}, {60, 1000}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    FakePlatform::slept = 0;
    gHilites.clear();
    SysBeep(c.ticks);
    EXPECT_EQ(FakePlatform::slept, c.milliseconds) << c.ticks;
    // HiliteMenu(0) is called twice even when there is no pause.
    EXPECT_EQ(gHilites, (std::vector<int16_t>{0, 0}));
  }
  EXPECT_EQ(gBeeps, 0);
}

}  // namespace events_system_beep
