/*
 * Opens the two shared resource files, then the pair belonging to the chosen language, and reads
 * strings and versions out of them. The order matters: OpenApplicationResources sets the reference
 * version that a main language file is compared with, and the names of the language files come
 * from string lists in resources already open. The choice travels through gInterfaceLanguage,
 * loaded from and saved to a four-byte settings file. SetInterfaceLanguage ties these together by
 * closing, reopening and, on failure, returning to the former language.
 */
#include "app/shell/language.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/crash_report.h"
#include "audio/export/audio_file_writers.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "toolbox/core/events.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"

// gInterfaceLanguage lives with the drawing layer, which picks interface
// fonts by it.
uint16_t gReferenceResourceVersion = 0;
int16_t gLanguageMainFile = -1;
int16_t gLanguageSecondFile = -1;

namespace {

// 0 unknown, 1 available, 255 not available, by language code.
uint8_t gLanguageAvailable[256] = {};
uint32_t gLastVersionWarning = 0;
bool gVersionWarned = false;

// Shared by the string accessors; room for a 255-byte string made UTF-8.
char gStringBuffer[256 * 3 + 1];

const ResType kStringListType = FourCharCode("STR#");

uint16_t Big16(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// An empty result means there is no settings folder, which callers test before opening. The name
// is appended without a separator, so the folder path has to end in one.
std::string SettingsFile(const char* name) {
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.settings, folder);
  if (!folder[0]) return std::string();
  return std::string(folder) + name;
}

// Resetting the number to -1 makes a second close do nothing; SetInterfaceLanguage relies on this
// when it closes after a failed opening.
void CloseFile(int16_t* refNum) {
  if (*refNum >= 0) CloseResFile(*refNum);
  *refNum = -1;
}

}  // namespace

bool OpenApplicationResources() {
  bool complete = true;
  if (OpenResourceFileInRsrcFolder("AllUniversal.rsr") < 0) {
    ReportLetalError("pdfressources", 176, "Ressource file not found");
    complete = false;
  }
  if (OpenResourceFileInRsrcFolder("KorvalinUN.rsr") < 0) {
    ReportLetalError("pdfressources", 181, "Ressource file not found");
    complete = false;
  }
  // Taken from the current resource file, so this has to stay directly after the opening of
  // KorvalinUN.rsr.
  gReferenceResourceVersion = GetResourceFileVersion(gCurResFile);
  // Availability is judged against the reference version just read.
  std::memset(gLanguageAvailable, 0, sizeof gLanguageAvailable);
  // The crash report cannot read resources when it runs: it takes the
  // version text now that there is one, as do the encoded audio files.
  TakeCrashReportSettings();
  char version[256];
  GetVersionText(version);
  SetEncoderVersionText(version);
  return complete;
}

int16_t OpenResourceFileInRsrcFolder(const char* name) {
  EnterRsrcFolder();
  char fileName[kFolderPathSize];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  SetFileExtension(fileName, sizeof fileName, "rsr");
  // An installation's files are taken from its resources folder only; a
  // build without one finds them where the layer finds its own files.
  char folder[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.rsrc, folder);
  if (!folder[0]) return OpenResFile(fileName);
  std::string path = std::string(folder) + fileName;
  return OpenResFile(path.c_str());
}

uint16_t GetResourceFileVersion(int16_t refNum) {
  if (refNum < 0) return 0;
  int16_t previous = gCurResFile;
  UseResFile(refNum);
  uint16_t version = 0;
  Handle h = Get1Resource(FourCharCode("Rver"), 128);
  if (h && GetHandleSize(h) >= 2) version = Big16(reinterpret_cast<const uint8_t*>(*h));
  UseResFile(previous);
  return version;
}

int16_t SystemLanguageCode() {
  // The first of these that is set names the user's language, as for any
  // program's messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides even when it is not French: LC_ALL=de with LANG=fr_FR
    // gives 1.
    if (value && value[0]) return strncasecmp(value, "fr", 2) == 0 ? 0 : 1;
  }
  return 1;
}

