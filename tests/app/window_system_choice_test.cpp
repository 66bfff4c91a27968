// The window system the program starts with, chosen once: a job and the
// server mode never open a window whatever the environment says; the
// interactive program takes KORVALIN_DISPLAY, else SDL only with a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/program_main.h"
#include "platform/window_system_table.h"

namespace window_system_choice_test {

// Sets or clears environment entries for one test; the old values come back.
class Environment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
      else unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};

TEST(WindowSystemChoice, TheRunKindDecidesWhetherAWindowMayOpen) {
  struct Case {
    std::vector<std::string> arguments;
    bool windowless;
  };
  const Case cases[] = {
      {{"korvalin"}, false},
      {{"korvalin", "score.pdf"}, false},
      {{"korvalin", "-c", "-format", "XML", "a.pdf"}, true},
      {{"korvalin", "-C", "a.pdf"}, true},
      {{"korvalin", "-brandel", "7"}, true},
      {{"korvalin", "-cx"}, false},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const std::string& a : c.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(RunsWithoutWindows(int(c.arguments.size()), argv.data()), c.windowless) << c.arguments.back();
  }
}

TEST(WindowSystemChoice, TheEnvironmentChoosesOnlyForAnInteractiveRun) {
  struct Case {
    const char* korvalinDisplay;  // null: unset
    const char* xDisplay;
    bool windowless;
    const char* chosen;
  };
  const Case cases[] = {
      {"sdl", ":99", true, "headless"},        // a job under an X display
      {"headless", ":99", false, "headless"},  // asked for
      {"wayland", nullptr, false, "headless"},  // unknown: said, and headless
      {nullptr, nullptr, false, "headless"},    // no display at all
      {"", nullptr, false, "headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.korvalinDisplay ? c.korvalinDisplay : "(unset)");
    Environment environment;
    environment.Set("KORVALIN_DISPLAY", c.korvalinDisplay);
    environment.Set("DISPLAY", c.xDisplay);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    EXPECT_STREQ(ChooseWindowSystem(c.windowless), c.chosen);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(PlatformWindowSystem()->HasDisplay());
    if (c.korvalinDisplay && std::strcmp(c.korvalinDisplay, "wayland") == 0) {
      EXPECT_NE(said.find("KORVALIN_DISPLAY"), std::string::npos) << said;
    }
  }
}

TEST(WindowSystemChoice, AnInteractiveRunAskingForSdlGetsIt) {
  Environment environment;
  environment.Set("KORVALIN_DISPLAY", "sdl");
  environment.Set("SDL_VIDEODRIVER", "dummy");
  const char* chosen = ChooseWindowSystem(false);
  if (std::strcmp(chosen, "sdl") != 0) GTEST_SKIP() << "SDL's dummy video driver cannot start";
  EXPECT_TRUE(PlatformWindowSystem()->HasDisplay());
  StopSdlWindowSystem();
  // The same environment in a job keeps the headless one.
  EXPECT_STREQ(ChooseWindowSystem(true), "headless");
  EXPECT_FALSE(PlatformWindowSystem()->HasDisplay());
}

}  // namespace window_system_choice_test
