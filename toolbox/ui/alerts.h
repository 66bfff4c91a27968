// Alerts: the application's questions, notes and error messages, built
// from a 'STR#' list of the language file (buttons 1 to 3, the message's
// format, an explanation) around the caller's text. In a command-line job
// nothing is shown: the message goes to the job's messages and the alert
// answers 0 at once; while the server mode handles a request nothing is
// shown either.
//
// A format read from a resource never drives printf: FormatAlertText fills
// %s, %d, %ld and %c in order from the caller's typed arguments and prints
// any other directive, or one whose argument is of another kind, as it
// stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/core/events.h"

// ---- Formatting ----
struct AlertArgument {
  enum class Kind : uint8_t { kText, kInteger, kCharacter };
  Kind kind;
  const char* text;
  long integer;
  AlertArgument(const char* value) : kind(Kind::kText), text(value ? value : ""), integer(0) {}
  AlertArgument(const std::string& value) : kind(Kind::kText), text(value.c_str()), integer(0) {}
  AlertArgument(int value) : kind(Kind::kInteger), text(nullptr), integer(value) {}
  AlertArgument(long value) : kind(Kind::kInteger), text(nullptr), integer(value) {}
  AlertArgument(char value) : kind(Kind::kCharacter), text(nullptr), integer(static_cast<unsigned char>(value)) {}
};
std::string FormatAlertText(const char* format, const AlertArgument* arguments, size_t count);
template <typename... Arguments>
std::string FormatAlert(const char* format, const Arguments&... arguments) {
  const AlertArgument list[] = {AlertArgument(arguments)..., AlertArgument("")};
  return FormatAlertText(format, list, sizeof...(arguments));
}

// Set from the start of a command-line job (the program's first argument
// "-c"), before anything may report.
extern uint8_t CommandLineJobFlag;

// ---- The standard alert ----
enum : int16_t { kStopAlert = 0, kNoteAlert = 1, kCautionAlert = 2 };
// The texts' encodings: the interface's code page, or UTF-8.
constexpr uint32_t kAlertInterfaceEncoding = 0;
constexpr uint32_t kAlertUtf8Encoding = 0x08000100;
// Ticks after which an open standard alert answers 1 by itself; 0 never.
extern uint32_t gAlertTimeout;
// The application's "AutoCloseAlert" preference: alerts of a folder batch
// close by themselves after ten seconds.
extern uint8_t AutoCloseAlert;

// An alert with an icon of its kind, the message, an explanation and up to
// three buttons (an empty title: no such button); the button chosen, 1 to
// the number of buttons. Until the dialog layer draws it, the message goes
// to the console and the alert answers as Escape would: the second button
// when there is one, else the first (or what a test scripted).
int16_t RunStandardAlert(int16_t kind, WindowPtr parent, const char* message, const char* explanation,
                         const char* title1, const char* title2, const char* title3, uint32_t encoding);
// The answers of the stand-in (tests): each call gives the button for an
// alert of that kind, message and button count. Null: Escape's answer.
using StandardAlertScript = int16_t (*)(int16_t kind, const char* message, int16_t buttons);
StandardAlertScript SetStandardAlertScript(StandardAlertScript script);

// ---- The string-list alerts ----
// The lists of the language file.
enum : int16_t {
  kQuestionAlertList = 2003,
  kYesNoAlertList = 2004,
  kErrorAlertList = 2005,
  kStopAlertList = 2006,
  kNoteAlertList = 2007,
  kApplicationStrings = 1000,
};

// The button chosen, or 0 when nothing was shown. convert: the list's texts
// are in the interface's encoding and become UTF-8 for the alert.
int16_t ShowAlertFromStringList(WindowPtr parent, int16_t kind, int16_t list, const char* text, bool convert);

// The variants on the text already formatted.
int16_t AskAlertText(WindowPtr parent, bool convert, const std::string& text);
int16_t ShowNoteAlertText(WindowPtr parent, bool convert, const std::string& text);
int16_t ShowMessageDialogText(WindowPtr parent, bool convert, const std::string& text);
int16_t ShowStopAlertText(WindowPtr parent, bool convert, const std::string& text);
// String n of the application's list ('STR#' 1000), as it is stored.
std::string ApplicationString(int16_t n);

// Reports the formatted string n through the error report.
void ReportErrorText(const std::string& text);
template <typename... Arguments>
void ReportErrorString(int16_t n, const Arguments&... arguments) {
  ReportErrorText(FormatAlert(ApplicationString(n).c_str(), arguments...));
}
// A question (list 2003, caution). Before an interface language is loaded
// nothing is shown and the answer is 0.
template <typename... Arguments>
int16_t AskAlert(WindowPtr parent, bool convert, const char* format, const Arguments&... arguments) {
  return AskAlertText(parent, convert, FormatAlert(format, arguments...));
}
int16_t AskString73();
int16_t AskString61();
// A note (list 2007).
template <typename... Arguments>
int16_t ShowNoteAlert(WindowPtr parent, bool convert, const char* format, const Arguments&... arguments) {
  return ShowNoteAlertText(parent, convert, FormatAlert(format, arguments...));
}
int16_t ShowNoteAlertString(int16_t n);
int16_t ShowNoteAlertStringFront(int16_t n);
// An error message (list 2005, stop), never closed by the time-out.
template <typename... Arguments>
int16_t ShowMessageDialog(WindowPtr parent, bool convert, const char* format, const Arguments&... arguments) {
  return ShowMessageDialogText(parent, convert, FormatAlert(format, arguments...));
}
int16_t ShowStringMessage55();
// A yes/no question (list 2004): true for the first button.
bool AskYesNo(WindowPtr parent, bool convert, const char* text);
bool AskYesNoString(int16_t n);
bool AskYesNoFormatText(const std::string& text);
bool AskYesNoFormatConvertedText(int16_t n, const AlertArgument* arguments, size_t count);
template <typename... Arguments>
bool AskYesNoFormat(int16_t n, const Arguments&... arguments) {
  return AskYesNoFormatText(FormatAlert(ApplicationString(n).c_str(), arguments...));
}
// String n read as Mac Roman and formatted as UTF-8, the question then
// asked in Mac Roman over the document window.
template <typename... Arguments>
bool AskYesNoFormatConverted(int16_t n, const Arguments&... arguments) {
  const AlertArgument list[] = {AlertArgument(arguments)..., AlertArgument("")};
  return AskYesNoFormatConvertedText(n, list, sizeof...(arguments));
}
// A message of list 2006 (note).
template <typename... Arguments>
int16_t ShowStopAlert(WindowPtr parent, bool convert, const char* format, const Arguments&... arguments) {
  return ShowStopAlertText(parent, convert, FormatAlert(format, arguments...));
}

// The front non-floating window and the front score document window, for
// the variants that name them; null until the window layer answers.
WindowPtr AlertFrontWindow();
WindowPtr AlertDocumentWindow();
