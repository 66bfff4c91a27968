// Telling about problems: the layer's own alert box, leveled trace lines,
// the program log and the error report for the user.
#pragma once

#include <cstdint>

// Formats into 8192 bytes and shows the layer's alert "W-VEMO Message";
// a call made while the alert is up shows nothing.
void AlertPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The beep switch shared with the system beep (1 from InitToolbox on).
extern int16_t gBeepSwitch;

// A trace line of level 0 to 2 for the log window (or the console), ended
// with a carriage return.
void LogPrintf(int16_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One numbered, dated line of the program log "%s-log.txt" in the
// user-settings folder; the first line of a run moves the previous log to
// "%s-log.bak.txt". At most kProgramLogMaxLines lines per run.
void WriteProgramLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
constexpr uint32_t kProgramLogMaxLines = 2000;

struct ProgramLogState {
  uint32_t linesWritten;  // in this run
  uint8_t firstLine;      // set until the log of this run is created
};
extern ProgramLogState gProgramLog;

// The error report for the user: the text goes to the program log as
// "Collapse: '%s'" and, unless in server mode, to the application's alert.
void ReportErrorAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set while the report's alert is up, and for the whole of a command-line
// job, whose reports then take the plain message box.
extern uint8_t ErrorReportOpen;
