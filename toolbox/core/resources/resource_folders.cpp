// Where the toolbox's resource files are: the start, program and toolbox
// folders, the search for the folder holding "WInit.rsr", opening a resource
// file through them, and the language resource file. Every folder change
// here is a change of the layer's one current folder, put back afterwards.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"
#include "toolbox/core/dialogs.h"
#include "toolbox/core/files/layer_paths.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/resources/resource_streams.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/core/window_layer.h"

// Reference number of the open language file; negative when there is none.
int16_t gLanguageResFile = -1;
// Matches neither 0 nor 1, so the first call of OpenLanguageResFile does not return early.
int gLanguageFlag = -1;

namespace {

// Indexes into gFolderTable, and also the values 0 to 2 that OpenAppResourceFile takes as level.
enum { kStartFolder, kProgramFolder, kToolboxFolder };
// Folder IDs; -1 until FindToolboxFolder has run.
int32_t gFolderTable[3] = {-1, -1, -1};

// An empty path becomes "/"; it is tested first because back() needs at least one character.
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The layer's current folder, ending in '/'.
std::string CurrentFolderPath() {
  char path[kMaxLayerPath + 2];
  GetCurrentDirectoryUtf8(path, kMaxLayerPath + 1);
  return WithSlash(path);
}

int32_t CurrentFolderID() {
  // Stays 0 if the call gives no folder, a value that EnterFolderID refuses.
  int32_t folderID = 0;
  GetCurrentFolder(nullptr, nullptr, &folderID);
  return folderID;
}

bool EnterFolder(const std::string& path) { return SetCurrentDirectoryUtf8(path.c_str()) == 0; }

// Refuses the -1 of a table entry not yet filled in as well as 0, without changing the current
// folder.
bool EnterFolderID(int32_t folderID) { return folderID > 0 && SetCurrentFolderID(folderID) == noErr; }

// Looks in the current folder, so the caller must have entered the candidate first.
bool HoldsToolboxFiles() {
  ResourceStream* stream = OpenResourceStreamAt("WInit.rsr", "r");
  CloseStream(stream);
  return stream != nullptr;
}

// The toolbox folder named by the layer's settings: key "WVEMO" of section
// "Chemin"; a value ending in '$' takes the program's file name in its
// place.
std::string ToolboxFolderSetting() {
  char value[256];
  GetIniString("Chemin", "WVEMO", "", value, sizeof value);
  // The default keeps the string from being empty, which back() below depends on. A setting of
  // "/opt/$" with a program file called demo gives "/opt/demo".
  std::string setting = value[0] ? value : "/wvemo";
  if (setting.back() == '$') {
    setting.pop_back();
    setting += GetProgramFileName();
  }
  return setting;
}

[[noreturn]] void ToolboxFolderMissing(const std::string& programFolder,
                                       const std::string& lastCandidate) {
  const char* lines[] = {
      "Impossible de trouver le repertoire contenant les fichiers du systeme W-VEMO sur :",
      programFolder.c_str(),
      lastCandidate.c_str(),
      "Verifiez la presence d'un repertoire contenant les fichiers W-VEMO",
      "A defaut, reinstallez le logiciel",
      "Impossible to find the path containing the W-VEMO system files on:",
      programFolder.c_str(),
      lastCandidate.c_str(),
      "Ensure a subdirectory containing the W-VEMO system files exists",
      "If all seems correct, reinstall the software",
  };
  for (const char* line : lines) AppendStartupMessage(line);
  // Shown now: the search may run before the initialisation has arranged
  // for them to be shown at exit.
  ShowStartupMessages();
  PlatformExit(1);
}

bool TryOpen(const char* fileName, const char* mode, char* fileNameOut, ResourceStream** stream) {
  *stream = OpenInCurrentFolder(fileName, mode, fileNameOut);
  return *stream != nullptr;
}

// Failing to open one of these names, in any case of letters, brings the detailed report; other
// names fail without it.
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
  std::string lastTried = CurrentFolderPath();
  char programPath[kModulePathCapacity] = "";
  GetModulePathUtf8(programPath, sizeof programPath);
  ResourceStream* found = nullptr;
  std::string list;
  FolderIterator it;
  if (OpenFolderIterator((remembered + "*.*").c_str(), 15, &it)) {
    int listed = 0;
    do {
      // Folders count towards the eleven although they are not listed, so the list can be shorter.
      if (listed++ >= 11) break;
      if (it.attributes & kEntryFolder) continue;
      char line[1024];
      const uint64_t size = uint64_t{it.sizeHigh} << 32 | it.sizeLow;
      std::snprintf(line, sizeof line, "%s (%s) %ld oct.\n", it.name,
                    it.shortName[0] ? it.shortName : it.name, static_cast<long>(size));
      // The folder does hold the name, perhaps in other letter case, so it is opened again exactly
      // as listed. A stream already found is kept, since opening another would lose it.
      if (strcasecmp(it.name, fileName) == 0) {
        if (!found) found = OpenResourceStreamAt((remembered + it.name).c_str(), "rb");
        list += "---> ";
        list += found ? " OPEN " : " NO_OPEN ";
      }
      list += line;
    } while (NextFolderEntry(&it));
    CloseFolderIterator(&it);
  }
  AlertPrintf("Unknown %s file in %s and %s\nModule path %s\nMode %s Level %d\nList:\n%s", fileName,
              remembered.c_str(), lastTried.c_str(), programPath, mode, level, list.c_str());
  return found;
}

}  // namespace

