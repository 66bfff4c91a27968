// The process entry: the application's hooks go in, then the toolbox's
// start-up runs and calls the program's main entry. The network sits above
// the application: it is started from here, and learns every change of the
// preferences' proxy.
#include "app/preferences/preferences.h"
#include "app/shell/application_hooks.h"
#include "app/shell/program_main.h"
#include "net/internet_settings.h"
#include "net/sockets.h"
#include "net/update_check.h"
#include "toolbox/core/startup.h"

namespace {

// Only the interactive program and the server mode start it, and run the
// update check when it is due: a command-line job never touches the
// network.
void StartNetwork() {
  InitSockets();
  LoadInternetSettings();
  // At most every three days, and only when the user allows it.
  if (gPreferences.checkUpdate) CheckForUpdates(true);
}

}  // namespace

int main(int argc, char** argv) {
  InstallApplicationHooks();
  gServicesAbove.Start = StartNetwork;
  gPreferencesChanged = SetProxySettingsFromPreferences;
  return WinMain(argc, argv, ProgramMain);
}
