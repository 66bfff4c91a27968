// Alerts: in a job each variant prints its message once and answers 0; the
// resource's format is filled from typed arguments only; outside a job the
// standard alert answers (as scripted), nothing shows for the server, and a
// folder batch's alerts close by themselves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/interface_strings.h"
#include "tests/support/test_interface.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/ui/alerts.h"
#include "toolbox/ui/progress_dialogs.h"

namespace alerts_test {

std::vector<std::string> gMessages;

// The five strings of an alert list: OK/Cancel, then the format.
std::vector<InterfaceStrings::Entry> AlertList(int16_t list, const char* button2, const char* format) {
  return {{list, 1, "OK"}, {list, 2, button2}, {list, 3, ""}, {list, 4, format}, {list, 5, ""}};
}

std::vector<InterfaceStrings::Entry> Strings(const char* format4) {
  std::vector<InterfaceStrings::Entry> entries = {
      {kApplicationStrings, 11, "Stop the work?"},
      {kApplicationStrings, 20, "Open '%s' in '%s'?"},
      {kApplicationStrings, 21, "Caf\x8E %s"},  // Mac Roman e acute
      {kApplicationStrings, 55, "The help page can't be opened."},
      {kApplicationStrings, 61, "Recognise the changed page again?"},
      {kApplicationStrings, 73, "Print the file?"},
      {kApplicationStrings, 94, "Stop the operation?"},
  };
  for (int16_t list : {kQuestionAlertList, kYesNoAlertList, kErrorAlertList, kStopAlertList, kNoteAlertList}) {
    const auto more = AlertList(list, list == kErrorAlertList ? "" : "Cancel", format4);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  return entries;
}

class Alerts : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessages.clear();
    ui_.ops.ShowMessage = [](const char* text) { gMessages.push_back(text); };
    // The error report as the application installs it.
    ui_.ops.ShowErrorReport = [](const char* text) {
      ShowAlertFromStringList(nullptr, kStopAlert, kErrorAlertList, text, false);
    };
    CommandLineJobFlag = 1;
    gLogSettings.serverMode = false;
    savedLanguage_ = InterfaceLanguage;
    InterfaceLanguage = 1;
  }
  void TearDown() override {
    InterfaceLanguage = savedLanguage_;
    SetStandardAlertScript(nullptr);
    AutoCloseAlert = 0;
    FolderBatchFlag = 0;
    gAlertTimeout = 0;
    CommandLineJobFlag = 0;
  }
  TestInterface ui_;
  int16_t savedLanguage_ = 0;
};

struct Variant {
  const char* name;
  std::function<int()> call;
  const char* printed;
};

const std::vector<Variant>& Variants() {
  static const std::vector<Variant> variants = {
      {"AskAlert", [] { return AskAlert(nullptr, false, "ask %s %d", "x", 2); }, "ask x 2"},
      {"AskString73", [] { return AskString73(); }, "Print the file?"},
      {"AskString61", [] { return AskString61(); }, "Recognise the changed page again?"},
      {"ShowNoteAlert", [] { return ShowNoteAlert(nullptr, true, "note %c", 'n'); }, "note n"},
      {"ShowNoteAlertString", [] { return ShowNoteAlertString(73); }, "Print the file?"},
      {"ShowNoteAlertStringFront", [] { return ShowNoteAlertStringFront(55); }, "The help page can't be opened."},
      {"ShowMessageDialog", [] { return ShowMessageDialog(nullptr, false, "error %ld", 7L); }, "error 7"},
      {"ShowStringMessage55", [] { return ShowStringMessage55(); }, "The help page can't be opened."},
      {"AskYesNo", [] { return int(AskYesNo(nullptr, false, "sure?")); }, "sure?"},
      {"AskYesNoString", [] { return int(AskYesNoString(94)); }, "Stop the operation?"},
      {"AskYesNoFormat", [] { return int(AskYesNoFormat(20, "a.pdf", "/in")); }, "Open 'a.pdf' in '/in'?"},
      {"AskYesNoFormatConverted", [] { return int(AskYesNoFormatConverted(21, "au lait")); }, "Caf\x8E au lait"},
      {"ShowStopAlert", [] { return ShowStopAlert(nullptr, false, "%s stopped", "work"); }, "work stopped"},
      {"ReportErrorString", [] { ReportErrorString(20, "b.pdf", "/out"); return 0; }, "Open 'b.pdf' in '/out'?"},
      {"ShowAlertFromStringList", [] { return ShowAlertFromStringList(nullptr, kNoteAlert, 2007, "plain", false); },
       "plain"},
  };
  return variants;
}

