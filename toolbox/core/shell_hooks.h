// Services of the application shell that the toolbox calls. The toolbox
// sits below the application, so it calls them through this table; the
// application installs its own functions at start, and until then (and in
// the toolbox's own tests) headless defaults serve.
#pragma once

struct ShellHooks {
  // The start hook: names the application and sets the layer's switches.
  void (*SetApplicationTitle)();
  // Shows an already formatted message to the user.
  void (*ReportAlert)(const char* text);
  // Writes one already formatted line to the program's log output.
  void (*LogLine)(const char* text);
};

extern ShellHooks gShellHooks;

// Formats into 516 bytes and hands the text to the installed ReportAlert.
void ReportAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 4096 bytes and hands the line to the installed LogLine.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
