// The update check: the maker's update server is asked whether a newer
// version exists, and for newer copies of the data files, which go to the
// "Updates" folder of the user's tree. At start-up every three days when
// the preference "CheckUpdate" is on, and from the Internet menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The script of the update server that answers both kinds of request.
constexpr char kVersionScript[] = "cgi-bin/getvers/getvers.pl?";
// The status of a version query.
enum : int16_t {
  kVersionQueryDone = 0,
  kVersionKeyMissing = 1,  // the answer lacks "KRVP-VERS="
  kVersionEmptyAnswer = 2,
  kVersionNoAnswer = 3,    // the server could not be reached or answered wrongly
};
// Version texts, local and the server's, with their NUL.
constexpr size_t kVersionTextSize = 256;
// The check file holds seconds since 1904; the system counts from 1970.
constexpr uint64_t kSecondsFrom1904To1970 = 2082844800ULL;
constexpr uint64_t kUpdateCheckInterval = 3 * 24 * 3600;
// The longest "Message=" text shown.
constexpr size_t kServerMessageCap = 255;

// The whole check: automatic at start-up (only when due, questions asked,
// nothing reported) or from the menu (no question, the outcome reported).
void CheckForUpdates(bool automatic);
// True when the server's version is newer than the local one. status: one
// of the codes above.
bool QueryLatestVersion(char* serverVersion, bool silent, char* localVersion, int16_t* status);
// QueryLatestVersion with the application's folder current, the folder
// stack restored around it.
bool RunVersionQuery(bool silent, char* localVersion, char* serverVersion, int16_t* status);
// The number that orders version texts ("1.2.3a1 Build 12AB"): each of the
// major, minor and patch parts outweighs all lower ones while those stay
// below 30; a lower-case letter and a number may follow the patch.
int64_t VersionNumber(const char* text);
// True when the automatic check is due (three days after the last one);
// the time is then recorded.
bool IsUpdateCheckTime();
// (ForgetLastUpdateCheck, which the Updates folder's making calls, is the
// installation's.)
// Asks the server for a newer copy of every file below the current folder;
// true when one was answered. ask: each copy is offered as a question.
bool UpdateDataFiles(bool ask = false);
// The same for the file name of folder (a path ending in '/'): true when
// the server sent new contents, kept or not.
bool UpdateDataFile(const char* folder, const char* name, bool ask = false);
// The same for the files below folder; report (or null) receives the path
// of every copy written, and every request that failed with its reason.
struct DataFileReport {
  std::vector<std::string> written;
  std::vector<std::string> refused;
};
bool UpdateDataFilesIn(const char* folder, bool ask, DataFileReport* report);
bool UpdateDataFileIn(const char* folder, const char* name, bool ask, DataFileReport* report);
// Opens the download page in the system's browser and ends the program.
[[noreturn]] void OpenDownloadPage();

// ---- The forms of the answers ----

// The server's version text after "KRVP-VERS=" up to the first byte below
// 0x20, cut to fit version (kVersionTextSize bytes). False when the key is
// missing.
bool ReadServerVersion(const char* body, size_t size, char* version);
// What the answer's cookies ask: a message to show, and whether the
// program is to quit.
struct ServerRequests {
  std::string message;
  bool quit;
};
ServerRequests ReadServerRequests(const char* cookies);
// How a server's quit ends the process: through the program's quit steps,
// or, in a developer's tool that holds none of the program's documents and
// lists (which the quit steps would write empty), at once. Set once at
// start.
enum class ServerQuit { kQuitSteps, kEndTool };
extern ServerQuit gServerQuit;
// Shows the message; a quit goes through the program's quit steps and ends
// the process when they allow it.
void ApplyServerRequests(const char* cookies);
// The download page's address for the interface language; false when no
// update server is configured.
bool DownloadPageAddress(std::string* address);
