// The user's special folders by four-character type, whole folder paths,
// and free space. Preferences, documents and the temporary folder follow
// the desktop's conventions; portable operation keeps documents and
// preferences in the program folder.
#include <cstring>
#include <string>

#include "platform/folders_posix.h"
#include "toolbox/core/files/layer_paths.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"

namespace {

// Turns a folder type into a path, from the desktop's standard folders, the program's own folder
// or a fixed system path, and then into a folder ID. FindFolder gets that ID by entering the
// folder, so it and CreateFolderPath move the layer's current folder and put it back by path
// before returning. An empty string means "no such folder" throughout the helpers.
// PreferencesFilePath builds on FindFolder and turns the ID back into text.
std::string Standard(PlatformStandardFolder which) {
  char path[kMaxLayerPath + 1];
  return PlatformFolders()->StandardFolder(which, path, sizeof path) ? std::string(path) : std::string();
}

// Cuts the program file's path at its last '/': "/opt/x/prog" gives "/opt/x", while "/prog" gives
// "/" rather than an empty string, which would read as a failure.
std::string ProgramFolder() {
  std::string file = Standard(PlatformStandardFolder::ProgramFile);
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The first line of "Redirect.txt" in the preferences folder, when it
// holds at least two characters, names the folder to use instead.
std::string Redirected(const std::string& folder) {
  FILE* file = OpenFileUtf8((folder + "Redirect.txt").c_str(), "rb");
  if (!file) return folder;
  char line[511];
  // Reading stops at 510 characters, at the end of the file or at the first byte below 32, so a
  // carriage return or a tab ends the name as a line feed does.
  size_t length = 0;
  int c;
  while (length < 510 && (c = std::fgetc(file)) != EOF && c >= 32) line[length++] = static_cast<char>(c);
  std::fclose(file);
  if (length < 2) return folder;
  return WithSeparator(std::string(line, length));
}

// An empty path is refused before the call, so a folder that could not be determined counts as not
// entered.
bool Enter(const std::string& path) {
  FolderParamBlock block = {0, 0, const_cast<char*>(path.c_str())};
  return !path.empty() && PBHSetVol(&block) == noErr;
}

}  // namespace

// Appends in place, so the buffer must hold kFolderPathSize bytes. When the result and its zero
// would not fit, the path is left as it was, without any error.
void AppendPrefsSubfolder(char* path) {
  size_t length = std::strlen(path);
  const char* tail = length && path[length - 1] == '/' ? "VEMOPREF/" : "/VEMOPREF/";
  if (length + std::strlen(tail) < kFolderPathSize) std::strcat(path, tail);
}

std::string PreferencesBaseFolder() {
  return gPortableMode != 0 ? ProgramFolder() : Standard(PlatformStandardFolder::Config);
}

// The outputs are written only on success, and either pointer may be null. An unknown type or an
// undetermined path gives paramErr; a path that cannot be entered, or made when asked, gives
// fnfErr.
OSErr FindFolder(uint32_t folderType, bool create, int16_t* volume, int32_t* folderID) {
  const bool portable = gPortableMode != 0;
  std::string path;
  switch (folderType) {
    case FourCharCode("apps"): {
      std::string data = Standard(PlatformStandardFolder::Data);
      if (!data.empty()) path = data + "/applications";
      break;
    }
    case FourCharCode("ctrl"):
    case FourCharCode("extn"):
      path = "/usr/lib";
      break;
    case FourCharCode("desk"):
      path = Standard(PlatformStandardFolder::Desktop);
      break;
    case FourCharCode("docs"):
      path = portable ? ProgramFolder() : Standard(PlatformStandardFolder::Home);
      break;
    case FourCharCode("macs"):
      path = "/etc";
      break;
    case FourCharCode("pref"): {
      // Without a home (nor $XDG_CONFIG_HOME) there is no user settings
      // folder: a shared system folder is never taken instead.
      std::string base = PreferencesBaseFolder();
      if (base.empty()) return paramErr;
      char folder[kFolderPathSize];
      // Checked before the copy, as strcpy itself has no limit and the terminating zero needs a
      // byte too.
      if (base.size() >= kFolderPathSize) return paramErr;
      std::strcpy(folder, base.c_str());
      AppendPrefsSubfolder(folder);
      path = Redirected(folder);
      break;
    }
    case FourCharCode("prgf"):
      path = "/usr";
      break;
    case FourCharCode("temp"): {
      std::string base = Standard(PlatformStandardFolder::TemporaryBase);
      char folder[kMaxLayerPath + 1];
      // Three choices in order: a private folder under the temporary base, then TEMP in the home
      // folder, then the program folder. The last two override the caller's create flag: TEMP is
      // made when missing, the program folder is not.
      if (!base.empty() && PlatformFolders()->PrivateTemporaryFolder(base.c_str(), folder, sizeof folder)) {
        path = folder;
      } else if (!(path = Standard(PlatformStandardFolder::Home)).empty()) {
        path += "/TEMP";
        create = true;
      } else {
        path = ProgramFolder();
        create = false;
      }
      break;
    }
    case FourCharCode("temq"): {
      std::string data = Standard(PlatformStandardFolder::Data);
      if (!data.empty()) path = data + "/fonts";
      break;
    }
    default:
      return paramErr;
  }
  if (path.empty()) return paramErr;
  path = WithSeparator(path);

  // Remembered as a path, before Enter moves the current folder; each way out from here on passes
  // the put-back below.
  std::string remembered = TakeLayerCurrentFolder();
  OSErr result = noErr;
  // The second Enter is needed because CreateFolderPath returns to the folder it started from,
  // even after making the whole path.
  if (!Enter(path) && !(create && CreateFolderPath(path.c_str()) && Enter(path))) result = fnfErr;
  if (result == noErr) {
    int32_t id;
    GetCurrentFolder(nullptr, nullptr, &id);
    if (volume) *volume = 0;
    if (folderID) *folderID = id;
  }
  PutBackLayerCurrentFolder(remembered);
  return result;
}

// Gives an empty string when the preferences folder cannot be found or made, so callers must test
// for that before opening the result. The file itself is not created or checked.
std::string PreferencesFilePath(const char* name) {
  int16_t volume = 0;
  int32_t folderID = 0;
  char folder[kFolderPathSize];
  if (FindFolder(FourCharCode("pref"), true, &volume, &folderID) != noErr || !FolderPathFromID(folderID, folder))
    return "";
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

// Walks the path one part at a time, making what cannot be entered: for "/a/b" it tries "/a", then
// "/a/b". Repeated slashes are skipped. On a failure it stops and returns false, and the folders
// made so far remain.
bool CreateFolderPath(const char* path) {
  std::string remembered = TakeLayerCurrentFolder();
  char current[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(current, sizeof current);
  std::string prefix = path[0] == '/' ? std::string() : std::string(current);
  // Each part brings its own '/', so a root prefix is emptied; otherwise "a" would become "//a".
  if (prefix == "/") prefix.clear();
  bool made = true;
  const char* start = path;
  while (made && *start) {
    while (*start == '/') ++start;
    if (!*start) break;
    const char* end = std::strchr(start, '/');
    if (!end) end = start + std::strlen(start);
    prefix += '/';
    prefix.append(start, static_cast<size_t>(end - start));
    start = end;
    if (SetCurrentDirectoryUtf8(prefix.c_str()) != 0)
      made = MakeFolderUtf8(prefix.c_str()) == 0 && SetCurrentDirectoryUtf8(prefix.c_str()) == 0;
  }
  PutBackLayerCurrentFolder(remembered);
  return made;
}

// Whole units of 1048576 bytes, rounded down: 3000000 bytes give 2. A negative answer from the
// platform gives 0, the same as a full disk, and large values stop at INT32_MAX.
int32_t GetFreeDiskSpace() {
  char current[kMaxLayerPath + 1];
  GetCurrentDirectoryUtf8(current, sizeof current);
  int64_t bytes = PlatformFolders()->FreeBytes(current);
  if (bytes < 0) return 0;
  int64_t megabytes = bytes / 1048576;
  return megabytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(megabytes);
}
