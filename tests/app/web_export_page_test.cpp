// The web-score page of a score: the template chosen among the user's own,
// the installed and the updated copies, the script and the data file
// encoded into it, and the failures that leave no page behind.
#include <gtest/gtest.h>

#include <utime.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/language.h"
#include "app/webexport/web_export.h"
#include "tests/app/folders_test_support.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/resources.h"

namespace web_export_page_test {

namespace fs = std::filesystem;

std::string DecodeBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    const size_t v = kAlphabet.find(c);
    if (v == std::string::npos) continue;
    group = group << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return out;
}

class WebScorePage : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = home_.Install() + "/Data/";
    fs::create_directories(data_ + "OCRData");
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next) before_.insert(f->refNum);
    ASSERT_TRUE(SetUpApplicationFolders());
    // The version in the resources names the updates folder.
    gApplicationFolders.rsrc = 0;
    ASSERT_TRUE(OpenApplicationResources());
    updates_ = home_.Maker() + "Updates/KRVP1.0.0/";
    fs::create_directories(updates_);
    page_ = home_.Home() + "/score.tlvweb.html";
    // Nothing but the header: the page is what is tested here.
    options_ = TlvWebOptions{};
    std::snprintf(document_.file.fileName, sizeof document_.file.fileName, "%s", "/music/Lied <1>.xml");
  }
  void TearDown() override {
    ForgetTlvWebScriptSize();
    std::set<int16_t> opened;
    for (OpenResourceFile* f = gOpenResourceFiles; f; f = f->next)
      if (!before_.count(f->refNum)) opened.insert(f->refNum);
    for (int16_t refNum : opened) CloseResFile(refNum);
  }
  bool Write() { return WriteTlvWebPage(&options_, &document_, TlvWebProviders{}, page_.c_str(), nullptr); }
  static void SetTime(const std::string& path, time_t when) {
    utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }
  ScratchHome home_;
  std::string data_, updates_, page_;
  TlvWebOptions options_;
  MusicDocument document_{};
  std::set<int16_t> before_;
};