bool ReadLanguageChoice() {
  gInterfaceLanguage = SystemLanguageCode();
  PreservePath();
  EnterSettingsFolder();
  std::string path = SettingsFile("Langue.cfg");
  if (!path.empty()) {
    if (FILE* file = OpenFileUtf8(path.c_str(), "rb")) {
      uint8_t bytes[4];
      size_t count = std::fread(bytes, 1, sizeof bytes, file);
      std::fclose(file);
      // 01 02 00 01 chooses language 1. A short file or another start gives -1, not the system's
      // language, and OpenLanguageResources then falls back to 1.
      if (count == 4 && bytes[0] == 1 && bytes[1] == 2)
        gInterfaceLanguage = static_cast<int16_t>(Big16(bytes + 2));
      else
        gInterfaceLanguage = -1;
    }
  }
  RestorePath();
  return gInterfaceLanguage >= 0;
}

bool SaveLanguageChoice() {
  std::string path = SettingsFile("Langue.cfg");
  if (path.empty()) return false;
  uint8_t bytes[4] = {1, 2, static_cast<uint8_t>(static_cast<uint16_t>(gInterfaceLanguage) >> 8),
                      static_cast<uint8_t>(gInterfaceLanguage & 0xFF)};
  // Written beside and renamed over, so that the choice is never half written.
  std::string temporary = path + "." + std::to_string(PlatformProcessId()) + ".tmp";
  if (PlatformWriteNewFile(temporary.c_str(), bytes, sizeof bytes) != PlatformNewFile::kWritten)
    return false;
  if (RenameFileUtf8(temporary.c_str(), path.c_str()) != 0) {
    RemoveFileUtf8(temporary.c_str());
    return false;
  }
  return true;
}

bool OpenLanguageResources() {
  if (gInterfaceLanguage == -1 && !ReadLanguageChoice()) gInterfaceLanguage = 1;
  char name[256];
  GetIndString(name, gInterfaceLanguage, kLanguageMainFileString);
  if (!name[0]) return false;
  int16_t main = OpenResourceFileInRsrcFolder(name);
  if (main < 0) return false;
  bool matched = GetResourceFileVersion(main) == gReferenceResourceVersion;
  // A main file of another version is closed at once, but the second file is still opened below; a
  // caller that gets false therefore has to call CloseLanguageResources.
  if (!matched) {
    CloseResFile(main);
    WarnLanguageVersion();
  } else {
    gLanguageMainFile = main;
  }
  GetIndString(name, gInterfaceLanguage, kLanguageSecondFileString);
  gLanguageSecondFile = name[0] ? OpenResourceFileInRsrcFolder(name) : -1;
  if (gLanguageSecondFile < 0) ReportLetalError("pdfressources", 302, "Ressource file not found");
  if (!matched) return false;
  OpenLanguageResFile(gInterfaceLanguage);
  return true;
}

void WarnLanguageVersion() {
  uint32_t now = TickCount();
  // The flag lets the first warning through even within 1200 ticks of 0. Unsigned subtraction
  // stays right when the count wraps: from 0xFFFFFFF0 to 0x10 is 32 ticks.
  if (gVersionWarned && now - gLastVersionWarning < 1200) return;
  gVersionWarned = true;
  gLastVersionWarning = now;
  char text[256];
  GetIndString(text, gInterfaceLanguage, kLanguageVersionWarningString);
  // Without a dialog layer yet, the warning goes to the error report.
  ReportErrorAlert("%s", text);
}

