/*
 * Keeps what belongs to one installation: its identifier, its folder for updates and the choice
 * between an installed data file and a newer update of it. The updates folder is made on first
 * use, and its outcome and folder ID are kept in two globals until ForgetUpdatesFolder resets
 * them. Selecting a data file works by changing the current folder, so callers that need their own
 * folder back must save it, as OpenNewestDataFile does. Base64 encoding for handles and strings
 * closes the file.
 */
#include "app/shell/installation.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/language.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"

namespace {

constexpr int kInstallationIdLength = 16;
// Stays empty until LoadInstallationId succeeds, and is emptied again at the start of each load.
char gInstallationId[kInstallationIdLength + 1] = "";

enum class UpdatesState { kNotMade, kMade, kFailed };
// kFailed is remembered like success, so a folder that cannot be made is reported once and not at
// every data file.
UpdatesState gUpdatesState = UpdatesState::kNotMade;
int32_t gUpdatesFolder = 0;

std::string FolderPath(int32_t id) {
  char path[kFolderPathSize];
  GetApplicationFolderPath(id, path);
  return path;
}

int32_t CurrentID() {
  int32_t id = 0;
  GetCurrentFolder(nullptr, nullptr, &id);
  return id;
}

// Reads up to 16 characters, so the text must be that long or end in a zero, which is not a
// hexadecimal digit and stops the loop.
bool IsInstallationId(const char* text) {
  for (int i = 0; i < kInstallationIdLength; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The file's modification time in seconds since 1970; false when unknown.
bool ModificationTime(const std::string& path, int64_t* seconds) {
  FileTime time;
  if (!GetFileTimeUtf8(path.c_str(), &time)) return false;
  constexpr uint64_t kUnitsPerSecond = 10000000ULL;
  // File times count units of 100 nanoseconds from 1601. 116444736000000000 units are 11644473600
  // seconds, which gives 0, the start of 1970.
  constexpr uint64_t k1601To1970 = 11644473600ULL;
  *seconds = static_cast<int64_t>(time / kUnitsPerSecond) - static_cast<int64_t>(k1601To1970);
  return true;
}

}  // namespace

const char* GetProductCode() { return "KRVP"; }

const char* GetInstallationId() { return gInstallationId; }

// An existing file always wins over making a new identifier. A damaged one is reported and kept,
// not replaced, so the identifier does not change unnoticed.
bool LoadInstallationId() {
  gInstallationId[0] = 0;
  std::string folder = FolderPath(gApplicationFolders.maker);
  if (folder.empty()) {
    ReportErrorAlert("The installation identifier cannot be kept: no settings folder.");
    return false;
  }
  std::string path = folder + "setup.cfg";
  char text[kInstallationIdLength + 1] = "";
  // Twice at most: another instance may make the file between our look and
  // our write.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (FILE* file = OpenFileUtf8(path.c_str(), "rb")) {
      // Reads the 16 digits and leaves the newline that is written after them.
      size_t count = std::fread(text, 1, kInstallationIdLength, file);
      std::fclose(file);
      text[count] = 0;
      if (count != kInstallationIdLength || !IsInstallationId(text)) {
        ReportErrorAlert("The installation identifier file '%s' is damaged.", path.c_str());
        return false;
      }
      std::memcpy(gInstallationId, text, kInstallationIdLength + 1);
      return true;
    }
    // Any 16 digits that stay the same for the installation: the clock and
    // the process make them unlikely to repeat.
    uint64_t ms = PlatformMilliseconds();
    // Both halves are cut to 32 bits because unsigned long may have 64; otherwise "%08lx" could
    // print more than eight digits and the identifier would not be 16 long.
    unsigned long high = static_cast<unsigned long>(std::time(nullptr)) & 0xFFFFFFFFUL;
    unsigned long low =
        static_cast<unsigned long>((ms * 2654435761ULL) ^ PlatformProcessId()) & 0xFFFFFFFFUL;
    // 16 digits, the newline and the terminator take 18 bytes.
    char line[kInstallationIdLength + 2];
    std::snprintf(line, sizeof line, "%08lx%08lx\n", high, low);
    PlatformNewFile made = PlatformWriteNewFile(path.c_str(), line, std::strlen(line));
    if (made == PlatformNewFile::kWritten) {
      std::memcpy(gInstallationId, line, kInstallationIdLength);
      gInstallationId[kInstallationIdLength] = 0;
      return true;
    }
    // When the file has appeared meanwhile, the second pass reads it, so both instances end up
    // with the same identifier. Another failure would not go away by trying again.
    if (made != PlatformNewFile::kExists) break;
  }
  ReportErrorAlert("The installation identifier file '%s' cannot be written.", path.c_str());
  return false;
}

