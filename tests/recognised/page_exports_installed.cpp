// Every test of this folder runs with the page exports installed, as the
// application installs them at start.
#include <gtest/gtest.h>

#include "recognised/page_exports.h"

namespace page_exports_installed {

class PageExportsInstalled : public ::testing::Environment {
 public:
  void SetUp() override { InstallPageExports(); }
};

[[maybe_unused]] ::testing::Environment* const kInstalled =
    ::testing::AddGlobalTestEnvironment(new PageExportsInstalled);

}  // namespace page_exports_installed
