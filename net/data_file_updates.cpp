// Newer copies of the data files: each file below the Data folder is
// offered to the update server with its time, and a copy the server sends
// goes to the Updates folder, where the data-file look-up prefers it.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/preferences/settings_files.h"
#include "app/shell/application_folders.h"
#include "app/shell/installation.h"
#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/internet_settings.h"
#include "net/update_check.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/ui/alerts.h"

namespace {

constexpr int kNewDataFileMessage = 676;
// Folders nested deeper than this are not walked.
constexpr int kMaxFolderDepth = 16;

// Seconds since 1970 of the file's last change; 0 when unknown.
long ModificationTime(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<long>(info.st_mtime);
}

// A name the Updates folder can hold as one file of its own.
bool IsPlainFileName(const char* name) {
  if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const auto* p = reinterpret_cast<const uint8_t*>(name); *p; ++p)
    if (*p == '/' || *p < 0x20) return false;
  return true;
}

// The characters that would end the name's value early in the query.
std::string QueryValue(const char* name) {
  std::string value;
  for (const char* p = name; *p; ++p) {
    if (std::strchr("&#%+=?", *p)) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(*p));
      value += escape;
    } else {
      value += *p;
    }
  }
  return value;
}

bool WalkFolder(const std::string& folder, bool ask, int depth, DataFileReport* report) {
  if (depth > kMaxFolderDepth) return false;
  DIR* listing = opendir(folder.c_str());
  if (!listing) return false;
  bool updated = false;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;
    const std::string path = folder + name;
    struct stat info;
    // Links are not followed: the walk stays inside the folder.
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      updated = WalkFolder(path + "/", ask, depth + 1, report) || updated;
    } else if (S_ISREG(info.st_mode)) {
      updated = UpdateDataFileIn(folder.c_str(), name, ask, report) || updated;
    }
  }
  closedir(listing);
  return updated;
}

}  // namespace

bool UpdateDataFiles(bool ask) {
  char folder[kFolderPathSize];
  int32_t id = 0;
  GetCurrentFolderPathAndID(folder, &id);
  return UpdateDataFilesIn(folder, ask, nullptr);
}

bool UpdateDataFilesIn(const char* folder, bool ask, DataFileReport* report) {
  std::string path = folder ? folder : "";
  if (path.empty()) return false;
  if (path.back() != '/') path += '/';
  PushPath();
  const bool updated = WalkFolder(path, ask, 0, report);
  PopPath();
  return updated;
}

bool UpdateDataFile(const char* folder, const char* name, bool ask) {
  return UpdateDataFileIn(folder, name, ask, nullptr);
}

bool UpdateDataFileIn(const char* folder, const char* name, bool ask, DataFileReport* report) {
  if (!folder || !name || !IsPlainFileName(name)) return false;
  const std::string installed = std::string(folder) + name;
  // Only a file the Data folder holds is ever replaced.
  if (!FileExists(installed.c_str())) return false;
  long time = ModificationTime(installed);
  PushPath();
  if (!EnterUpdatesFolder()) {
    PopPath();
    return false;
  }
  char updates[kFolderPathSize];
  int32_t updatesID = 0;
  GetCurrentFolderPathAndID(updates, &updatesID);
  PopPath();
  std::string updatesFolder = updates;
  if (updatesFolder.empty()) return false;
  if (updatesFolder.back() != '/') updatesFolder += '/';
  const long copyTime = ModificationTime(updatesFolder + name);
  if (copyTime > time) time = copyTime;

  char address[kServerAddressSize + 64];
  std::string host, path;
  if (!ServerScriptAddress(InternetSettingsAtHand().updateServer, kVersionScript, address, sizeof address) ||
      !SplitHttpsAddress(address, &host, &path))
    return false;
  path += "file=" + QueryValue(name) + "&time=" + std::to_string(time);
  Handle body = HttpGet(host.c_str(), path.c_str(), false, false, nullptr, nullptr);
  if (!body) {
    if (report) report->refused.push_back(std::string(name) + ": " + GetHttpErrorText());
    return false;
  }
  if (GetHandleSize(body) == 0) {
    DisposeHandle(body);
    return false;
  }
  const char* format = GetMessageText(kNewDataFileMessage);
  const std::string question =
      FormatAlert(format && *format ? format : "A newer copy of '%s' is available. Install it?", name);
  if (!ask || AskYesNo(nullptr, false, question.c_str())) {
    // Through a new file renamed over the old copy: a failed write leaves
    // the old copy whole, and the installed copy is used meanwhile.
    if (!ReplaceSettingsFile(updatesFolder.c_str(), name, body)) {
      ReportError("The newer copy of '%s' cannot be written.", name);
    } else if (report) {
      report->written.push_back(updatesFolder + name);
    }
  }
  DisposeHandle(body);
  return true;
}