// On success the version's folder is left current and its ID goes into gUpdatesFolder. On an error
// after the first folder change, the caller's folder is made current again.
OSErr CreatePathUpdates() {
  if (gApplicationFolders.maker == 0) {
    ReportErrorAlert("Can't access to Updates folder, err : %d", dirNFErr);
    return dirNFErr;
  }
  int32_t previous = CurrentID();
  SetCurrentFolderID(gApplicationFolders.maker);
  int32_t updates = 0;
  OSErr error = noErr;
  // Entering is tried first and the folder is created just when that fails, so an existing one is
  // reused. After the creation it has to be entered as well, because that is how its ID is found.
  if (SetCurrentFolderName(kLayerVolume, gApplicationFolders.maker, "Updates") == noErr) {
    updates = CurrentID();
  } else {
    LogPrintf(2, "CreatePathUpdates: creating '%s'", "Updates");
    error = DirCreate(gApplicationFolders.maker, "Updates");
    if (error != noErr) {
      std::fprintf(stderr, "CreatePathUpdates: error, can't  create '%s' err %d\n", "Updates", error);
    } else if (SetCurrentFolderName(kLayerVolume, gApplicationFolders.maker, "Updates") != noErr) {
      error = dirNFErr;
      std::fprintf(stderr, "CreatePathUpdates: error, can't  set '%s' err %d\n", "Updates", error);
    } else {
      updates = CurrentID();
    }
    if (error != noErr) {
      std::fprintf(stderr, "CreatePathUpdates: error, can't set or create '%s'\n", "Updates");
      ReportErrorAlert("Can't access to Updates folder, err : %d", error);
      SetCurrentFolderID(previous);
      return error;
    }
  }

  char version[256];
  GetApplicationVersionString(version, true);
  const char* code = GetProductCode();
  if (!code[0] || !version[0]) {
    // Without a name the folder would be shared by every version.
    ReportErrorAlert(!code[0] ? "CreatePathUpdates: bad program name. Aborting"
                              : "CreatePathUpdates: bad program version. Aborting");
    SetCurrentFolderID(previous);
    return paramErr;
  }
  std::string name = std::string(code) + version;
  if (SetCurrentFolderName(kLayerVolume, updates, name.c_str()) != noErr) {
    LogPrintf(2, "CreatePathUpdates: ok creating subdir '%s'", name.c_str());
    // A missing folder means that this version has not run here before, so the file kept from the
    // last update check is removed before the folder is made.
    ForgetLastUpdateCheck();
    error = DirCreate(updates, name.c_str());
    if (error != noErr) {
      std::fprintf(stderr, "CreatePathUpdates: error, can't create '%s' error %d\n", name.c_str(), error);
    } else if (SetCurrentFolderName(kLayerVolume, updates, name.c_str()) != noErr) {
      error = dirNFErr;
      std::fprintf(stderr, "CreatePathUpdates: error, can't set '%s' error %d\n", name.c_str(), error);
    }
    if (error != noErr) {
      ReportErrorAlert("Can't access to Updates folder, err : %d", error);
      SetCurrentFolderID(previous);
      return error;
    }
  }
  gUpdatesFolder = CurrentID();
  return noErr;
}

// Creation is attempted once. Later calls go straight to the remembered folder ID or return false
// at once, until ForgetUpdatesFolder is called.
bool EnterUpdatesFolder() {
  if (gUpdatesState == UpdatesState::kNotMade)
    gUpdatesState = CreatePathUpdates() == noErr ? UpdatesState::kMade : UpdatesState::kFailed;
  if (gUpdatesState == UpdatesState::kFailed) return false;
  return SetCurrentFolderID(gUpdatesFolder) == noErr;
}

void ForgetLastUpdateCheck() {
  const std::string folder = FolderPath(gApplicationFolders.settings);
  if (!folder.empty()) RemoveFileUtf8((folder + kUpdateCheckFileName).c_str());
}

void ForgetUpdatesFolder() {
  gUpdatesState = UpdatesState::kNotMade;
  gUpdatesFolder = 0;
}

