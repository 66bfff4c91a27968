// The capture dump: written beside the PDF only while its switch is on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "micro_pdf.h"
#include "output_device_test_support.h"
#include "pdfcapture/device/capture_services.h"
#include "toolbox/core/debug_switches.h"

namespace output_device_dump_test {

// The capture folders are global, so they are saved before each test and put back afterwards,
// before the test's own folder is removed.
class OutputDeviceDump : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTestFolder("korvalin-dump");
    ASSERT_FALSE(folder_.empty());
    saved_ = gCaptureFolders;
  }
  void TearDown() override {
    gCaptureFolders = saved_;
    RemoveTestFolder(folder_);
  }
  std::string folder_;
  CaptureFolders saved_;
};

// A file that cannot be opened gives an empty string, so a missing dump and an empty one look the
// same to the test.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(OutputDeviceDump, DumpFollowsItsSwitch) {
  MicroPdf pdf;
  // The clip covers x 0 to 40 and the letter starts at x 100, which is what the expected "Out
  // clip" line answers to.
  pdf.pages = {"0 0 40 300 re W n BT /F1 12 Tf 100 100 Td (A) Tj ET 0 0 0 rg 10 10 5 5 re f"};
  std::string path = folder_ + "dumped.pdf";
  ASSERT_TRUE(WriteMicroPdf(path, pdf));
  // Off has to come first: both rounds use the same path, and a dump left by the on round would
  // still be there.
  for (bool on : {false, true}) {
    ClearDebugSwitches();
    SetDebugSwitch(kDebugCaptureDump, on);
    {
      CaptureRun run;
      ASSERT_NE(CapturePdf(path, 1, 1, &run), nullptr);
    }
    std::string dump = ReadAll(path + ".txt");
    if (!on) {
      EXPECT_TRUE(dump.empty());
      continue;
    }
    for (const char* line : {"*** Init\n", "Pages:          1\n", "startPage #1\n", "     Page size 200 300\n",
                             "     Rotation 0\n", "updateFont(Helvetica,12)\n", "Out clip\n", "endPage\n",
                             "*** Close\n"})
      EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // The closing line has 10 characters with its line end, so its last occurrence must start 10
    // before the end: nothing may follow it.
    EXPECT_EQ(dump.rfind("*** Close\n"), dump.size() - 10);
  }
}

}  // namespace output_device_dump_test
