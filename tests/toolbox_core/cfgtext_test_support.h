// Shared by the settings tests: runs a writer or reader over a memory handle
// or a temporary file, and records the layer's alerts.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/alert_capture.h"
#include "toolbox/core/settings.h"
#include "toolbox/core/quickdraw_types.h"

namespace cfgtest {

inline std::vector<std::string>& Alerts() { return AlertCapture::Texts(); }
inline const PlatformAlertOps& kRecordingAlerts = AlertCapture::kOps;

inline std::string HandleText(Handle h) {
  return h && *h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : std::string();
}

class CfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gCfgStream;
    previousAlerts_ = SetPlatformAlert(&kRecordingAlerts);
    Alerts().clear();
  }
  void TearDown() override {
    if (gCfgStream.handle) DisposeHandleGuarded(gCfgStream.handle);
    if (file_) std::fclose(file_);
    if (!path_.empty()) unlink(path_.c_str());
    gCfgStream = saved_;
    SetPlatformAlert(previousAlerts_);
  }

  // Selects a new empty handle as the destination.
  void WriteToMemory() { gCfgStream = {NewHandleGuarded(0), nullptr, 0, 0, 0}; }
  std::string Written() const { return HandleText(gCfgStream.handle); }

  // Selects a handle holding the text as the source.
  void ReadFromMemory(const std::string& text) {
    if (gCfgStream.handle) DisposeHandleGuarded(gCfgStream.handle);
    Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    gCfgStream = {h, nullptr, 0, 0, 0};
  }

  // Selects a temporary file holding the text as the source.
  void ReadFromFile(const std::string& text) {
    if (gCfgStream.handle) DisposeHandleGuarded(gCfgStream.handle);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // One file at a time: a test that reads many texts leaves none behind.
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
    char pattern[] = "/tmp/korvalin-cfg-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    path_ = pattern;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    file_ = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(file_, nullptr);
    gCfgStream = {nullptr, file_, 0, 0, 0};
  }

  std::vector<std::string> AllTokens() {
    std::vector<std::string> tokens;
    char token[kCfgTokenMax + 1];
    while (ReadCfgToken(token, sizeof token)) tokens.push_back(token);
    return tokens;
  }

  CfgStream saved_{};
  const PlatformAlertOps* previousAlerts_ = nullptr;
  FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace cfgtest
