// The process entry: the application's hooks go in, then the toolbox's
// start-up runs and calls the program's main entry.
#include "app/shell/application_hooks.h"
#include "app/shell/program_main.h"
#include "toolbox/core/startup.h"

int main(int argc, char** argv) {
  InstallApplicationHooks();
  return WinMain(argc, argv, ProgramMain);
}
