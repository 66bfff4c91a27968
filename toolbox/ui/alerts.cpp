#include "toolbox/ui/alerts.h"

#include <string>

#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/ui/progress_dialogs.h"
#include "toolbox/ui/windows/window_reference.h"

uint8_t CommandLineJobFlag = 0;
uint32_t gAlertTimeout = 0;
uint8_t AutoCloseAlert = 0;

namespace {

constexpr uint32_t kBatchAlertTimeout = 600;  // ten seconds
constexpr size_t kStringCapacity = 256;

// String index of a list as GetIndString gives it, in UTF-8 when asked.
std::string ListString(int16_t list, int16_t index, bool convert) {
  // Room for the longer UTF-8 form: three bytes a character.
  char buffer[3 * kStringCapacity];
  buffer[0] = 0;
  GetIndString(buffer, list, index);
  if (convert) LocalToUtf8InPlace(buffer);
  return buffer;
}

std::string Converted(std::string text, void (*convert)(char*)) {
  text.resize(3 * text.size() + 1, '\0');
  convert(&text[0]);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

}  // namespace

int16_t ShowAlertFromStringList(WindowPtr parent, int16_t kind, int16_t list, const char* text, bool convert) {
  if (!text) text = "";
  std::string strings[6];
  for (int16_t i = 1; i <= 5; ++i) strings[i] = ListString(list, i, convert);
  const AlertArgument argument(text);
  const std::string message = FormatAlertText(strings[4].empty() ? "%s" : strings[4].c_str(), &argument, 1);

  if (CommandLineJobFlag) {
    ShowMessage(message.c_str());
    return 0;
  }
  if (gLogSettings.serverMode) return 0;

  if (AutoCloseAlert && FolderBatchFlag) gAlertTimeout = kBatchAlertTimeout;
  const int16_t button = RunStandardAlert(kind, parent, message.c_str(), strings[5].c_str(), strings[1].c_str(),
                                          strings[2].c_str(), strings[3].c_str(),
                                          convert ? kAlertUtf8Encoding : kAlertInterfaceEncoding);
  if (AutoCloseAlert) gAlertTimeout = 0;
  return button;
}

std::string ApplicationString(int16_t n) { return ListString(kApplicationStrings, n, false); }

void ReportErrorText(const std::string& text) { ReportErrorAlert("%s", text.c_str()); }

int16_t AskAlertText(WindowPtr parent, bool convert, const std::string& text) {
  // Before a language file is open there are no buttons to show.
  if (InterfaceLanguage < 0) return 0;
  return ShowAlertFromStringList(parent, kCautionAlert, kQuestionAlertList, text.c_str(), convert);
}

int16_t AskString73() { return AskAlertText(nullptr, true, ListString(kApplicationStrings, 73, true)); }

int16_t AskString61() { return AskAlertText(AlertDocumentWindow(), true, ListString(kApplicationStrings, 61, true)); }

int16_t ShowNoteAlertText(WindowPtr parent, bool convert, const std::string& text) {
  return ShowAlertFromStringList(parent, kNoteAlert, kNoteAlertList, text.c_str(), convert);
}

int16_t ShowNoteAlertString(int16_t n) { return ShowNoteAlert(nullptr, false, ApplicationString(n).c_str()); }

int16_t ShowNoteAlertStringFront(int16_t n) {
  return ShowNoteAlert(AlertFrontWindow(), false, ApplicationString(n).c_str());
}

int16_t ShowMessageDialogText(WindowPtr parent, bool convert, const std::string& text) {
  // Error messages never close by themselves.
  const uint8_t autoClose = AutoCloseAlert;
  AutoCloseAlert = 0;
  int16_t button = 0;
  if (InterfaceLanguage < 0 && !CommandLineJobFlag && !gLogSettings.serverMode) {
    // The program's own message dialog stands in for the list's buttons.
    button = RunStandardAlert(kStopAlert, parent, text.c_str(), "", "OK", "", "",
                              convert ? kAlertUtf8Encoding : kAlertInterfaceEncoding);
  } else {
    button = ShowAlertFromStringList(parent, kStopAlert, kErrorAlertList, text.c_str(), convert);
  }
  AutoCloseAlert = autoClose;
  return button;
}

int16_t ShowStringMessage55() {
  return ShowMessageDialog(nullptr, true, ListString(kApplicationStrings, 55, true).c_str());
}

int16_t ShowStopAlertText(WindowPtr parent, bool convert, const std::string& text) {
  return ShowAlertFromStringList(parent, kNoteAlert, kStopAlertList, text.c_str(), convert);
}

bool AskYesNo(WindowPtr parent, bool convert, const char* text) {
  const std::string copy = text ? text : "";
  return ShowAlertFromStringList(parent, kNoteAlert, kYesNoAlertList, copy.c_str(), convert) == 1;
}

bool AskYesNoString(int16_t n) { return AskYesNo(nullptr, false, ApplicationString(n).c_str()); }

bool AskYesNoFormatText(const std::string& text) { return AskYesNo(AlertFrontWindow(), false, text.c_str()); }

bool AskYesNoFormatConvertedText(int16_t n, const AlertArgument* arguments, size_t count) {
  const std::string format = Converted(ApplicationString(n), MacRomanToUtf8InPlace);
  const std::string text = Converted(FormatAlertText(format.c_str(), arguments, count), Utf8ToMacRomanInPlace);
  return AskYesNo(AlertDocumentWindow(), false, text.c_str());
}

WindowPtr AlertFrontWindow() {
  for (WindowPtr w = gWindowLayerHooks.FirstWindow(); w; w = gWindowLayerHooks.NextWindow(w))
    if (gWindowLayerHooks.IsWindowVisible(w) && !gWindowLayerHooks.IsFloatingWindow(w)) return w;
  return nullptr;
}

WindowPtr AlertDocumentWindow() {
  for (WindowPtr w = gWindowLayerHooks.FirstWindow(); w; w = gWindowLayerHooks.NextWindow(w))
    if (gWindowLayerHooks.IsWindowVisible(w) && WindowRefConHasTag(w, kScoreDocumentTag)) return w;
  return nullptr;
}
