// korvalin-net: a developer's window on the network services. "get URL"
// writes the body of an https address on standard output (or, with
// "--to FILE", into a new file); "post URL FILE" posts the file's bytes and
// prints the server's answer; "update-check" and "mail" run the update
// check and the support e-mail as the program does. Options: "--cookie TEXT", "--proxy KIND
// HOST:PORT [USER:PASSWORD]" (KIND as the preference "ProxyType": 1 HTTP,
// 2 SOCKS 4, 3 SOCKS 5), and "--server URL" in place of the servers of
// "Internet.cfg". Exit 0, or the error text and 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/preferences/preferences.h"
#include "app/shell/application_folders.h"
#include "app/shell/language.h"
#include "engine/model/engine_messages.h"
#include "net/http_client.h"
#include "net/internet_settings.h"
#include "net/sockets.h"
#include "toolbox/core/files.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/startup.h"
#include "tools/net/net_commands.h"

namespace {

constexpr char kUsage[] =
    "usage: korvalin-net [options] get URL [--to FILE]\n"
    "       korvalin-net [options] post URL FILE\n"
    "       korvalin-net [options] update-check [--data FOLDER]\n"
    "       korvalin-net [options] mail --from ADDRESS --subject TEXT --body FILE [--attach FILE] [--print]\n"
    "       korvalin-net [options] share-search WORDS... [--sort KIND]\n"
    "       korvalin-net share-package IN.xml OUT\n"
    "       korvalin-net thumbnail IN.png OUT.png\n"
    "options: --cookie TEXT, --proxy KIND HOST:PORT [USER:PASSWORD], --server URL\n";

// ReadProxy uses this to keep a URL, which also holds a colon, from being taken for USER:PASSWORD.
bool IsAddress(const char* text) { return std::strstr(text, "://") != nullptr; }

// "--proxy KIND HOST:PORT [USER:PASSWORD]" from argv[i]; advances i.
bool ReadProxy(int argc, char** argv, int* i) {
  // Both KIND and HOST:PORT must follow; *i moves only after they have been checked, and ends on
  // the last word used, since the loop in ReadOptions steps past it.
  if (*i + 2 >= argc) return false;
  const std::string kind = argv[*i + 1];
  if (kind.size() != 1 || kind[0] < '0' || kind[0] > '3') return false;
  const std::string hostPort = argv[*i + 2];
  // The last colon separates the port, so a host may hold colons itself: "[::1]:8080" gives
  // "[::1]" and "8080". An empty host or port is refused.
  const size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == hostPort.size()) return false;
  *i += 2;
  std::string user;
  std::string password;
  bool authenticate = false;
  // The credentials are optional, so the next word is taken only if it looks like them: a colon,
  // no leading '-', no "://". In "--proxy 1 localhost:8080 get URL" the word "get" has no colon
  // and stays the subcommand.
  if (*i + 1 < argc && argv[*i + 1][0] != '-' && !IsAddress(argv[*i + 1]) && std::strchr(argv[*i + 1], ':')) {
    const std::string credentials = argv[++*i];
    // Split at the first colon, so that a password may contain more of them: "u:p:q" gives user
    // "u" and password "p:q".
    const size_t split = credentials.find(':');
    user = credentials.substr(0, split);
    password = credentials.substr(split + 1);
    authenticate = true;
  }
  SetProxySettings(kind[0] - '0', authenticate ? 1 : 0, 1, hostPort.substr(0, colon).c_str(),
                   hostPort.substr(colon + 1).c_str(), user.c_str(), password.c_str());
  return true;
}

// Options and plain words may be mixed in any order; the words keep theirs, so words[0] is the
// subcommand. A value is taken as it stands, even with a leading '-', and a repeated option
// overwrites the earlier value. An option whose value is missing fails its own test and is refused
// by the '-' branch further down.
bool ReadOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--cookie" && i + 1 < argc) {
      options->cookie = argv[++i];
    } else if (word == "--to" && i + 1 < argc) {
      options->toFile = argv[++i];
    } else if (word == "--server" && i + 1 < argc) {
      options->server = argv[++i];
      // The longest address accepted leaves room for the terminating zero, so UseServer never
      // copies a shortened one.
      if (options->server.size() >= kServerAddressSize) return false;
    } else if (word == "--data" && i + 1 < argc) {
      options->dataFolder = argv[++i];
    } else if (word == "--from" && i + 1 < argc) {
      options->from = argv[++i];
    } else if (word == "--subject" && i + 1 < argc) {
      options->subject = argv[++i];
      options->hasSubject = true;
    } else if (word == "--body" && i + 1 < argc) {
      options->bodyFile = argv[++i];
    } else if (word == "--attach" && i + 1 < argc) {
      options->attachFile = argv[++i];
    } else if (word == "--sort" && i + 1 < argc) {
      const std::string kind = argv[++i];
      // Exactly one digit from 0 to 8; "10" or an empty value ends in the usage text.
      if (kind.size() != 1 || kind[0] < '0' || kind[0] > '8') return false;
      options->sortKind = static_cast<int16_t>(kind[0] - '0');
    } else if (word == "--print") {
      options->print = true;
    } else if (word == "--proxy") {
      if (!ReadProxy(argc, argv, &i)) return false;
    } else if (word.size() > 1 && word[0] == '-') {
      // A single "-" is not refused here but kept as a plain word.
      return false;
    } else {
      options->words.push_back(word);
    }
  }
  return true;
}

// The flush is part of the test because stdio may hold the bytes back, and a full disk would
// otherwise show up only after success was reported. Zero bytes count as written.
bool WriteAll(const char* bytes, size_t size, FILE* file) {
  return std::fwrite(bytes, 1, size, file) == size && std::fflush(file) == 0;
}

