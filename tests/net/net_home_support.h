// Test support: a home with the application's trees, an installed Data
// folder and the shipped resources (the version names the Updates folder),
// the local HTTPS server trusted, and every alert and error report
// recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/shell/application_folders.h"
#include "app/shell/language.h"
#include "engine/model/engine_messages.h"
#include "net/internet_settings.h"
#include "net/sockets.h"
#include "tests/app/folders_test_support.h"
#include "tests/net/local_servers.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/resources.h"

class NetHome : public ::testing::Test {
 protected:
  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }
  void SetUp() override {
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next) before_.insert(f->refNum);
    data_ = home_.Install() + "/Data/";
    std::filesystem::create_directories(data_ + "OCRData");
    ASSERT_TRUE(SetUpApplicationFolders());
    gApplicationFolders.rsrc = 0;
    ASSERT_TRUE(OpenApplicationResources());
    updates_ = home_.Maker() + "Updates/KRVP1.0.0/";
    Reports().clear();
    ui_.ops.ShowAlert = [](const char* text) { Reports().push_back(text); };
    ui_.ops.ShowErrorReport = [](const char* text) { Reports().push_back(text); };
    savedSilenced_ = gEngineMessagesSilenced;
    gEngineMessagesSilenced = 0;
    gInternetSettings = {"", 1, "", "", ""};
    SetProxySettings(kProxyNone, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    gEngineMessagesSilenced = savedSilenced_;
    gInternetSettings = savedSettings_;
    std::set<int16_t> opened;
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next)
      if (!before_.count(f->refNum)) opened.insert(f->refNum);
    for (int16_t refNum : opened) CloseResFile(refNum);
  }
  // The local server under base "https://127.0.0.1:PORT/FOLDER"; false
  // (the test then skips) without python3 or openssl.
  static bool LocalServer(const std::string& folder, std::string* base) {
    if (LocalServerPort("server") == 0) return false;
    setenv("KORVALIN_CA_FILE", (LocalCertificateFolder() + "/ca.pem").c_str(), 1);
    *base = "https://" + LocalHost("server") + "/" + folder;
    return true;
  }
  // The heads of the update and mail requests the local server received.
  static std::string RequestLog() { return ScratchHome::ReadFile(LocalCertificateFolder() + "/requests.log"); }

  ScratchHome home_;
  TestInterface ui_;
  std::string data_, updates_;
  std::set<int16_t> before_;
  uint8_t savedSilenced_ = 0;
  InternetSettings savedSettings_ = gInternetSettings;
};