bool IsLanguageAvailable(int16_t code) {
  if (code < 0) return false;
  if (code == gInterfaceLanguage) return true;
  uint8_t& known = gLanguageAvailable[code & 0xFF];
  // Only codes below 256 are remembered; a larger one shares its low byte with another code and is
  // tested afresh on each call.
  if (code < 256 && known) return known == 1;
  char name[256];
  GetIndString(name, code, kLanguageMainFileString);
  bool available = false;
  if (name[0]) {
    // OpenResourceFileInRsrcFolder changes the current folder, which a mere test must not leave
    // behind.
    PushPath();
    int16_t refNum = OpenResourceFileInRsrcFolder(name);
    PopPath();
    if (refNum >= 0) {
      available = GetResourceFileVersion(refNum) == gReferenceResourceVersion;
      CloseResFile(refNum);
    }
  }
  if (code < 256) known = available ? 1 : 255;
  return available;
}

void CloseLanguageResources() {
  CloseFile(&gLanguageMainFile);
  CloseFile(&gLanguageSecondFile);
}

bool SetInterfaceLanguage(int16_t code) {
  int16_t previous = gInterfaceLanguage;
  gInterfaceLanguage = code;
  CloseLanguageResources();
  if (!OpenLanguageResources()) {
    // The failed attempt may have left the second file open, so both are closed before the old
    // code is tried.
    CloseLanguageResources();
    gInterfaceLanguage = previous;
    if (!OpenLanguageResources()) {
      CloseLanguageResources();
      ReportErrorAlert("Language resource error !");
      return false;
    }
  }
  // Saved only once the main file is open, so a language that cannot be opened is not remembered.
  // A failed save does not undo the switch.
  SaveLanguageChoice();
  return true;
}

const char* GetAppString(int16_t n) {
  GetIndString(gStringBuffer, kAppStringList, n);
  return gStringBuffer;
}

const char* GetNetString(int16_t n) {
  GetIndString(gStringBuffer, kNetStringList, n);
  return gStringBuffer;
}

int16_t CountInstrumentNames() {
  // A string list starts with its 16-bit count, so the strings need not be walked; a missing or
  // truncated list counts as 0.
  Handle h = GetResource(kStringListType, kInstrumentNameList);
  if (!h || GetHandleSize(h) < 2) return 0;
  return static_cast<int16_t>(Big16(reinterpret_cast<const uint8_t*>(*h)));
}

bool ResourceExists(ResType type, int16_t id) { return GetResource(type, id) != nullptr; }


// Months are counted so that December 2005 is 0, and 32 days of 24 hours per month keep later
// hours larger. 15 March 2024 at 10 h gives month 219, then 219 * 32 + 15 = 7023, then 7023 * 24 +
// 10 = 168562, shown as 29272 in hexadecimal.
long BuildNumber(int year, int month, int day, int hour) {
  return ((static_cast<long>(month) + 12L * year - 24071L) * 32L + day) * 24L + hour;
}

long ProgramBuildNumber() {
  // __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
  static constexpr const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* date = __DATE__;
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(kMonths + 3 * m, date, 3) == 0) month = m;
  int day = std::atoi(date + 4);
  int year = std::atoi(date + 7);
  int hour = std::atoi(__TIME__);
  return BuildNumber(year, month, day, hour);
}

bool GetApplicationVersionString(char* destination, bool shortForm) {
  destination[0] = 0;
  Handle h = GetResource(FourCharCode("vers"), 1);
  if (!h) return false;
  Size size = GetHandleSize(h);
  const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
  if (size < 7) return false;
  // Byte 6 is the length of the short text, which starts at byte 7. A length running past the
  // resource is cut: 10 bytes with a length of 5 yield 3 characters. The length is at most 255, so
  // the terminator fits in 256 bytes.
  size_t length = bytes[6];
  if (7 + static_cast<Size>(length) > size) length = static_cast<size_t>(size - 7);
  std::memcpy(destination, bytes + 7, length);
  destination[length] = 0;
  bool release = std::memchr(destination, 167, length) == nullptr;
  if (!shortForm) {
    size_t used = std::strlen(destination);
    std::snprintf(destination + used, 256 - used, " Build %lX", ProgramBuildNumber());
  }
  return release;
}

void GetVersionText(char* destination) { GetApplicationVersionString(destination, false); }
