// Where the toolbox's resource files are: the start, program and toolbox
// folders, the search for the folder holding "WInit.rsr", opening a resource
// file through them, and the language resource file.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/resources/resource_streams.h"

int16_t gLanguageResFile = -1;
int gLanguageFlag = -1;

namespace {

// Start folder, program folder, toolbox folder; empty until searched.
std::string gFolderTable[3];
bool gFolderTableSet = false;

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool HoldsToolboxFiles(const std::string& folder) {
  ResourceStream* stream = OpenResourceStreamAt((WithSlash(folder) + "WInit.rsr").c_str(), "r");
  CloseStream(stream);
  return stream != nullptr;
}

// The toolbox folder named by the layer's settings: key "WVEMO" of section
// "Chemin". The settings file belongs to the initialisation code; until it
// is read here the default stands.
std::string ToolboxFolderSetting(const char* programPath) {
  char value[256] = "";
  std::string setting = value[0] ? value : "/wvemo";
  if (!setting.empty() && setting.back() == '$') {
    const char* leaf = std::strrchr(programPath, '/');
    setting.pop_back();
    setting += leaf ? leaf + 1 : programPath;
  }
  return setting;
}

[[noreturn]] void ToolboxFolderMissing(const std::string& programFolder,
                                       const std::string& lastCandidate) {
  AlertPrintf(
      "Impossible de trouver le repertoire contenant les fichiers du systeme W-VEMO sur :\r\n"
      "%s\r\n%s\r\n"
      "Verifiez la presence d'un repertoire contenant les fichiers W-VEMO\r\n"
      "A defaut, reinstallez le logiciel\r\n"
      "Impossible to find the path containing the W-VEMO system files on:\r\n"
      "%s\r\n%s\r\n"
      "Ensure a subdirectory containing the W-VEMO system files exists\r\n"
      "If all seems correct, reinstall the software",
      programFolder.c_str(), lastCandidate.c_str(), programFolder.c_str(), lastCandidate.c_str());
  std::exit(1);
}

bool TryOpen(const char* fileName, const char* mode, char* fileNameOut, ResourceStream** stream) {
  *stream = OpenInCurrentFolder(fileName, mode, fileNameOut);
  return *stream != nullptr;
}

bool IsReportedName(const char* name) {
  static constexpr const char* kNames[] = {"Quendra.rsr", "Lirest.rsr", "KorvalinUN.rsr"};
  for (const char* known : kNames) {
    if (strcasecmp(name, known) == 0) return true;
  }
  return false;
}

// Explains a missing resource file of the program: the folders tried and the
// first eleven entries of the folder it was asked from. When the file does
// open there after all, that stream is the result.
ResourceStream* ReportMissingFile(const char* fileName, const char* mode, int level,
                                  const std::string& remembered) {
  std::string lastTried = ResourceCurrentFolder();
  char programPath[4096] = "";
  ResourceProgramPath(programPath, sizeof programPath);
  ResourceStream* found = nullptr;
  std::string list;
  if (DIR* dir = opendir(remembered.c_str())) {
    int listed = 0;
    while (dirent* entry = readdir(dir)) {
      if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
      if (listed++ >= 11) break;
      std::string path = remembered + entry->d_name;
      struct stat info;
      if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
      char line[1024];
      std::snprintf(line, sizeof line, "%s (%s) %ld oct.\n", entry->d_name, entry->d_name,
                    static_cast<long>(info.st_size));
      if (strcasecmp(entry->d_name, fileName) == 0) {
        if (!found) found = OpenResourceStreamAt(path.c_str(), "rb");
        list += "---> ";
        list += found ? " OPEN " : " NO_OPEN ";
      }
      list += line;
    }
    closedir(dir);
  }
  AlertPrintf("Unknown %s file in %s and %s\nModule path %s\nMode %s Level %d\nList:\n%s", fileName,
              remembered.c_str(), lastTried.c_str(), programPath, mode, level, list.c_str());
  return found;
}

}  // namespace

void FindToolboxFolder() {
  if (gFolderTableSet) return;
  gFolderTableSet = true;
  gFolderTable[0] = ResourceCurrentFolder();

  char programPath[4096] = "";
  ResourceProgramPath(programPath, sizeof programPath);
  std::string programFolder = programPath;
  size_t slash = programFolder.rfind('/');
  programFolder = slash == std::string::npos ? gFolderTable[0] : programFolder.substr(0, slash + 1);
  SetResourceCurrentFolder(programFolder.c_str());
  gFolderTable[1] = ResourceCurrentFolder();

  std::string setting = ToolboxFolderSetting(programPath);
  const char* environment = std::getenv("WVEMO");
  std::string lastCandidate;
  bool found = false;
  auto tryFolder = [&](const std::string& folder) {
    lastCandidate = folder;
    found = HoldsToolboxFiles(folder) && SetResourceCurrentFolder(folder.c_str());
    return found;
  };
  if (!tryFolder(gFolderTable[1] + "Wvemo/")) {
    if (environment && *environment) {
      SetResourceCurrentFolder(environment);
      found = true;
    } else if (!tryFolder(gFolderTable[1]) && !tryFolder(setting)) {
      tryFolder(WithSlash(setting) + "Wvemo/");
    }
  }
  if (!found) ToolboxFolderMissing(gFolderTable[1], lastCandidate);
  gFolderTable[2] = ResourceCurrentFolder();
  SetResourceCurrentFolder(gFolderTable[1].c_str());
}

ResourceStream* OpenAppResourceFile(const char* fileName, const char* mode, int level,
                                    char* folderPathOut, char* fileNameOut) {
  std::string remembered = ResourceCurrentFolder();
  ResourceStream* stream = nullptr;
  if (level < 0) {
    if (!TryOpen(fileName, mode, fileNameOut, &stream)) {
      FindToolboxFolder();
      SetResourceCurrentFolder(gFolderTable[1].c_str());
      if (!TryOpen(fileName, mode, fileNameOut, &stream)) {
        SetResourceCurrentFolder(gFolderTable[2].c_str());
        TryOpen(fileName, mode, fileNameOut, &stream);
      }
    }
  } else if (level <= 2) {
    FindToolboxFolder();
    SetResourceCurrentFolder(gFolderTable[level].c_str());
    TryOpen(fileName, mode, fileNameOut, &stream);
  }
  if (folderPathOut) {
    std::snprintf(folderPathOut, kResPathSize, "%s", ResourceCurrentFolder());
  }
  if (!stream && IsReportedName(fileName)) {
    stream = ReportMissingFile(fileName, mode, level, remembered);
    if (stream && folderPathOut)
      std::snprintf(folderPathOut, kResPathSize, "%s", remembered.c_str());
  }
  SetResourceCurrentFolder(remembered.c_str());
  return stream;
}

void OpenLanguageResFile(int flag) {
  int wanted = flag != 0 ? 1 : 0;
  if (wanted == gLanguageFlag) return;
  if (gLanguageResFile > 0) CloseResFile(gLanguageResFile);
  const char* name = wanted ? "WLangUS.rsr" : "WLang.rsr";
  gLanguageResFile = OpenResFile(name);
  gLanguageFlag = wanted;
  if (gLanguageResFile < 0) AlertPrintf("Can't find '%s'", name);
}
