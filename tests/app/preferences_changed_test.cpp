// The layers above that keep a copy of some preferences (the network's
// proxy) are told when the preferences are read at start and when they are
// written; a write that fails tells nobody.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/app/preferences_test_support.h"

namespace preferences_changed_test {

int gTold = 0;
char gProxyHostSeen[256] = "";

void Told() {
  ++gTold;
  std::snprintf(gProxyHostSeen, sizeof gProxyHostSeen, "%s", gPreferences.proxyHost);
}

class PreferencesChanged : public PreferencesTest {
 protected:
  void SetUp() override {
    PreferencesTest::SetUp();
    gTold = 0;
    gProxyHostSeen[0] = 0;
    gPreferencesChanged = Told;
  }
  void TearDown() override {
    gPreferencesChanged = nullptr;
    PreferencesTest::TearDown();
  }
};

TEST_F(PreferencesChanged, ReadingAtStartAndWritingTellTheLayersAbove) {
  std::snprintf(gPreferences.proxyHost, sizeof gPreferences.proxyHost, "proxy.example");
  ASSERT_TRUE(SavePreferences());
  EXPECT_EQ(gTold, 1);
  EXPECT_STREQ(gProxyHostSeen, "proxy.example");
  // The start-up reads the file back: told with the values read.
  gPreferences.proxyHost[0] = 0;
  InitPreferences(false);
  EXPECT_EQ(gTold, 2);
  EXPECT_STREQ(gProxyHostSeen, "proxy.example");
}

TEST_F(PreferencesChanged, AFailedWriteTellsNobody) {
  std::filesystem::create_directories(PreferencesPath() + "/inside");
  EXPECT_FALSE(SavePreferences());
  EXPECT_EQ(gTold, 0);
}

}  // namespace preferences_changed_test
