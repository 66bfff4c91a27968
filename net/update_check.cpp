// The whole update check, its timing and the download page.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/preferences/settings_files.h"
#include "app/shell/application_folders.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "app/shell/shutdown.h"
#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/internet_settings.h"
#include "net/update_check.h"
#include "platform/folders_posix.h"
#include "platform/process.h"
#include "toolbox/core/folders.h"
#include "toolbox/ui/alerts.h"

namespace {

constexpr int kNewerVersionMessage = 63;
constexpr int kUpToDateStatus = 20;
constexpr int kEmptyAnswerStatus = 30;

// An empty text counts as missing, like null, so a message table without the entry still yields
// readable wording.
std::string TextOr(const char* text, const char* fallback) { return text && *text ? text : fallback; }

}  // namespace

// The time is recorded before the caller sends any request, so a check that then fails still waits
// the full interval.
bool IsUpdateCheckTime() {
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr)) + kSecondsFrom1904To1970;
  bool due = true;
  if (FILE* file = ReadSettingsFile(kUpdateCheckFileName)) {
    char text[32] = {};
    // At most 31 bytes are read, which leaves room for the terminating zero written below.
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    char* end = nullptr;
    // strtoull leaves end at text when no digit was found, and due then stays true. A stored
    // 3900000000 makes the next check due from 3900259200 on.
    const unsigned long long last = std::strtoull(text, &end, 10);
    // A damaged file makes the check due, as a missing one does.
    if (end != text) due = now >= last + kUpdateCheckInterval;
  }
  if (due) {
    if (FILE* file = OpenSettingsFile(kUpdateCheckFileName, "w")) {
      std::fprintf(file, "%llu\n", static_cast<unsigned long long>(now));
      std::fclose(file);
    }
  }
  return due;
}

bool DownloadPageAddress(std::string* address) {
  const InternetSettings& settings = InternetSettingsAtHand();
  // The page lies on the maker's web server; without one, on the update server.
  const char* base = settings.supportServer[0] ? settings.supportServer : settings.updateServer;
  char page[64];
  std::snprintf(page, sizeof page, "cgi-bin/download.pl?prod=%s&lang=%s", GetProductCode(),
                gInterfaceLanguage == 0 ? "FR" : "EN");
  // The extra 64 bytes match the size of page, so a base address of full length still has room for
  // the script and its query.
  char text[kServerAddressSize + 64];
  if (!ServerScriptAddress(base, page, text, sizeof text)) return false;
  *address = text;
  return true;
}

// The process ends even when no address could be built, so a caller must have run PrepareToQuit
// first.
void OpenDownloadPage() {
  std::string address;
  if (DownloadPageAddress(&address)) {
    // An https address from the settings, handed over as one argument.
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    // The array ends in null, and no shell splits or expands the address.
    PlatformFolders()->Spawn(argv);
  }
  PlatformExit(0);
}

// The version comes first and the data files second. A newer version leads to a return or to the
// end of the process, so everything below that block runs only when no newer version was found.
void CheckForUpdates(bool automatic) {
  if (automatic && !IsUpdateCheckTime()) return;
  char local[kVersionTextSize];
  char server[kVersionTextSize];
  int16_t status = kVersionNoAnswer;
  if (RunVersionQuery(automatic, local, server, &status)) {
    // The address is built before the question, so that nobody is asked about a download that
    // could not be opened.
    std::string page;
    if (!DownloadPageAddress(&page)) {
      if (!automatic) ShowStopAlertText(nullptr, false, "The download page is not configured.");
      return;
    }
    // The local version fills the first %s and the server's the second; a translated message must
    // keep that order.
    const std::string text = FormatAlert(
        TextOr(GetMessageText(kNewerVersionMessage), "Version %s is installed; version %s is available. Download it now?")
            .c_str(),
        local, server);
    if (automatic && !AskYesNo(nullptr, false, text.c_str())) return;
    if (!PrepareToQuit()) return;
    OpenDownloadPage();
  }
  // Without an answer every data-file request would wait as long again.
  bool updated = false;
  if (status != kVersionNoAnswer) {
    PushPath();
    // When the data folder cannot be made current, no request is sent and updated stays false.
    if (SetCurrentFolderID(gApplicationFolders.data) == noErr) updated = UpdateDataFiles(automatic);
    PopPath();
  }
  if (automatic) return;
  // The latest version is confirmed only when no data file was answered either.
  if (status == kVersionQueryDone && !updated) {
    ShowStopAlertText(nullptr, false, TextOr(GetStatusText(kUpToDateStatus), "You have the latest version."));
  } else if (status == kVersionKeyMissing) {
    ShowStopAlertText(nullptr, false, "Error #IUP005 : Invalid setup file on server, can't check update.");
  } else if (status == kVersionEmptyAnswer) {
    ShowStopAlertText(nullptr, false, TextOr(GetStatusText(kEmptyAnswerStatus), "The update server sent no answer."));
  } else if (status == kVersionNoAnswer) {
    ShowStopAlertText(nullptr, false, GetHttpErrorText());
  }
}
