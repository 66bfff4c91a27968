// The process entry: the application's hooks go in, then the toolbox's
// start-up runs and calls the program's main entry. The network sits above
// the application: it is started from here, and learns every change of the
// preferences' proxy.
#include <algorithm>
#include <cstring>

#include "app/preferences/preferences.h"
#include "app/server/server_mode.h"
#include "app/shell/application_hooks.h"
#include "app/shell/program_main.h"
#include "net/internet_settings.h"
#include "net/share_package.h"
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

// The package's picture: the first page as the capture stored it, and the
// problems the recognition reported as penalty.
GWorldPtr SharePagePicture(void* argument, int16_t* penalty) {
  long problems = 0;
  GWorldPtr picture = FirstPageThumbnail(static_cast<PDFDocument*>(argument), &problems);
  *penalty = static_cast<int16_t>(std::clamp(problems, 0L, 32767L));
  return picture;
}

// The server is told the archive by the name it gave, not by where the
// job folder keeps it.
bool PublishServerScore(const char* fileName, const char* archivePath, const char* musicXML,
                        PDFDocument* document) {
  const char* jobName = archivePath ? std::strrchr(archivePath, '/') : nullptr;
  jobName = jobName ? jobName + 1 : archivePath;
  return PublishConvertedScore(fileName, jobName, musicXML, SharePagePicture, document);
}

}  // namespace

int main(int argc, char** argv) {
  InstallApplicationHooks();
  gServicesAbove.Start = StartNetwork;
  gPreferencesChanged = SetProxySettingsFromPreferences;
  gServerNetwork.FetchServerJobFile = FetchServerModeJob;
  gServerNetwork.PublishConvertedScore = PublishServerScore;
  return WinMain(argc, argv, ProgramMain);
}
