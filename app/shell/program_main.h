// The program's main entry, which the toolbox's start-up calls with the
// argument handles: the application's folders and start-up, then either a
// command-line job ("-c") or the interactive application.
#pragma once

// Never returns: it ends the process.
int ProgramMain(int argc, char** argv);
