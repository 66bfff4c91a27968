// korvalin-engine web-data IN OUT.tlvweb [--setup FILE]: the whole data
// file of a score's web page, without page pictures or progress window. A
// MusicXML or MXL input is handed over as the recognised text, so that the
// "xml" and "mxl" files embed. The program starts first as a command-line
// job does (the audio tracks need the sound base). OUT is written only
// when the whole tree was made.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "app/shell/language.h"
#include "audio/export/web/web_data.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "recognition/command_line.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/files.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

struct WebDataRequest {
  std::string input;
  std::string output;
  std::string setup;
};
WebDataRequest gWebData;

bool WriteHandleToFile(FILE* file, void* context) {
  Handle h = static_cast<Handle>(context);
  const auto n = static_cast<size_t>(GetHandleSize(h));
  return n == 0 || std::fwrite(*h, 1, n, file) == n;
}

// An existing destination that is not a plain file (a device, a folder)
// is never replaced.
bool DestinationIsWritable(const char* path) {
  struct stat info;
  return stat(path, &info) != 0 || S_ISREG(info.st_mode);
}

int WriteWebData() {
  const char* input = gWebData.input.c_str();
  const char* output = gWebData.output.c_str();
  TlvWebOptions options;
  InitTlvWebOptions(&options);
  if (!gWebData.setup.empty() && !LoadTlvWebOptions(gWebData.setup.c_str(), &options)) {
    std::fprintf(stderr, "korvalin-engine: cannot read the option file \"%s\"\n", gWebData.setup.c_str());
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
  Handle bytes = NewHandle(0);
  bool written = false;
  if (bytes) {
    gEngineStream.compression = 0;
    BeginMemoryStream(bytes);
    gEngineStream.writeError = 0;
    written = WriteTlvWebDataTree(&document, &options) && !gEngineStream.writeError;
    EndMemoryStream();
    SelectStreamCallbacks();
  }
  int code = 0;
  if (!written) {
    std::fprintf(stderr, "korvalin-engine: the web data of \"%s\" was not made%s\n", input, options.errorText);
    code = 1;
  } else if (!ReplaceFileContents(output, WriteHandleToFile, bytes)) {
    std::fprintf(stderr, "korvalin-engine: cannot write \"%s\"\n", output);
    code = 1;
  }
  if (bytes) DisposeHandle(bytes);
  if (options.musicXMLText) DisposeHandle(options.musicXMLText);
  FreeMusicDocument(&document);
  return code;
}

int RunWebData(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  return WriteWebData();
}

}  // namespace

int WebDataCommand(int argc, char** argv) {
  gWebData = WebDataRequest{};
  if (argc == 4 && std::strcmp(argv[2], "--setup") == 0) {
    gWebData.setup = FromStartFolder(argv[3]);
    argc = 2;
  }
  if (argc != 2) return Usage("web-data");
  gWebData.input = FromStartFolder(argv[0]);
  gWebData.output = FromStartFolder(argv[1]);
  if (!DestinationIsWritable(gWebData.output.c_str())) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" is not a file that can be replaced\n", argv[1]);
    return 1;
  }
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, RunWebData);
}
