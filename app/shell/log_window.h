// The one entry of every progress and trace line: shown when its level is
// within the log level, on the console or signal file in a command-line
// job, otherwise in the log window, and copied into a running folder
// batch's log file.
#pragma once

#include <cstdio>

// The text ends with a carriage return (LogPrintf adds it). The log level
// is gLogSettings.verbosity: the preference in the interactive application,
// "-v" in a job.
void AppendToLogWindow(int level, const char* text);

// The open log file of a folder batch, null while none runs; the batch
// opens and closes it.
extern FILE* gBatchLogFile;

// The most lines the log window keeps.
constexpr int kLogWindowLines = 300;
