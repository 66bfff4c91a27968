// The engine's page views follow the preferences' page presentation: one
// page below the other, or side by side in facing pairs; the record is set
// when the preferences are read at start and when they are written.
#include <gtest/gtest.h>

#include <string>

#include "app/preferences/page_presentation.h"
#include "engine/layout/page_view.h"
#include "tests/app/preferences_test_support.h"

namespace preferences_page_view_test {

class PreferencesPageView : public PreferencesTest {
 protected:
  void SetUp() override {
    PreferencesTest::SetUp();
    gPageViewWindow = HeadlessPageViewWindow();
  }
  void TearDown() override {
    gPageViewWindow = savedWindow_;
    PreferencesTest::TearDown();
  }
  PageViewWindow savedWindow_ = gPageViewWindow;
};

TEST_F(PreferencesPageView, TheUsersFileChoosesStackedOrFacingPages) {
  const struct {
    const char* what;
    const char* file;  // null: no file
    uint8_t stacking, facing;
  } cases[] = {
      {"no file", nullptr, 1, 0},
      {"horizontal presentation", "DebutConfig PresentationHorizontale 1 FinConfig", 0, 1},
      {"vertical presentation", "DebutConfig PresentationHorizontale 0 FinConfig", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file) WriteUserFile(c.file);
    gPageViewWindow = HeadlessPageViewWindow();
    gPageViewWindow.firstPageAlone = 1;
    gPageViewWindow.namesInPageView = 1;
    InitPreferences(false);
    EXPECT_EQ(gPageViewWindow.verticalStacking, c.stacking);
    EXPECT_EQ(gPageViewWindow.facingPages, c.facing);
    // The document's own switches are not the preferences'.
    EXPECT_EQ(gPageViewWindow.firstPageAlone, 1);
    EXPECT_EQ(gPageViewWindow.namesInPageView, 1);
  }
}

TEST_F(PreferencesPageView, AChangedPresentationReachesTheViewsWhenSaved) {
  InitPreferences(false);
  ASSERT_EQ(gPageViewWindow.verticalStacking, 1);
  gPreferences.horizontalLayout = 1;
  ASSERT_TRUE(SavePreferences());
  EXPECT_EQ(gPageViewWindow.verticalStacking, 0);
  EXPECT_EQ(gPageViewWindow.facingPages, 1);
  // The next start reads it back.
  gPageViewWindow = HeadlessPageViewWindow();
  InitPreferences(false);
  EXPECT_EQ(gPageViewWindow.facingPages, 1);
}

}  // namespace preferences_page_view_test
