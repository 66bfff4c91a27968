// korvalin-net update-check [--data FOLDER]: the menu's check without its
// question: "newer SERVER LOCAL" or "current LOCAL", then, when current,
// the data-file updates of FOLDER, a line per copy written.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http_client.h"
#include "net/update_check.h"
#include "tools/net/net_commands.h"

int UpdateCheckCommand(const Options& options) {
  std::string folder;
  // Resolved while the current directory is still the user's, since StartApplicationPart changes
  // it. "/srv/data" becomes "/srv/data/"; without --data the folder stays empty and the data files
  // are left alone.
  if (!options.dataFolder.empty()) {
    char resolved[PATH_MAX];
    struct stat info;
    if (!realpath(options.dataFolder.c_str(), resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
      return Fail("'%s' is not a folder", options.dataFolder.c_str());
    folder = std::string(resolved) + "/";
  }
  if (!StartApplicationPart(options)) return 1;
  gServerQuit = ServerQuit::kEndTool;
  char local[kVersionTextSize];
  char server[kVersionTextSize];
  // Starting from "no answer" means that a query which sets no status is reported as a failure.
  int16_t status = kVersionNoAnswer;
  const bool newer = RunVersionQuery(false, local, server, &status);
  if (status == kVersionNoAnswer) return Fail("%s", GetHttpErrorText());
  if (status == kVersionEmptyAnswer) return Fail("%s", "the update server sent an empty answer");
  if (status == kVersionKeyMissing)
    return Fail("%s", "Error #IUP005 : Invalid setup file on server, can't check update.");
  // A newer program version ends the command here with exit 0, before any data file is touched.
  if (newer) {
    std::printf("newer %s %s\n", server, local);
    return 0;
  }
  std::printf("current %s\n", local);
  if (!folder.empty()) {
    DataFileReport report;
    UpdateDataFilesIn(folder.c_str(), false, &report);
    for (const std::string& path : report.written) std::printf("updated %s\n", path.c_str());
    // Fail serves only to print here, its result unused, so every refusal is listed; the exit code
    // of 1 follows after the loop, even when other copies were written.
    for (const std::string& reason : report.refused) Fail("not updated: %s", reason.c_str());
    if (!report.refused.empty()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : Fail("%s", "cannot write the standard output");
}
