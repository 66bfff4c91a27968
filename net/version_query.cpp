// The version query: the local version text against the server's, and what
// the server asks through its cookies.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/installation.h"
#include "app/shell/language.h"
#include "app/shell/shutdown.h"
#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/http_exchange.h"
#include "net/internet_settings.h"
#include "net/update_check.h"
#include "platform/process.h"
#include "toolbox/core/folders.h"

namespace {

constexpr char kTestVersionMark = static_cast<char>(167);
// A part of a version beyond this is read as this: the number stays exact
// for every real version and cannot overflow for a forged one.
constexpr int64_t kVersionPartCap = 1000000;

// "%ld" on a version part: blanks, a sign, digits. False when no digit.
bool ReadVersionPart(const char** text, int64_t* value) {
  // The text is read through a copy: the caller's position and value change only on success, so a
  // part that fails keeps its 0 in VersionNumber.
  const char* p = *text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t v = 0;
  // Digits past the cap are skipped but still consumed, so the position ends behind the whole
  // number. "12345678" stops growing at 1234567 and is then cut to 1000000.
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (v < kVersionPartCap) v = v * 10 + (*p - '0');
  if (v > kVersionPartCap) v = kVersionPartCap;
  *value = negative ? -v : v;
  *text = p;
  return true;
}

}  // namespace

// The weights are powers of 30 times 30: 900 for the patch, 27000 for the minor and 810000 for the
// major part. "1.2.3" gives 810000 + 54000 + 2700 = 866700. Null and a text without a leading
// number give 0.
int64_t VersionNumber(const char* text) {
  int64_t major = 0, minor = 0, patch = 0;
  const char* p = text ? text : "";
  // Missing parts count as 0: "2.1" gives 2 * 810000 + 27000 = 1647000. The failed test for a dot
  // may move p past the terminating zero, but the chain stops there and p is not read again.
  if (!ReadVersionPart(&p, &major) || *p++ != '.' || !ReadVersionPart(&p, &minor) || *p++ != '.' ||
      !ReadVersionPart(&p, &patch))
    return major * 810000 + minor * 27000 + patch * 900;
  int64_t number = major * 810000 + minor * 27000 + patch * 900;
  // The suffix is the next word, blanks skipped ("1.0.6 Build 12" gives
  // "Build", which adds nothing).
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // Each letter is worth 30 more than the one before it, so "1.2.3a" gives 866730 and "1.2.3b"
  // 866760.
  if (*p >= 'a' && *p <= 'z') number += (*p - 'a' + 1) * 30;
  if (*p && !std::isspace(static_cast<unsigned char>(*p))) {
    const char* after = p + 1;
    int64_t n = 0;
    // Subtracting 29 puts low numbers before the bare letter: "1.2.3a1" gives 866702, "1.2.3a2"
    // 866703 and "1.2.3a" 866730. A 0 counts as no number. The blank test is needed because
    // ReadVersionPart would skip blanks and take a number from the next word.
    if (!std::isspace(static_cast<unsigned char>(*after)) && ReadVersionPart(&after, &n) && n != 0) number += n - 29;
  }
  return number;
}

bool ReadServerVersion(const char* body, size_t size, char* version) {
  const std::string key = std::string(GetProductCode()) + "-VERS=";
  const std::string text(body, size);
  const size_t at = text.find(key);
  // Cleared before the search result is tested, so a missing key leaves an empty text and not old
  // bytes.
  version[0] = 0;
  if (at == std::string::npos) return false;
  size_t from = at + key.size();
  size_t length = 0;
  // The byte is compared as unsigned; as a signed char, anything from 0x80 up would be negative
  // and end the version early. The second limit keeps one byte for the terminating zero, so at
  // most 255 bytes are copied.
  while (from + length < size && static_cast<uint8_t>(body[from + length]) >= 0x20 &&
         length + 1 < kVersionTextSize)
    ++length;
  std::memcpy(version, body + from, length);
  version[length] = 0;
  return true;
}

