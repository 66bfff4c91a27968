// "Internet.cfg": the server addresses beside the support e-mail's keys.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/application_folders.h"
#include "net/internet_settings.h"
#include "tests/app/folders_test_support.h"

namespace internet_settings_test {

// saved_ takes the global settings while the fixture is built, before SetUp runs, so TearDown can
// restore them whatever the test or the loading did.
class InternetSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetUpApplicationFolders()); }
  void TearDown() override { gInternetSettings = saved_; }
  std::string Path() const { return home_.Settings() + kInternetSettingsName; }

  ScratchHome home_;
  InternetSettings saved_ = gInternetSettings;
};

// Goes round twice: a handwritten file is loaded and saved, then the saved file is loaded again.
// The Unknown key must not stop the keys after it from being read.
TEST_F(InternetSettingsFile, ServersAreReadBesideTheOtherKeysAndWrittenBack) {
  ScratchHome::WriteFile(Path(),
                         "DebutInternet\n EMail \"ann@example.org\"\n CopyToSelf 1\n Unknown \"x\"\n"
                         " SharingServer \"https://share.example:8443/k\"\n UpdateServer \"https://up.example\"\n"
                         "FinInternet\n");
  // Cleared so that the values checked below can come only from the file.
  gInternetSettings = {};
  ASSERT_TRUE(LoadInternetSettings());
  EXPECT_STREQ(gInternetSettings.email, "ann@example.org");
  EXPECT_EQ(gInternetSettings.copyToSelf, 1);
  EXPECT_STREQ(gInternetSettings.sharingServer, "https://share.example:8443/k");
  EXPECT_STREQ(gInternetSettings.updateServer, "https://up.example");
  EXPECT_STREQ(gInternetSettings.supportServer, "");  // not configured
  ASSERT_TRUE(SaveInternetSettings());
  // Keeps the first reading for comparison, because the global is wiped before the second load.
  const InternetSettings read = gInternetSettings;
  gInternetSettings = {};
  ASSERT_TRUE(LoadInternetSettings());
  EXPECT_EQ(std::string(gInternetSettings.sharingServer), read.sharingServer);
  EXPECT_EQ(std::string(gInternetSettings.email), read.email);
  const std::string file = ScratchHome::ReadFile(Path());
  EXPECT_NE(file.find("SharingServer \"https://share.example:8443/k\""), std::string::npos) << file;
  EXPECT_LT(file.find("DebutInternet"), file.find("FinInternet")) << file;
}

// Nothing has written the file in this test's home. Loading must then return false without first
// clearing the record, so an address set beforehand survives.
TEST_F(InternetSettingsFile, AMissingFileLeavesTheSettingsAsTheyAre) {
  gInternetSettings = {};
  std::snprintf(gInternetSettings.sharingServer, kServerAddressSize, "https://kept.example");
  EXPECT_FALSE(LoadInternetSettings());
  EXPECT_STREQ(gInternetSettings.sharingServer, "https://kept.example");
}

}  // namespace internet_settings_test
