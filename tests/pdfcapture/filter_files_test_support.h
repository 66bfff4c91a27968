// Shared by the filter file tests: writes a filter text to a temporary file
// and loads it, recording the alerts instead of showing them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdfcapture/identification/filter_files.h"
#include "platform/platform.h"
#include "tests/support/alert_capture.h"

namespace filter_test {

inline std::string FixturePath(const char* name) {
  return std::string(KORVALIN_FIXTURES) + "/filters/" + name;
}

class FilterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousAlerts_ = SetPlatformAlert(&AlertCapture::kOps);
    AlertCapture::Texts().clear();
  }
  void TearDown() override {
    for (OCRFilter* filter : loaded_) FreeOCRFilter(filter);
    for (const std::string& path : paths_) unlink(path.c_str());
    SetPlatformAlert(previousAlerts_);
  }

  // Loads the text as a filter file; the record is freed after the test.
  OCRFilter* LoadText(const std::string& text) {
    char pattern[] = "/tmp/korvalin-filter-XXXXXX";
    int fd = mkstemp(pattern);
    EXPECT_GE(fd, 0);
    if (fd < 0) return nullptr;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    paths_.push_back(pattern);
    return Keep(LoadOCRFilter(pattern));
  }
  OCRFilter* LoadFixture(const char* name) { return Keep(LoadOCRFilter(FixturePath(name).c_str())); }

  static std::vector<std::string>& Alerts() { return AlertCapture::Texts(); }

 private:
  OCRFilter* Keep(OCRFilter* filter) {
    if (filter) loaded_.push_back(filter);
    return filter;
  }
  const PlatformAlertOps* previousAlerts_ = nullptr;
  std::vector<OCRFilter*> loaded_;
  std::vector<std::string> paths_;
};

}  // namespace filter_test