// "Message=Hello; Action=Quit" gives the message "Hello" and quit true. Null cookies ask for
// nothing.
ServerRequests ReadServerRequests(const char* cookies) {
  ServerRequests requests = {"", false};
  const std::string text = cookies ? cookies : "";
  const size_t at = text.find("Message=");
  if (at != std::string::npos) {
    const size_t from = at + std::strlen("Message=");
    const size_t end = text.find(';', from);
    // Without a semicolon the message runs to the end of the cookies.
    requests.message = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (requests.message.size() > kServerMessageCap) requests.message.resize(kServerMessageCap);
  }
  requests.quit = text.find("Action=Quit") != std::string::npos;
  return requests;
}

ServerQuit gServerQuit = ServerQuit::kQuitSteps;

void ApplyServerRequests(const char* cookies) {
  const ServerRequests requests = ReadServerRequests(cookies);
  // The message is shown before any quit, because the quit may end the process. It is passed as an
  // argument, so percent signs in the server's text are not read as formats.
  if (!requests.message.empty()) ReportError("%s", requests.message.c_str());
  if (!requests.quit) return;
  if (gServerQuit == ServerQuit::kEndTool) {
    ReportError("The update server asked the program to quit.");
    PlatformExit(0);
  }
  // Through the quit steps, so that no document is lost unasked.
  if (PrepareToQuit()) PlatformExit(0);
}

// Both version buffers must hold kVersionTextSize bytes. The status starts as no answer and
// changes only once a body has arrived, so the early return needs no status of its own.
bool QueryLatestVersion(char* serverVersion, bool silent, char* localVersion, int16_t* status) {
  serverVersion[0] = 0;
  *status = kVersionNoAnswer;
  const bool released = GetApplicationVersionString(localVersion, false);
  char address[kServerAddressSize + 512];
  std::string host, path;
  const char* base = InternetSettingsAtHand().updateServer;
  if (!ServerScriptAddress(base, kVersionScript, address, sizeof address) ||
      !SplitHttpsAddress(address, &host, &path)) {
    HttpFailure(false, "The update server is not configured (\"UpdateServer\" in %s).", kInternetSettingsName);
    return false;
  }
  char query[kVersionTextSize + 64];
  std::snprintf(query, sizeof query, "%sprod=%s&vers=%s&lang=%d", released ? "" : "beta=1&", GetProductCode(),
                localVersion, gInterfaceLanguage);
  // kVersionScript ends in "?", so the query follows without a separator, for example
  // "prod=...&vers=1.2.3&lang=1".
  path += query;
  // The installation is named by its identifier only: the user's address
  // never leaves with the request.
  const std::string cookie = std::string("id=") + GetInstallationId();
  Handle cookies = NewHandle(0);
  Handle body = HttpGet(host.c_str(), path.c_str(), true, false, cookie.c_str(), cookies);
  bool newer = false;
  if (body) {
    // The last byte of the handle is not counted as part of the answer, so a handle of one byte is
    // an empty answer.
    const size_t size = static_cast<size_t>(GetHandleSize(body)) - 1;
    if (size == 0) {
      *status = kVersionEmptyAnswer;
    } else if (ReadServerVersion(*body, size, serverVersion)) {
      *status = kVersionQueryDone;
      // An equal version is not newer.
      newer = VersionNumber(serverVersion) > VersionNumber(localVersion);
    } else {
      *status = silent ? kVersionQueryDone : kVersionKeyMissing;
    }
    DisposeHandle(body);
  }
  // The cookies are handled last, when the status and versions are set, because a quit may end the
  // process here. If the quit is refused, the caller still gets the result.
  if (cookies && GetHandleSize(cookies) > 0) ApplyServerRequests(*cookies);
  if (cookies) DisposeHandle(cookies);
  return newer;
}

// The two version buffers stand here in the opposite order to QueryLatestVersion; swapping them
// would reverse the comparison shown to the user.
bool RunVersionQuery(bool silent, char* localVersion, char* serverVersion, int16_t* status) {
  PushPath();
  EnterInstallationFolder();
  const bool newer = QueryLatestVersion(serverVersion, silent, localVersion, status);
  PopPath();
  return newer;
}
