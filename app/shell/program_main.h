// The program's main entry, which the toolbox's start-up calls with the
// argument handles: the application's folders and start-up, then either a
// command-line job ("-c") or the interactive application.
#pragma once

// Never returns: it ends the process.
int ProgramMain(int argc, char** argv);

// A command-line job ("-c") and the server mode ("-brandel") never open a
// window, whatever the display; the interactive program takes the one its
// environment gives (KORVALIN_DISPLAY, else an X or Wayland display).
bool RunsWithoutWindows(int argc, char** argv);

// What the executable starts above the application (the network), once the
// interactive application is up; never in a command-line job. Null: nothing.
struct ServicesAbove {
  void (*Start)();
};
extern ServicesAbove gServicesAbove;
