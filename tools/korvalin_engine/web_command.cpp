// korvalin-engine web IN OUT.html [--setup FILE]: the web page of a score
// without page pictures (the score as the engine lays it out). A MusicXML
// or MXL input is handed over as the recognised text, so that the "xml"
// and "mxl" files embed. The program starts first as a command-line job
// does. OUT is written only when the whole page was made.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "app/shell/language.h"
#include "app/webexport/web_export.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "recognition/command_line.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

struct WebRequest {
  std::string input;
  std::string output;
  std::string setup;
};
WebRequest gWeb;

int WritePage() {
  const char* input = gWeb.input.c_str();
  TlvWebOptions options;
  InitTlvWebOptions(&options);
  if (!gWeb.setup.empty() && !LoadTlvWebOptions(gWeb.setup.c_str(), &options)) {
    std::fprintf(stderr, "korvalin-engine: cannot read the option file \"%s\"\n", gWeb.setup.c_str());
    return 1;
  }
  MusicDocument document{};
  if (!OpenPartitionFile(&document, input, nullptr, "", 1, 0) || !document.currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", input);
    FreeMusicDocument(&document);
    return 1;
  }
  if (IsMusicXMLPath(input)) options.musicXMLText = ReadMusicXMLScoreText(input);
  GetApplicationVersionString(options.appVersion, false);
  std::snprintf(document.file.fileName, sizeof document.file.fileName, "%s", input);
  const bool written = WriteTlvWebPage(&options, &document, TlvWebProviders{}, gWeb.output.c_str(), nullptr);
  if (!written) std::fprintf(stderr, "korvalin-engine: the web page of \"%s\" was not made: %s\n", input,
                             options.errorText);
  if (options.musicXMLText) DisposeHandle(options.musicXMLText);
  FreeMusicDocument(&document);
  return written ? 0 : 1;
}

int RunWeb(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  return WritePage();
}

}  // namespace

int WebCommand(int argc, char** argv) {
  gWeb = WebRequest{};
  if (argc == 4 && std::strcmp(argv[2], "--setup") == 0) {
    gWeb.setup = FromStartFolder(argv[3]);
    argc = 2;
  }
  if (argc != 2) return Usage("web");
  gWeb.input = FromStartFolder(argv[0]);
  gWeb.output = FromStartFolder(argv[1]);
  struct stat info;
  if (stat(gWeb.output.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" is not a file that can be replaced\n", argv[1]);
    return 1;
  }
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunWeb);
}