// When the result is true, the current folder is the one to open the file from. A copy in the
// settings folder, if preferred, wins whatever its age; otherwise the base file must exist, and an
// update without one is not considered. A baseFolder of 0 means the folder that is current at the
// call.
bool SelectDataFileFolder(const char* name, int32_t baseFolder, bool preferSettingsFolder) {
  std::string settings = FolderPath(gApplicationFolders.settings);
  if (preferSettingsFolder && !settings.empty() && FileExists((settings + name).c_str())) {
    SetCurrentFolderID(gApplicationFolders.settings);
    return true;
  }
  if (baseFolder != 0) SetCurrentFolderID(baseFolder);
  char current[kFolderPathSize];
  GetApplicationFolderPath(CurrentID(), current);
  std::string base = current;
  int32_t baseID = CurrentID();
  if (!FileExists((base + name).c_str())) return false;
  // Updates are optional: without their folder the base file is used and the call still succeeds.
  if (!EnterUpdatesFolder()) {
    SetCurrentFolderID(baseID);
    return true;
  }
  std::string update = FolderPath(gUpdatesFolder) + name;
  int64_t baseTime = 0;
  int64_t updateTime = 0;
  if (FileExists(update.c_str()) && ModificationTime(update, &updateTime)) {
    // baseTime stays 0 when the time cannot be read, so the update then wins. Equal times also
    // favour the update: 2000 against 2000 keeps it, while 1999 against 2000 deletes it and
    // returns to the base folder.
    ModificationTime(base + name, &baseTime);
    if (updateTime >= baseTime) return true;  // the Updates folder stays current
    RemoveFileUtf8(update.c_str());
  }
  SetCurrentFolderID(baseID);
  return true;
}

FILE* OpenNewestDataFile(const char* name) {
  // SelectDataFileFolder moves the current folder even when it returns false, so PopPath runs in
  // both cases. The caller closes the returned file.
  PushPath();
  FILE* file = nullptr;
  if (SelectDataFileFolder(name, gApplicationFolders.data, true)) {
    char folder[kFolderPathSize];
    GetApplicationFolderPath(CurrentID(), folder);
    file = OpenFileUtf8((std::string(folder) + name).c_str(), "rb");
  }
  PopPath();
  return file;
}

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes count bytes into out (which holds the whole result) and returns
// the number of characters written.
size_t EncodeBase64(const uint8_t* bytes, size_t count, size_t lineLength, char* out) {
  size_t written = 0;
  size_t onLine = 0;
  auto put = [&](char c) {
    out[written++] = c;
    // The break follows each full line, the last one included, and Base64Size counts it the same
    // way.
    if (lineLength && ++onLine == lineLength) {
      out[written++] = '\r';
      out[written++] = '\n';
      onLine = 0;
    }
  };
  for (size_t i = 0; i < count; i += 3) {
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < count) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < count) group |= bytes[i + 2];
    put(kBase64Alphabet[(group >> 18) & 63]);
    put(kBase64Alphabet[(group >> 12) & 63]);
    put(i + 1 < count ? kBase64Alphabet[(group >> 6) & 63] : '=');
    put(i + 2 < count ? kBase64Alphabet[group & 63] : '=');
  }
  return written;
}

size_t Base64Size(size_t count, size_t lineLength) {
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters, and a line length of 8 adds
  // one break of 2, so 10 in all.
  size_t characters = (count + 2) / 3 * 4;
  return characters + (lineLength ? characters / lineLength * 2 : 0);
}

}  // namespace

// Takes over the input handle and disposes of it even when the output cannot be allocated, so the
// caller must not use it again. The result is the caller's.
Handle EncodeBase64Handle(Handle input, int32_t lineLength) {
  if (!input) return nullptr;
  // Rounds the line up to a multiple of four so that no group is split across lines: 61 becomes 64
  // and 76 stays. Zero or a negative length means no breaks.
  size_t line = lineLength > 0 ? (static_cast<size_t>(lineLength) + 3) / 4 * 4 : 0;
  size_t count = static_cast<size_t>(GetHandleSize(input));
  size_t size = Base64Size(count, line);
  Handle output = NewHandle(static_cast<Size>(size));
  if (output) {
    size_t written = EncodeBase64(reinterpret_cast<const uint8_t*>(*input), count, line, *output);
    SetHandleSize(output, static_cast<Size>(written));
  }
  DisposeHandle(input);
  return output;
}

// Encodes in place. Five bytes need 8 characters and a terminator, so a capacity of 9 is just
// enough; with less, the text is left unchanged.
bool EncodeBase64String(char* text, size_t capacity) {
  size_t count = std::strlen(text);
  size_t size = Base64Size(count, 0);
  if (size + 1 > capacity) return false;
  // The output grows by four characters for three bytes read and would overwrite input not yet
  // encoded, so the source has to be a copy.
  std::string copy(text, count);
  size_t written =
      EncodeBase64(reinterpret_cast<const uint8_t*>(copy.data()), count, 0, text);
  text[written] = 0;
  return true;
}