TEST_F(Alerts, InAJobEveryVariantPrintsItsTextOnceAndAnswersZero) {
  InterfaceStrings strings(Strings(""));
  ASSERT_TRUE(strings.ok());
  for (const Variant& v : Variants()) {
    SCOPED_TRACE(v.name);
    gMessages.clear();
    EXPECT_EQ(v.call(), 0);
    EXPECT_EQ(gMessages, std::vector<std::string>{v.printed});
  }
}

TEST_F(Alerts, String4FormatsTheMessageAndNeverDrivesPrintf) {
  const std::pair<const char*, std::string> cases[] = {
      {"", "the text %d"},                          // empty: the text unchanged
      {"Problem: %s", "Problem: the text %d"},
      {"%s %n %x %s", "the text %d %n %x %s"},     // one argument, the rest as written
      {"%d%s", "%d%s"},                             // a number asked: the text is not used
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    InterfaceStrings strings(Strings(c.first));
    gMessages.clear();
    EXPECT_EQ(ShowAlertFromStringList(nullptr, kStopAlert, kErrorAlertList, "the text %d", false), 0);
    EXPECT_EQ(gMessages, std::vector<std::string>{c.second});
  }
}

TEST_F(Alerts, AQuestionBeforeALanguageAnswersZeroAndShowsNothing) {
  InterfaceLanguage = -1;
  for (bool job : {true, false}) {
    CommandLineJobFlag = job;
    EXPECT_EQ(AskAlert(nullptr, false, "%s", "a question of 24 letters"), 0);
  }
  EXPECT_TRUE(gMessages.empty());
}

TEST(AlertFormat, DirectivesAreFilledFromTypedArgumentsOnly) {
  struct Case {
    const char* format;
    std::vector<AlertArgument> arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"%d of %d", {3, 4}, "3 of 4"},
      {"%ld bytes", {-5L}, "-5 bytes"},
      {"%c%c", {'o', 'k'}, "ok"},
      {"%c", {65}, "A"},
      {"100%% %s", {"done"}, "100% done"},
      {"%s and %s", {"one"}, "one and %s"},
      {"%d", {"text"}, "%d"},
      {"%d %s", {"text", "more"}, "%d more"},
      {"%s", {3}, "%s"},
      {"%5d %x %n %p", {1}, "%5d %x %n %p"},
      {"ends with %", {}, "ends with %"},
      {"%s", {static_cast<const char*>(nullptr)}, ""},
      {"", {"unused"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAlertText(c.format, c.arguments.data(), c.arguments.size()), c.expected) << c.format;
  }
  const std::string long_text(5000, 'x');
  EXPECT_EQ(FormatAlert("<%s>", long_text).size(), 5002u) << "the message grows as needed";
}

TEST_F(Alerts, OutsideAJobTheStandardAlertAnswers) {
  InterfaceStrings strings(Strings(""));
  CommandLineJobFlag = 0;
  EXPECT_FALSE(AskYesNo(nullptr, false, "sure?")) << "Escape's answer: the second button";
  EXPECT_EQ(ShowMessageDialog(nullptr, false, "error"), 1) << "one button";
  static std::vector<std::string> seen;
  seen.clear();
  SetStandardAlertScript([](int16_t kind, const char* message, int16_t buttons) -> int16_t {
    seen.push_back(std::to_string(kind) + " " + message + " " + std::to_string(buttons));
    return 1;
  });
  EXPECT_TRUE(AskYesNo(nullptr, false, "sure?"));
  EXPECT_EQ(AskAlert(nullptr, false, "go on?"), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 sure? 2", "2 go on? 2"}));
}

TEST_F(Alerts, TheServerModeShowsNothing) {
  InterfaceStrings strings(Strings(""));
  CommandLineJobFlag = 0;
  gLogSettings.serverMode = true;
  SetStandardAlertScript([](int16_t, const char*, int16_t) -> int16_t { return 1; });
  EXPECT_FALSE(AskYesNo(nullptr, false, "sure?"));
  EXPECT_TRUE(gMessages.empty());
}

TEST_F(Alerts, ABatchsAlertsCloseByThemselvesButErrorsNever) {
  InterfaceStrings strings(Strings(""));
  CommandLineJobFlag = 0;
  static std::vector<uint32_t> timeouts;
  timeouts.clear();
  SetStandardAlertScript([](int16_t, const char*, int16_t) -> int16_t {
    timeouts.push_back(gAlertTimeout);
    return 1;
  });
  AutoCloseAlert = 1;
  FolderBatchFlag = 1;
  ShowNoteAlert(nullptr, false, "note");
  ShowMessageDialog(nullptr, false, "error");
  FolderBatchFlag = 0;
  ShowNoteAlert(nullptr, false, "note");
  EXPECT_EQ(timeouts, (std::vector<uint32_t>{600, 0, 0}));
  EXPECT_EQ(gAlertTimeout, 0u);
  EXPECT_EQ(AutoCloseAlert, 1) << "the preference comes back after an error message";
}

}  // namespace alerts_test
