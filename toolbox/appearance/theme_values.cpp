/*
 * Keeps the current theme and finds, copies and loads the folders that themes come from. A load
 * reads Setup.txt into a new collection and adds the pictures if that succeeds; MakeThemeCurrent
 * then releases the old collection, puts the new one in its place and updates the name, folder and
 * not-classic flag with it. InitThemes picks a name and ends by applying the look to the windows,
 * a step the select functions leave to their caller. The window layer is reached only through
 * gThemeHooks, whose entries may be null.
 */
#include "toolbox/appearance/theme_values.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "toolbox/appearance/desktop_background.h"
#include "toolbox/appearance/theme_brushes.h"
#include "toolbox/appearance/theme_pictures.h"
#include "toolbox/appearance/theme_setup.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/graphics/fonts.h"

ThemeHooks gThemeHooks = {nullptr, nullptr, nullptr, nullptr};

namespace {

ThemeValues gCurrentTheme = nullptr;
char gCurrentThemeName[256] = "";
char gCurrentThemeFolder[kFolderPathSize] = "";
bool gThemeNotClassic = true;

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolder(const std::string& path) { return IsFolder(path) || mkdir(path.c_str(), 0755) == 0; }

// The toolbox folder's "Themes"; empty when there is none.
std::string ToolboxThemesFolder() {
  char path[kFolderPathSize] = "";
  int32_t id = 0;
  // Learning the toolbox folder's path means making that folder current, so the caller's current
  // folder is saved before and put back after.
  PreservePath();
  MakeToolboxFolderCurrent();
  GetCurrentFolderPathAndID(path, &id);
  RestorePath();
  std::string folder = path;
  if (folder.empty()) return folder;
  if (folder.back() != '/') folder += '/';
  folder += "Themes";
  return IsFolder(folder) ? folder : std::string();
}

bool CopyFile(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE* out = std::fopen(to.c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    if (std::fwrite(buffer, 1, n, out) != n) ok = false;
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Closing writes out what is still buffered, so a full disk may show up only here.
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

ThemeValues GetCurrentThemeValues() { return gCurrentTheme; }

bool GetThemeTval(int32_t id, int16_t* value) {
  if (!gCurrentTheme) return false;
  // The first call passes no buffer and learns only the item's size, which tells a byte item from
  // a word. A byte is read unsigned: 200 stays 200.
  Size size = 0;
  if (GetCollectionItem(gCurrentTheme, kThemeValueTag, id, &size, nullptr) != noErr) return false;
  if (size == 1) {
    uint8_t byte = 0;
    GetCollectionItem(gCurrentTheme, kThemeValueTag, id, &size, &byte);
    *value = byte;
    return true;
  }
  int16_t word = 0;
  size = sizeof word;
  GetCollectionItem(gCurrentTheme, kThemeValueTag, id, &size, &word);
  *value = word;
  return true;
}

bool IsThemeNotClassic() { return gThemeNotClassic; }

const char* GetCurrentThemeName() { return gCurrentThemeName; }

const char* GetCurrentThemeFolderPath() { return gCurrentThemeFolder; }

bool GetUserThemesFolder(char* path) {
  const std::string folder = PreferencesFilePath("Themes");
  // The length is tested before MakeFolder runs, so a path that is too long creates nothing and
  // leaves the output untouched.
  if (folder.empty() || folder.size() > kMaxFolderPath || !MakeFolder(folder)) return false;
  std::snprintf(path, kFolderPathSize, "%s", folder.c_str());
  return true;
}

bool EnterThemesFolder() {
  char path[kFolderPathSize];
  return GetUserThemesFolder(path) && SetCurrentFolderByName(path, kLayerVolume) == noErr;
}

void CopyThemeFileIfNewer(const char* destination, const char* source, const char* theme,
                          const char* file) {
  const std::string folder = std::string(destination) + '/' + theme;
  const std::string to = folder + '/' + file;
  const std::string from = std::string(source) + '/' + theme + '/' + file;
  struct stat fromInfo, toInfo;
  if (stat(from.c_str(), &fromInfo) != 0) return;
  if (!MakeFolder(folder)) return;
  // Dates are compared in whole seconds; an equal date counts as copied already, and a file the
  // user changed later is kept.
  if (stat(to.c_str(), &toInfo) == 0 && fromInfo.st_mtim.tv_sec <= toInfo.st_mtim.tv_sec) return;
  if (!CopyFile(from, to)) {
    std::remove(to.c_str());  // a half copy would pass for newer next time
    return;
  }
  // Without the source's date the copy would carry the time of copying, and a later source dated
  // before that would be passed over.
  const struct timespec times[2] = {fromInfo.st_atim, fromInfo.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, 0);
}

void InstallThemeFolders() {
  char user[kFolderPathSize];
  if (!GetUserThemesFolder(user)) return;
  const std::string source = ToolboxThemesFolder();
  if (source.empty()) return;
  DIR* themes = opendir(source.c_str());
  if (!themes) return;
  while (const dirent* theme = readdir(themes)) {
    if (theme->d_name[0] == '.') continue;
    const std::string folder = source + '/' + theme->d_name;
    struct stat info;
    // A folder without Setup.txt is not taken for a theme; below, only its regular files are
    // copied, not its subfolders.
    if (!IsFolder(folder) || stat((folder + "/Setup.txt").c_str(), &info) != 0) continue;
    DIR* files = opendir(folder.c_str());
    if (!files) continue;
    while (const dirent* file = readdir(files)) {
      const std::string path = folder + '/' + file->d_name;
      if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        CopyThemeFileIfNewer(user, source.c_str(), theme->d_name, file->d_name);
    }
    closedir(files);
  }
  closedir(themes);
}

bool LoadThemeSetup(const char* folder, ThemeValues values) {
  const std::string path = std::string(folder) + "/Setup.txt";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  const char* slash = std::strrchr(folder, '/');
  const bool done = ReadThemeSetup(file, slash ? slash + 1 : folder, values,
                                   JapaneseSupportInstalled());
  std::fclose(file);
  return done;
}

ThemeValues LoadThemeFolder(const char* folder) {
  ThemeValues values = NewCollection();
  if (!values) return nullptr;
  // A failed setup still returns the collection with what was read so far, but without pictures;
  // missing items then mean the built-in look.
  if (LoadThemeSetup(folder, values)) LoadThemePictures(folder, values);
  return values;
}

ThemeValues LoadTheme(const char* name) {
  char user[kFolderPathSize];
  if (!GetUserThemesFolder(user)) return nullptr;
  // A theme is a folder of the themes folder, never a path elsewhere.
  if (!IsPlainThemeFileName(name)) return NewCollection();
  return LoadThemeFolder((std::string(user) + '/' + name).c_str());
}

namespace {

void MakeThemeCurrent(const char* name, const char* folder, ThemeValues values) {
  if (gCurrentTheme) ReleaseCollection(gCurrentTheme);
  gCurrentTheme = values;
  // The new values are already in place here, so brushes made again after the cache is emptied
  // come from the new theme.
  DisposeThemeBrushCache();
  // No port may keep a pattern of the old theme.
  if (gThemeHooks.reapplyBackgrounds) gThemeHooks.reapplyBackgrounds();
  std::snprintf(gCurrentThemeName, sizeof gCurrentThemeName, "%s", name);
  std::snprintf(gCurrentThemeFolder, sizeof gCurrentThemeFolder, "%s/", folder);
  gThemeNotClassic = strcasecmp(name, "Classic") != 0;
}

int16_t MenuBarHeight() { return gThemeHooks.menuBarHeight ? gThemeHooks.menuBarHeight() : 0; }

}  // namespace

int16_t SelectTheme(const char* name) {
  if (ThemeValues values = LoadTheme(name)) {
    char user[kFolderPathSize] = "";
    GetUserThemesFolder(user);
    MakeThemeCurrent(name, (std::string(user) + '/' + name).c_str(), values);
  }
  return MenuBarHeight();
}

int16_t SelectThemeFolder(const char* folder) {
  if (ThemeValues values = LoadThemeFolder(folder)) {
    const char* slash = std::strrchr(folder, '/');
    // A path /tmp/Blue gives the name Blue; one with no separator, or ending in one, serves whole
    // as the name.
    MakeThemeCurrent(slash && slash[1] ? slash + 1 : folder, folder, values);
  }
  return MenuBarHeight();
}

void InitThemes() {
  char name[256] = "";
  char user[kFolderPathSize];
  if (GetUserThemesFolder(user)) {
    if (FILE* settings = std::fopen((std::string(user) + "/settings.txt").c_str(), "r")) {
      // The width leaves room for the ending zero in the 256 bytes. An empty settings file selects
      // no theme, since the default name is used only when the file cannot be opened.
      if (std::fscanf(settings, "%255s", name) != 1) name[0] = 0;
      std::fclose(settings);
    } else {
      GetDefaultThemeName(name);
    }
    if (name[0]) SelectTheme(name);
  }
  ApplyThemeToWindows();
}

void ApplyThemeToWindows() {
  if (gThemeHooks.applyToWindows) gThemeHooks.applyToWindows();
  DrawDesktopBackground();
}

bool ThemeSettingBeginsWith(int32_t id, char letter) {
  ThemeValues values = GetCurrentThemeValues();
  char first = 0;
  // A size of 1 asks for the first character alone, and an empty item fails the size test.
  Size size = 1;
  if (!values || GetCollectionItem(values, kThemeSettingTag, id, &size, &first) != noErr || size < 1) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return lower(first) == lower(letter);
}
