// The application's user interface: a fatal error ends the program non-zero,
// a message goes to the job's console, and a question of the engine's text
// goes to the yes/no alert only once the user interface runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/interface_back_end.h"
#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/ui/alerts.h"

namespace interface_back_end_test {

TEST(ApplicationInterface, AFatalErrorEndsTheProgramWithMinusOne) {
  EXPECT_EXIT(
      {
        InstallUserInterface();
        EndAfterLetalError();
      },
      testing::ExitedWithCode(255), "");
}

TEST(ApplicationInterface, AMessageIsALineOnTheJobsConsole) {
  TestInterface restored;  // the installed back-end is taken back after the test
  InstallUserInterface();
  testing::internal::CaptureStderr();
  ShowMessage("Look at the help page");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Look at the help page\n");
}

std::vector<std::string> gAlerts;

TEST(ApplicationInterface, AQuestionOfTextIsTheYesNoAlertOfAnInteractiveRun) {
  struct Case {
    const char* name;
    uint8_t interactive;
    bool serverMode;
    int16_t button;
    bool answer;
    size_t alerts;
  };
  const Case cases[] = {
      {"yes", 1, false, 1, true, 1},
      {"no", 1, false, 2, false, 1},
      {"a job", 0, false, 1, false, 0},
      {"the server", 1, true, 1, false, 0},
  };
  InterfaceStrings strings({{kYesNoAlertList, 1, "Yes"}, {kYesNoAlertList, 2, "No"}});
  TestInterface restored;
  InstallUserInterface();
  const uint8_t interactive = InteractiveFlag;
  const uint8_t job = CommandLineJobFlag;
  CommandLineJobFlag = 0;
  for (const Case& c : cases) {
    gAlerts.clear();
    static int16_t button;
    button = c.button;
    SetStandardAlertScript([](int16_t, const char* message, int16_t) -> int16_t {
      gAlerts.emplace_back(message);
      return button;
    });
    InteractiveFlag = c.interactive;
    gLogSettings.serverMode = c.serverMode;
    EXPECT_EQ(AskYesNoText("Skip the frame ?"), c.answer) << c.name;
    ASSERT_EQ(gAlerts.size(), c.alerts) << c.name;
    if (c.alerts) {
      EXPECT_EQ(gAlerts[0], "Skip the frame ?") << c.name;
    }
  }
  SetStandardAlertScript(nullptr);
  InteractiveFlag = interactive;
  CommandLineJobFlag = job;
}

}  // namespace interface_back_end_test
