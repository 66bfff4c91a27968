// The system's name and version in the support messages: the layer stands
// in for Windows 10.
#include <gtest/gtest.h>

#include "app/shell/system_version.h"

namespace system_version_text_test {

TEST(SystemVersionText, NamesTheSystemAndItsVersion) {
  char text[kSystemVersionTextSize];
  EXPECT_STREQ(GetSystemVersionText(text), "Win10 V10.0");
}

}  // namespace system_version_text_test
