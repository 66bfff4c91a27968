// Reading and writing "Internet.cfg".
#include "net/internet_settings.h"

#include <cstdio>
#include <cstring>

#include "app/preferences/settings_files.h"
#include "app/shell/application_folders.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/settings.h"

// Holds the program's one set of internet settings in memory and moves it to and from a marked
// block of a text file. Loading and saving both borrow the shared gCfgStream, the first over an
// open file, the second over a growing handle, and put the former stream back before they return.
// The getter loads on demand; saving writes gInternetSettings as it stands, so load before
// changing and saving.
InternetSettings gInternetSettings = {"", 1, "", "", ""};

namespace {

constexpr char kBlockStart[] = "DebutInternet";
constexpr char kBlockEnd[] = "FinInternet";

bool gInternetSettingsLoaded = false;

}  // namespace

bool ReadInternetSetting(const char* key, void*) {
  InternetSettings& s = gInternetSettings;
  if (std::strcmp(key, "EMail") == 0) {
    ReadCfgString(s.email, sizeof s.email);
  } else if (std::strcmp(key, "CopyToSelf") == 0) {
    s.copyToSelf = ReadCfgShort() != 0;
  } else if (std::strcmp(key, "SharingServer") == 0) {
    ReadCfgString(s.sharingServer, sizeof s.sharingServer);
  } else if (std::strcmp(key, "UpdateServer") == 0) {
    ReadCfgString(s.updateServer, sizeof s.updateServer);
  } else if (std::strcmp(key, "SupportServer") == 0) {
    ReadCfgString(s.supportServer, sizeof s.supportServer);
  }
  return true;
}

bool LoadInternetSettings() {
  // Set before the file is opened, so a missing file is not tried again by InternetSettingsAtHand
  // and the settings in memory stay in use.
  gInternetSettingsLoaded = true;
  FILE* file = ReadSettingsFile(kInternetSettingsName);
  if (!file) return false;
  CfgStream saved = gCfgStream;
  gCfgStream = {nullptr, file, 0, 0, 0};
  bool read = false;
  while (FindCfgKey(kBlockStart, nullptr)) read = ReadCfgBlock(kBlockEnd, ReadInternetSetting, nullptr) || read;
  gCfgStream = saved;
  std::fclose(file);
  return read;
}

const InternetSettings& InternetSettingsAtHand() {
  if (!gInternetSettingsLoaded) LoadInternetSettings();
  return gInternetSettings;
}

bool SaveInternetSettings() {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  if (!folder[0]) return false;
  const InternetSettings& s = gInternetSettings;
  CfgStream saved = gCfgStream;
  gCfgStream = {NewHandle(0), nullptr, 0, 0, 0};
  // Kept apart from the stream, which is put back before the text goes to the file and is
  // disposed.
  Handle text = gCfgStream.handle;
  bool ok = text != nullptr && BeginCfgBlock(kBlockStart) && WriteCfgKeyString("EMail", s.email) &&
            WriteCfgKeyShort("CopyToSelf", s.copyToSelf ? 1 : 0) &&
            WriteCfgKeyString("SharingServer", s.sharingServer) &&
            WriteCfgKeyString("UpdateServer", s.updateServer) &&
            WriteCfgKeyString("SupportServer", s.supportServer) && EndCfgBlock(kBlockEnd) &&
            MemError() == noErr;
  gCfgStream = saved;
  if (ok) ok = ReplaceSettingsFile(folder, kInternetSettingsName, text);
  if (text) DisposeHandle(text);
  return ok;
}

bool ServerScriptAddress(const char* base, const char* script, char* address, size_t size) {
  if (!base || std::strncmp(base, "https://", 8) != 0 || !base[8]) return false;
  size_t length = std::strlen(base);
  while (length > 8 && base[length - 1] == '/') --length;
  const int written = std::snprintf(address, size, "%.*s/%s", static_cast<int>(length), base, script);
  // snprintf returns the length it needed, so an address cut short by size counts as a failure.
  return written > 0 && static_cast<size_t>(written) < size;
}
