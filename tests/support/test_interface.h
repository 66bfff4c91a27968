// Test support: a user interface back-end for one test. It starts as the
// one installed (the headless one, or an outer test back-end); a test
// changes its entries (ui.ops.ShowAlert = ...) while
// it is installed, and the previous back-end and log settings come back at
// the end.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"

struct TestInterface {
  UserInterfaceOps ops = *UserInterface();
  const UserInterfaceOps* previous = SetUserInterface(&ops);
  LogSettings savedSettings = gLogSettings;
  TestInterface() = default;
  ~TestInterface() {
    SetUserInterface(previous);
    gLogSettings = savedSettings;
  }
  TestInterface(const TestInterface&) = delete;
  TestInterface& operator=(const TestInterface&) = delete;
};

// The text of a LogLine as the trace shows it: level 2, with a line feed
// and a carriage return after it. False for any other trace line.
inline bool LogLineText(int level, const char* line, std::string* text) {
  const size_t length = std::strlen(line);
  if (level != 2 || length < 2 || line[length - 2] != '\n' || line[length - 1] != '\r') return false;
  text->assign(line, length - 2);
  return true;
}

// The diagnostic lines of a test (LogError, LogWarning: the trace at level
// 2; ReportLetalError: the error report) handed, split into module, line and
// text, to the hooks a test sets; the other trace lines go to OnTrace.
// Other reports, and what comes without a hook, are dropped; the fatal end
// returns and is counted.
class DiagnosticHooks {
 public:
  using Hook = void (*)(const char* module, long line, const char* text);
  static Hook& OnError() {
    static Hook hook = nullptr;
    return hook;
  }
  static Hook& OnWarning() {
    static Hook hook = nullptr;
    return hook;
  }
  static Hook& OnLetal() {
    static Hook hook = nullptr;
    return hook;
  }
  using TraceHook = void (*)(int level, const char* text);
  static TraceHook& OnTrace() {
    static TraceHook hook = nullptr;
    return hook;
  }
  static int& Ends() {
    static int ends = 0;
    return ends;
  }

  DiagnosticHooks() {
    Clear();
    ui_.ops.LogWindowLine = [](int level, const char* text) {
      if (Dispatch(text, "*** Error (", OnError(), false) || Dispatch(text, "*** Warning (", OnWarning(), false))
        return;
      if (OnTrace()) OnTrace()(level, text);
    };
    ui_.ops.ShowErrorReport = [](const char* text) { Dispatch(text, "*** Letal Error (", OnLetal(), true); };
    ui_.ops.EndAfterLetalError = [] { ++Ends(); };
  }
  ~DiagnosticHooks() { Clear(); }
  DiagnosticHooks(const DiagnosticHooks&) = delete;
  DiagnosticHooks& operator=(const DiagnosticHooks&) = delete;
  UserInterfaceOps& ops() { return ui_.ops; }

 private:
  static void Clear() {
    OnError() = OnWarning() = OnLetal() = nullptr;
    OnTrace() = nullptr;
    Ends() = 0;
  }
  // "*** <kind> (<module>,<line>) <text>", ended with a carriage return
  // (trace) or with " File '<name>'" (report).
  static bool Dispatch(const char* line, const char* head, Hook hook, bool report) {
    const size_t headLength = std::strlen(head);
    if (std::strncmp(line, head, headLength) != 0) return false;
    const char* module = line + headLength;
    const char* comma = std::strchr(module, ',');
    const char* close = comma ? std::strstr(comma, ") ") : nullptr;
    if (!close) return false;
    std::string text = close + 2;
    if (report) {
      const size_t file = text.rfind(" File '");
      if (file != std::string::npos) text.resize(file);
    } else if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
    if (hook) hook(std::string(module, comma).c_str(), std::strtol(comma + 1, nullptr, 10), text.c_str());
    return true;
  }

  TestInterface ui_;
};
