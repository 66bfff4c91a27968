// Applying a theme to the windows that exist: each takes the shadow and the
// transition values of its class, else those of every other class, else no
// shadow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/toolbox_ui/window_manager_support.h"
#include "toolbox/appearance/theme_values.h"

namespace theme_windows_test {

class ThemeWindows : public WindowManagerTest {
 protected:
  void SetUp() override {
    WindowManagerTest::SetUp();
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kv-theme-windows-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Moves the selection to a folder the fixture never creates before the files are deleted, so
    // the next test does not start with this theme selected.
    SelectThemeFolder((folder_ + "/none").c_str());
    std::filesystem::remove_all(folder_);
    WindowManagerTest::TearDown();
  }
  // Every call reuses the same folder, and mode "w" empties the old Setup.txt, so a second call
  // replaces the first theme. The file is closed before the folder is selected so that its text is
  // on disk by then.
  void UseTheme(const char* setup) {
    const std::string theme = folder_ + "/Shadows";
    std::filesystem::create_directory(theme);
    FILE* file = std::fopen((theme + "/Setup.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(setup, file);
    std::fclose(file);
    SelectThemeFolder(theme.c_str());
  }
  std::string folder_;
};

TEST_F(ThemeWindows, ShadowsAndTransitionsByClass) {
  ToolboxWindow* document = Make("Document", kDocumentProc);
  ToolboxWindow* dialog = Make("Dialog", kModalProc);
  ASSERT_NE(document, nullptr);
  ASSERT_NE(dialog, nullptr);
  // With equal kinds, one class line would cover both windows and the fallback to OTHERWINDOW
  // would go untested.
  ASSERT_NE(document->windowKind, dialog->windowKind);
  const std::string own = "WINDOWSHADOW " + std::string(document->windowKind == 106 ? "DOCUMENTWINDOW" : "MODALWINDOW") +
                          " 1 2 3 4 5 FF0000\nWINDOWSHADOW OTHERWINDOW 9 9 9 9 9 00FF00\n"
                          "WINDOWEFFECT OTHERWINDOW FADE 10 FADE 20 0 7\n";
  UseTheme(own.c_str());
  ApplyThemeToWindows();
  WindowShadow shadow;
  // The window's shadow is copied out as bytes into a WindowShadow to read its fields.
  std::memcpy(&shadow, document->shadow, sizeof shadow);
  EXPECT_EQ(shadow.values[0], document->windowKind == 106 ? 1 : 9);
  std::memcpy(&shadow, dialog->shadow, sizeof shadow);
  EXPECT_EQ(shadow.values[0], 9);
  // The theme's green byte FF is expected in the high half of a 16-bit component, giving 0xFF00
  // and not 0xFFFF.
  EXPECT_EQ(shadow.color.green, 0xFF00);
  // 7 is the last number on the WINDOWEFFECT line, which reaches the dialog through OTHERWINDOW.
  EXPECT_EQ(dialog->transitionValue, 7);
  // A theme without shadows takes them away.
  UseTheme("CHILDMENUDELAY 1\n");
  ApplyThemeToWindows();
  const uint8_t zeros[16] = {0};
  // No shadow means that these 16 bytes are all zero, so values from the earlier theme must not
  // linger.
  EXPECT_EQ(std::memcmp(document->shadow, zeros, 16), 0);
  EXPECT_EQ(std::memcmp(dialog->shadow, zeros, 16), 0);
}

}  // namespace theme_windows_test
