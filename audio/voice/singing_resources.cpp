// The singing resources and data paths.
#include "audio/voice/singing_resources.h"

#include <cstring>

#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/text_charsets.h"

namespace {

int16_t gSingingOpenCount = 0;
int16_t gSingingResFile = 0;
int16_t gSingingLanguageResFile = 0;

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string CurrentFolderPath() {
  char path[kFolderPathSize] = {0};
  int32_t folderID = 0;
  GetCurrentFolderPathAndID(path, &folderID);
  return WithSlash(path);
}

uint16_t ResourceFileVersion(int16_t refNum) {
  const int16_t saved = gCurResFile;
  UseResFile(refNum);
  Handle version = Get1Resource(FourCharCode("Rver"), 128);
  UseResFile(saved);
  if (version == nullptr || GetHandleSize(version) < 2) return 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*version);
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The 7th string of the interface language's list: the language file.
std::string LanguageFileName(int16_t refNum) {
  const int16_t saved = gCurResFile;
  UseResFile(refNum);
  char name[256] = {0};
  const int16_t list = InterfaceLanguage >= 0 ? InterfaceLanguage : 1;
  if (Get1Resource(FourCharCode("STR#"), list) != nullptr) GetIndString(name, list, 7);
  UseResFile(saved);
  return name;
}

void CloseSingingFiles() {
  if (gSingingLanguageResFile > 0) CloseResFile(gSingingLanguageResFile);
  if (gSingingResFile > 0) CloseResFile(gSingingResFile);
  gSingingLanguageResFile = 0;
  gSingingResFile = 0;
  gSingingOpenCount = 0;
}

}  // namespace

std::string SingingDataFolderPath() {
  char path[kFolderPathSize] = {0};
  if (gProgramFolders.orvanelData != 0 && FolderPathFromID(gProgramFolders.orvanelData, path)) return WithSlash(path);
  return CurrentFolderPath();
}

bool OpenSingingResources(bool quiet) {
  if (gSingingOpenCount == 0) {
    const std::string folder = SingingDataFolderPath();
    gSingingResFile = OpenResFile((folder + "Orvanel.rsrc").c_str());
    if (gSingingResFile <= 0 || ResourceFileVersion(gSingingResFile) < kMinSingingResourceVersion) {
      if (!quiet) ReportAlert("Can't find Orvanel resources, please install it.");
      CloseSingingFiles();
      return false;
    }
    const std::string name = LanguageFileName(gSingingResFile);
    // The name comes from a file: only a bare file name of the data folder.
    const bool bare = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
    gSingingLanguageResFile = bare ? OpenResFile((folder + name).c_str()) : -1;
    if (gSingingLanguageResFile <= 0) {
      if (!quiet) ReportAlert("Can't find Orvanel language resources, please install it.");
      gSingingLanguageResFile = 0;
      CloseSingingFiles();
      return false;
    }
  }
  if (gSingingResFile > 0) ++gSingingOpenCount;
  return gSingingOpenCount > 0;
}

int16_t SingingResourcesOpenCount() { return gSingingOpenCount; }

void CloseSingingResources() {
  if (gSingingOpenCount > 0 && --gSingingOpenCount == 0) CloseSingingFiles();
}

const char* GetSingingString(int16_t index) {
  static std::string text;
  text.clear();
  const int16_t saved = gCurResFile;
  if (!OpenSingingResources(true)) return text.c_str();
  char buffer[256] = {0};
  UseResFile(gSingingLanguageResFile);
  if (Get1Resource(FourCharCode("STR#"), kSingingStringList) != nullptr) GetIndString(buffer, kSingingStringList, index);
  UseResFile(saved);
  CloseSingingResources();
  int32_t length = 0;
  char* utf8 = MacRomanToUtf8(buffer, static_cast<int32_t>(std::strlen(buffer)), &length);
  if (utf8 != nullptr) {
    text.assign(utf8, static_cast<size_t>(length));
    DisposeTempPtr(utf8);
  }
  return text.c_str();
}

void ConvertMacPath(const char* name, char* out, size_t size) {
  if (size == 0) return;
  const bool drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':' &&
                     (name[2] == '\\' || name[2] == '/');
  const char* from = !drive && name[0] == ':' ? name + 1 : name;
  size_t n = 0;
  for (; from[n] != 0 && n + 1 < size; ++n) out[n] = !drive && from[n] == ':' ? '/' : from[n];
  out[n] = 0;
}

namespace {

FILE* OpenFrom(const std::string& folder, const char* name, const char* mode) {
  if (name == nullptr || name[0] == 0) return nullptr;
  if (name[0] != ':') return OpenFileUtf8(name[0] == '/' ? name : (folder + name).c_str(), mode);
  char relative[kFolderPathSize] = {0};
  ConvertMacPath(name, relative, sizeof relative);
  // A relative name stays below its folder.
  if (std::strstr(relative, "..") != nullptr) return nullptr;
  return OpenFileUtf8((folder + relative).c_str(), mode);
}

}  // namespace

FILE* OpenVoiceDataFile(const char* name) { return OpenFrom(CurrentFolderPath(), name, "rb"); }

FILE* OpenVoiceDataFileMode(const char* name, const char* mode) {
  return OpenFrom(SingingDataFolderPath(), name, mode);
}
