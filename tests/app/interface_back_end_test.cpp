// The application's user interface: a fatal error ends the program non-zero,
// and a message goes to the job's console.
#include <gtest/gtest.h>

#include "app/shell/interface_back_end.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/user_interface.h"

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

}  // namespace interface_back_end_test