TEST_F(WebScorePage, MacrosAreReplaced) {
  ScratchHome::WriteFile(data_ + kTlvWebTemplateName, "S=$SCRIPT$|U=$SCRIPTURL$|T=$TITRE$|t=$TITLE$|F=$FILENAME$|I=$ID$|D=$DATA$|$ID$");
  const std::string script(100, 'x');
  ScratchHome::WriteFile(data_ + kTlvWebScriptName, script);
  std::snprintf(document_.titles[0].text, sizeof document_.titles[0].text, "%s", "Im & Mai");
  ASSERT_TRUE(Write()) << options_.errorText;
  const std::string page = ScratchHome::ReadFile(page_);
  const size_t s = page.find("S="), u = page.find("|U="), t = page.find("|T="), t2 = page.find("|t="),
               f = page.find("|F="), i = page.find("|I="), d = page.find("|D=");
  ASSERT_TRUE(s == 0 && u != std::string::npos && d != std::string::npos) << page.substr(0, 300);
  const std::string encodedScript = page.substr(2, u - 2);
  EXPECT_EQ(encodedScript.substr(76, 2), "\r\n");  // lines of 76 characters
  EXPECT_EQ(DecodeBase64(encodedScript), script);
  EXPECT_EQ(page.substr(u, t - u), "|U=");  // no script from a server
  EXPECT_EQ(page.substr(t, t2 - t), "|T=Im &amp; Mai");
  EXPECT_EQ(page.substr(t2, f - t2), "|t=Im &amp; Mai");
  EXPECT_EQ(page.substr(f, i - f), "|F=Lied &lt;1&gt;.xml");
  const std::string id = page.substr(i + 3, d - i - 3);
  EXPECT_EQ(id.size(), 8u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  const size_t end = page.rfind('|');
  EXPECT_EQ(page.substr(end + 1), id);
  const std::string data = DecodeBase64(page.substr(d + 3, end - d - 3));
  EXPECT_EQ(data.substr(0, 8), std::string("Tlvweb\0\0", 8));
  EXPECT_EQ(page.substr(d + 3, end - d - 3).find('\n'), std::string::npos);
  // The data file was a temporary one.
  EXPECT_FALSE(fs::exists(home_.Settings() + "Temporary/" + kTlvWebTemporaryData));
  for (const auto& entry : fs::recursive_directory_iterator(home_.Home()))
    EXPECT_NE(entry.path().filename().string(), kTlvWebTemporaryData);
  EXPECT_STREQ(options_.pagePath, page_.c_str());
}

TEST_F(WebScorePage, TitleAndTemplateCases) {
  struct Case {
    const char* title;
    const char* page;
    const char* expected;
  };
  static const Case kCases[] = {
      {"", "<$TITLE$>", "<Lied &lt;1&gt;.xml>"},  // an empty title gives the name
      {"Ich grolle nicht", "<$TITRE$>", "<Ich grolle nicht>"},
      {"x", "no data here", "no data here"},  // a page without data still comes
  };
  ScratchHome::WriteFile(data_ + kTlvWebScriptName, "js");
  for (const Case& c : kCases) {
    ScratchHome::WriteFile(data_ + kTlvWebTemplateName, c.page);
    std::snprintf(document_.titles[0].text, sizeof document_.titles[0].text, "%s", c.title);
    EXPECT_TRUE(Write()) << c.page;
    EXPECT_EQ(ScratchHome::ReadFile(page_), c.expected);
  }
}

TEST_F(WebScorePage, TemplateCopyIsChosen) {
  struct Case {
    bool user;
    time_t updateTime;  // 0: no updated copy
    const char* used;
    bool updateKept;
  };
  static const Case kCases[] = {
      {false, 0, "installed", false},
      {false, 2000000000, "updated", true},
      {false, 1000000000, "installed", false},  // older: deleted
      {true, 2000000000, "user", true},         // the user's own wins
  };
  ScratchHome::WriteFile(data_ + kTlvWebScriptName, "js");
  for (const Case& c : kCases) {
    ScratchHome::WriteFile(data_ + kTlvWebTemplateName, "installed");
    SetTime(data_ + kTlvWebTemplateName, 1500000000);
    fs::remove(updates_ + kTlvWebTemplateName);
    fs::remove(home_.Settings() + kTlvWebTemplateName);
    if (c.updateTime) {
      ScratchHome::WriteFile(updates_ + kTlvWebTemplateName, "updated");
      SetTime(updates_ + kTlvWebTemplateName, c.updateTime);
    }
    if (c.user) ScratchHome::WriteFile(home_.Settings() + kTlvWebTemplateName, "user");
    const size_t depth = FolderStackDepth();
    ASSERT_TRUE(Write()) << options_.errorText;
    EXPECT_EQ(ScratchHome::ReadFile(page_), c.used) << c.used;
    EXPECT_EQ(fs::exists(updates_ + kTlvWebTemplateName), c.updateKept) << c.used;
    EXPECT_EQ(FolderStackDepth(), depth);
  }
}

TEST_F(WebScorePage, FailuresLeaveNoPage) {
  struct Case {
    bool templateFile;
    bool script;
    bool writableDestination;
    const char* error;
  };
  static const Case kCases[] = {
      {false, true, true, "File 'tlvweb_template.html' not found"},
      {true, false, true, kTlvWebNoScript},
      {true, true, false, "could not be written"},
  };
  for (const Case& c : kCases) {
    fs::remove(data_ + kTlvWebTemplateName);
    fs::remove(data_ + kTlvWebScriptName);
    if (c.templateFile) ScratchHome::WriteFile(data_ + kTlvWebTemplateName, "$DATA$");
    if (c.script) ScratchHome::WriteFile(data_ + kTlvWebScriptName, "js");
    page_ = home_.Home() + (c.writableDestination ? "/out.html" : "/missing/out.html");
    ReportRecorder::Alerts().clear();
    EXPECT_FALSE(Write()) << c.error;
    EXPECT_NE(std::string(options_.errorText).find(c.error), std::string::npos) << options_.errorText;
    EXPECT_FALSE(fs::exists(page_)) << c.error;
    EXPECT_EQ(ReportRecorder::Alerts().size(), 1u) << c.error;
  }
  for (const auto& entry : fs::recursive_directory_iterator(home_.Home()))
    EXPECT_EQ(entry.path().filename().string().find("tlvweb"), std::string::npos) << entry.path();
}

// The data file cannot be made (its name taken by a folder): the driver
// writes no page and leaves the reason for the job's message.
TEST_F(WebScorePage, FailedDataFileLeavesNoPage) {
  ScratchHome::WriteFile(data_ + kTlvWebTemplateName, "$DATA$");
  ScratchHome::WriteFile(data_ + kTlvWebScriptName, "js");
  const std::string blocker = home_.Settings() + "Temporary/" + kTlvWebTemporaryData;
  struct Case {
    const char* name;
    bool viaDriver;
  };
  static const Case kCases[] = {{"page writer", false}, {"driver", true}};
  for (const Case& c : kCases) {
    fs::create_directories(blocker);
    fs::create_directories(blocker + "/keep");
    options_ = TlvWebOptions{};
    const bool ok = c.viaDriver ? ExportTlvWebFromMusicXML(&options_, nullptr, 1, 0, home_.Home().c_str(),
                                                           "Lied.xml", nullptr, TlvWebProviders{}, page_.c_str())
                                : Write();
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(std::string(options_.errorText).find("could not be created"), std::string::npos)
        << c.name << ": " << options_.errorText;
    EXPECT_FALSE(fs::exists(page_)) << c.name;
    EXPECT_STREQ(options_.pagePath, "") << c.name;
    fs::remove_all(blocker);
  }
}

}  // namespace web_export_page_test