void FindToolboxFolder() {
  // The search runs once. The start folder is noted before anything else, as the steps below
  // change the current folder.
  if (gFolderTable[kStartFolder] != -1) return;
  gFolderTable[kStartFolder] = CurrentFolderID();

  char programPath[kModulePathCapacity] = "";
  GetModulePathUtf8(programPath, sizeof programPath);
  std::string programFolder = programPath;
  size_t slash = programFolder.rfind('/');
  // If the program's folder cannot be worked out or entered, the current folder takes its place.
  if (slash != std::string::npos && EnterFolder(programFolder.substr(0, slash + 1)))
    programFolder = programFolder.substr(0, slash + 1);
  else
    programFolder = CurrentFolderPath();
  gFolderTable[kProgramFolder] = CurrentFolderID();

  int16_t volume = 0;
  int32_t documents = 0;
  // Dialogs start in the documents folder, or in the program folder when there is none.
  if (FindFolder(FourCharCode("docs"), false, &volume, &documents) != noErr || documents <= 0)
    documents = gFolderTable[kProgramFolder];
  SetDialogInitialFolders(documents);

  const char* environment = std::getenv("WVEMO");
  std::string lastCandidate;
  bool found = false;
  // Enters the candidate and looks for the toolbox files there. On success that folder stays
  // current, which is how its ID is picked up at the end; the last one tried is kept for the
  // message.
  auto tryFolder = [&](const std::string& folder) {
    lastCandidate = folder;
    found = EnterFolder(folder) && HoldsToolboxFiles();
    return found;
  };
  // The order is "Wvemo/" below the program folder, then the WVEMO environment variable if it is
  // set, otherwise the program folder itself, the folder from the settings and "Wvemo/" below that
  // one.
  if (!tryFolder(programFolder + "Wvemo/")) {
    if (environment && *environment) {
      // Entered first so that a relative path in the variable starts from the program folder. The
      // variable settles the search without a look for "WInit.rsr".
      EnterFolder(programFolder);
      EnterFolder(environment);
      found = true;
    } else {
      std::string setting = ToolboxFolderSetting();
      if (!tryFolder(programFolder) && !tryFolder(setting)) tryFolder(WithSlash(setting) + "Wvemo/");
    }
  }
  if (!found) ToolboxFolderMissing(programFolder, lastCandidate);
  // Must be read while the folder that was found is still current.
  gFolderTable[kToolboxFolder] = CurrentFolderID();
  // Leaves the program folder current, not the one the caller had; OpenAppResourceFile puts its
  // caller's folder back itself.
  EnterFolderID(gFolderTable[kProgramFolder]);
}

void MakeToolboxFolderCurrent() {
  FindToolboxFolder();
  EnterFolderID(gFolderTable[kToolboxFolder]);
}

// A negative level tries the current, program and toolbox folders in that order; 0 to 2 picks one
// folder of the table; anything higher opens nothing. The caller's current folder is put back at
// the end, and the caller closes the stream.
ResourceStream* OpenAppResourceFile(const char* fileName, const char* mode, int level,
                                    char* folderPathOut, char* fileNameOut) {
  const std::string remembered = TakeLayerCurrentFolder();
  const std::string rememberedPath = CurrentFolderPath();
  ResourceStream* stream = nullptr;
  if (level < 0) {
    if (!TryOpen(fileName, mode, fileNameOut, &stream)) {
      // Reached only when the current folder does not have the file, so one found there opens
      // without the toolbox search.
      FindToolboxFolder();
      EnterFolderID(gFolderTable[kProgramFolder]);
      if (!TryOpen(fileName, mode, fileNameOut, &stream) &&
          EnterFolderID(gFolderTable[kToolboxFolder])) {
        TryOpen(fileName, mode, fileNameOut, &stream);
      }
    }
  } else if (level <= 2) {
    FindToolboxFolder();
    // fileNameOut is written by the attempt itself, so if the folder cannot be entered it keeps
    // what the caller put there.
    if (EnterFolderID(gFolderTable[level])) TryOpen(fileName, mode, fileNameOut, &stream);
  }
  // The current folder is now the one where the file was opened, so this must come before the
  // folder is put back.
  if (folderPathOut) std::snprintf(folderPathOut, kResPathSize, "%s", CurrentFolderPath().c_str());
  if (!stream && IsReportedName(fileName)) {
    PutBackLayerCurrentFolder(remembered);
    stream = ReportMissingFile(fileName, mode, level, rememberedPath);
    // The report opened the file in the caller's folder, so the path noted above no longer fits.
    if (stream && folderPathOut) std::snprintf(folderPathOut, kResPathSize, "%s", rememberedPath.c_str());
  }
  PutBackLayerCurrentFolder(remembered);
  return stream;
}

void OpenLanguageResFile(int flag) {
  // Brings the flag to 0 or 1, so that 1 and 5 count as the same language and do not reopen the
  // file.
  int wanted = flag != 0 ? 1 : 0;
  if (wanted == gLanguageFlag) return;
  ExportScrapToClipboard();
  // Reference numbers start at 1, so this skips both the start value and an earlier failure.
  if (gLanguageResFile > 0) CloseResFile(gLanguageResFile);
  const char* name = wanted ? "WLangUS.rsr" : "WLang.rsr";
  gLanguageResFile = OpenResFile(name);
  // Noted even when the file did not open, so the same request is not tried again until the other
  // language has been asked for.
  gLanguageFlag = wanted;
  if (gLanguageResFile < 0) AlertPrintf("Can't find '%s'", name);
  gWindowLayerHooks.InitMenuBarHeight();
}
