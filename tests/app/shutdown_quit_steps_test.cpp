// The quit steps: their order, a cancelled close that keeps the program
// running with nothing saved after it, and the quit event that ends the
// process with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/application_startup.h"
#include "app/shell/preference_hooks.h"
#include "app/shell/shutdown.h"
#include "toolbox/core/events.h"
#include "toolbox/core/window_layer.h"

namespace {

// A window list of numbered document windows, front-most first, and a log
// of every step the quit takes.
struct Session {
  static Session& Current() {
    static Session session;
    return session;
  }
  std::vector<intptr_t> open;
  intptr_t cancelAt = 0;  // the window whose close the user cancels
  bool clearGlyphCache = false;
  bool announceSave = false;  // tells a parent process that the save ran
  std::vector<std::string> log;

  static WindowPtr AsWindow(intptr_t n) { return reinterpret_cast<WindowPtr>(n); }
  static intptr_t Number(WindowPtr window) { return reinterpret_cast<intptr_t>(window); }
  static void Log(const std::string& step) { Current().log.push_back(step); }

  static void SaveAutoLoadList() {
    Log("auto-load list of " + std::to_string(Current().open.size()));
  }
  static void SaveRecentFiles() { Log("recent files"); }
  static bool SavePreferences() {
    Log("preferences");
    if (Current().announceSave) std::fputs("preferences saved\n", stderr);
    return true;
  }
  static bool ClearGlyphCache() { return Current().clearGlyphCache; }
  static void ExportGlyphBaseBitmaps() { Log("glyph cache"); }
  static void ClearHotTrackItem() { Log("hot track"); }
  static WindowPtr First() {
    return Current().open.empty() ? nullptr : AsWindow(Current().open.front());
  }
  static WindowPtr Next(WindowPtr window) {
    auto& open = Current().open;
    auto at = std::find(open.begin(), open.end(), Number(window));
    if (at == open.end() || at + 1 == open.end()) return nullptr;
    return AsWindow(*(at + 1));
  }
  static bool Close(WindowPtr window) {
    const intptr_t n = Number(window);
    Log("close " + std::to_string(n));
    if (n == Current().cancelAt) return false;
    auto& open = Current().open;
    open.erase(std::find(open.begin(), open.end(), n));
    return true;
  }
  static void Mixer() { Log("mixer"); }
  static void Karaoke() { Log("karaoke"); }
  static void Keyboard() { Log("keyboard"); }
  static void Palette() { Log("palette"); }
};

class QuitSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    savedServices_ = gShutdownServices;
    savedPreferences_ = gShellPreferenceHooks;
    Session::Current() = Session();
    gShutdownServices = {Session::SaveAutoLoadList, Session::SaveRecentFiles,
                         Session::ExportGlyphBaseBitmaps, Session::ClearHotTrackItem,
                         Session::First, Session::Next, Session::Close, Session::Mixer,
                         Session::Karaoke, Session::Keyboard, Session::Palette};
    gShellPreferenceHooks.SavePreferences = Session::SavePreferences;
    gShellPreferenceHooks.ExportGlyphCacheAtQuit = Session::ClearGlyphCache;
  }
  void TearDown() override {
    gShutdownServices = savedServices_;
    gShellPreferenceHooks = savedPreferences_;
  }
  static void OpenDocuments(int count) {
    for (int n = 1; n <= count; ++n) Session::Current().open.push_back(n);
  }
  static const std::vector<std::string>& Log() { return Session::Current().log; }

 private:
  ShutdownServices savedServices_;
  ShellPreferenceHooks savedPreferences_;
};

TEST_F(QuitSteps, RunInOrderAndCloseEveryDocument) {
  struct Case {
    bool clearGlyphCache;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {false,
       {"auto-load list of 3", "hot track", "close 1", "close 2", "close 3", "recent files",
        "preferences", "mixer", "karaoke", "keyboard", "palette"}},
      {true,
       {"auto-load list of 3", "hot track", "close 1", "close 2", "close 3", "glyph cache",
        "recent files", "preferences", "mixer", "karaoke", "keyboard", "palette"}},
  };
  for (const Case& c : cases) {
    Session::Current() = Session();
    Session::Current().clearGlyphCache = c.clearGlyphCache;
    OpenDocuments(3);
    EXPECT_TRUE(PrepareToQuit());
    EXPECT_EQ(Log(), c.steps) << "glyph cache cleared: " << c.clearGlyphCache;
    EXPECT_TRUE(Session::Current().open.empty());
  }
}

TEST_F(QuitSteps, CancelledCloseKeepsTheRestOpenAndSavesNothingAfterIt) {
  OpenDocuments(3);
  Session::Current().cancelAt = 2;
  EXPECT_FALSE(PrepareToQuit());
  const std::vector<std::string> steps = {"auto-load list of 3", "hot track", "close 1",
                                          "close 2"};
  EXPECT_EQ(Log(), steps);
  EXPECT_EQ(Session::Current().open, (std::vector<intptr_t>{2, 3}));

  // The quit event takes the same steps and leaves the program running.
  Session::Current().log.clear();
  EXPECT_EQ(HandleQuitEvent(nullptr, nullptr, 0), kQuitCancelled);
  EXPECT_EQ(Log(), (std::vector<std::string>{"auto-load list of 2", "hot track", "close 2"}));
}

TEST_F(QuitSteps, CloseAllDocumentsWithoutWindowsAgrees) {
  EXPECT_TRUE(CloseAllDocuments());
  EXPECT_EQ(Log(), std::vector<std::string>{"hot track"});
}

TEST_F(QuitSteps, QuitEventSavesThenEndsTheProcessWithZero) {
  OpenDocuments(2);
  Session::Current().announceSave = true;
  EXPECT_EXIT(HandleQuitEvent(nullptr, nullptr, 0), ::testing::ExitedWithCode(0),
              "preferences saved");
}

TEST_F(QuitSteps, SystemCloseRequestGoesThroughTheQuitSteps) {
  const WindowLayerHooks savedLayer = gWindowLayerHooks;
  const DocumentHandler savedOpen = gOpenDocumentsHandler;
  const DocumentHandler savedPrint = gPrintDocumentsHandler;
  InstallApplicationHandlers(true);
  OpenDocuments(1);
  Session::Current().cancelAt = 1;
  EXPECT_FALSE(gWindowLayerHooks.PrepareToQuit());
  EXPECT_EQ(Log(), (std::vector<std::string>{"auto-load list of 1", "hot track", "close 1"}));
  gWindowLayerHooks = savedLayer;
  gOpenDocumentsHandler = savedOpen;
  gPrintDocumentsHandler = savedPrint;
}

}  // namespace