// Expects words[1] to exist, which main guarantees by checking the word count before the call.
int Get(const Options& options) {
  std::string host;
  std::string path;
  if (!SplitHttpsAddress(options.words[1].c_str(), &host, &path))
    return Fail("'%s' is not an https address", options.words[1].c_str());
  const char* cookie = options.cookie.empty() ? nullptr : options.cookie.c_str();
  if (!options.toFile.empty()) {
    // A file comes as the program fetches files: without cookies.
    if (cookie) return Fail("%s", "--cookie is not sent with --to");
    if (HttpGetToFile(host.c_str(), path.c_str(), options.toFile.c_str()) != 0)
      return Fail("%s", GetHttpErrorText());
    return 0;
  }
  // The returned handle belongs to this function, which disposes of it after the write, whatever
  // the outcome. Its size comes from the handle, so a body with zero bytes is written in full.
  Handle body = HttpGet(host.c_str(), path.c_str(), false, true, cookie, nullptr);
  if (!body) return Fail("%s", GetHttpErrorText());
  const bool written = WriteAll(*body, static_cast<size_t>(GetHandleSize(body)), stdout);
  DisposeHandle(body);
  return written ? 0 : Fail("%s", "cannot write the standard output");
}

int Post(const Options& options) {
  FILE* file = std::fopen(options.words[2].c_str(), "rb");
  if (!file) return Fail("cannot open '%s'", options.words[2].c_str());
  std::string bytes;
  char buffer[65536];
  size_t n;
  // The size is tested before each append, so the buffer can pass the cap by at most one block;
  // that excess is what the check after the loop recognises.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= kFileAnswerCap)
    bytes.append(buffer, n);
  // The error flag has to be read before fclose, after which the stream may no longer be used.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return Fail("cannot read '%s'", options.words[2].c_str());
  if (bytes.size() > kFileAnswerCap) return Fail("'%s' is too large", options.words[2].c_str());
  // The address goes on unsplit, unlike in Get. The bytes are passed with their count, so binary
  // files with zero bytes are posted whole.
  Handle answer = HttpPostToAddress(options.words[1].c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!answer) return Fail("%s", GetHttpErrorText());
  const bool written = WriteAll(*answer, static_cast<size_t>(GetHandleSize(answer)), stdout);
  DisposeHandle(answer);
  return written ? 0 : Fail("%s", "cannot write the standard output");
}

// Has to run after every LoadInternetSettings, which would otherwise leave the loaded servers in
// place of the one from --server. Without that option the loaded ones stay.
void UseServer(const Options& options) {
  if (options.server.empty()) return;
  for (char* field : {gInternetSettings.sharingServer, gInternetSettings.updateServer, gInternetSettings.supportServer})
    std::snprintf(field, kServerAddressSize, "%s", options.server.c_str());
}

}  // namespace

// The format must hold exactly one %s, because one text is passed on; a fixed message therefore
// goes in as the text with "%s" as the format. Returning 1 lets a command end with "return
// Fail(...)".
int Fail(const char* format, const char* text) {
  std::fprintf(stderr, "korvalin-net: ");
  std::fprintf(stderr, format, text);
  std::fprintf(stderr, "\n");
  return 1;
}

bool StartApplicationPart(const Options& options) {
  // The program's folder is the installation, as for the program itself.
  char program[kFolderPathSize];
  if (!GetModulePathUtf8(program, sizeof program)) {
    Fail("%s", "the program file cannot be found");
    return false;
  }
  // "/opt/k/tool" is cut to "/opt/k". For a program directly in the root the slash itself is kept,
  // giving "/" and not an empty path.
  if (char* slash = std::strrchr(program, '/')) slash[slash == program ? 1 : 0] = 0;
  // From here on relative paths start at the program's folder. MailCommand and UpdateCheckCommand
  // therefore open or resolve the paths of the command line before they call this function.
  if (SetCurrentDirectoryUtf8(program) != 0) {
    Fail("cannot enter '%s'", program);
    return false;
  }
  if (!SetUpApplicationFolders() || !OpenApplicationResources()) return false;
  ReadLanguageChoice();
  // The diagnostic block of a mail tells the settings that differ.
  FillPreferenceDefaults(&gPreferences);
  // Must follow the defaults, which would otherwise overwrite what was loaded.
  LoadPreferences(&gPreferences);
  // main has loaded these once already; this second load comes after the folders are set up, and
  // the --server choice has to be laid over it again.
  LoadInternetSettings();
  UseServer(options);
  return true;
}

int main(int argc, char** argv) {
  LoadInternetSettings();
  Options options = {};
  if (!ReadOptions(argc, argv, &options) || options.words.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  UseServer(options);
  // The reference is valid because an empty word list has already ended in the usage text.
  const std::string& command = options.words[0];
  // The word counts tested here and below are what allow the commands to index words without
  // checks of their own. A known command with a wrong count matches nothing and falls through to
  // the usage text.
  if (command == "update-check" && options.words.size() == 1) return UpdateCheckCommand(options);
  if (command == "mail" && options.words.size() == 1) return MailCommand(options);
  if (command == "share-search" && options.words.size() >= 2) return ShareSearchCommand(options);
  if (command == "share-package" && options.words.size() == 3) return SharePackageCommand(options);
  if (command == "thumbnail" && options.words.size() == 3) return ThumbnailCommand(options);
  // The tool prints the client's messages itself.
  gEngineMessagesSilenced = 1;
  if (command == "get" && options.words.size() == 2) return Get(options);
  // --to belongs to get alone of these two; together with post it leads to the usage text.
  if (command == "post" && options.words.size() == 3 && options.toFile.empty()) return Post(options);
  std::fputs(kUsage, stderr);
  return 1;
}
