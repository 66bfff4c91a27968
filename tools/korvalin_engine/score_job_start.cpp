#include "tools/korvalin_engine/score_job_start.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app/shell/application_folders.h"
#include "app/shell/application_hooks.h"
#include "app/shell/application_startup.h"
#include "app/shell/language.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_model.h"
#include "recognition/web_score_options.h"
#include "toolbox/core/memory.h"
#include "recognition/command_line.h"
#include "toolbox/core/startup.h"
#include "tools/korvalin_engine/command_files.h"

namespace {

ScoreJobFiles gFiles;
int (*gWork)(const ScoreJobFiles& files) = nullptr;

int StartAndWork(int, char**) {
  if (!SetUpApplicationFolders()) return 1;
  gCommandLineJob = 1;
  InitApplication(false);
  SendMessagesToConsole();
  return gWork(gFiles);
}

}  // namespace

int RunScoreJobCommand(int argc, char** argv, const char* name, int (*work)(const ScoreJobFiles& files)) {
  gFiles = ScoreJobFiles{};
  gWork = work;
  if (argc == 4 && std::strcmp(argv[2], "--setup") == 0) {
    gFiles.setup = FromStartFolder(argv[3]);
    argc = 2;
  }
  if (argc != 2) return Usage(name);
  gFiles.input = FromStartFolder(argv[0]);
  gFiles.output = FromStartFolder(argv[1]);
  struct stat info;
  if (stat(gFiles.output.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" is not a file that can be replaced\n", argv[1]);
    return 1;
  }
  InstallApplicationHooks();
  SendMessagesToConsole();
  char* arguments[] = {const_cast<char*>("korvalin-engine"), nullptr};
  return WinMain(1, arguments, StartAndWork);
}

bool OpenWebScore(const ScoreJobFiles& files, TlvWebOptions* options, MusicDocument* document) {
  InitTlvWebOptions(options);
  if (!files.setup.empty() && !LoadTlvWebOptions(files.setup.c_str(), options)) {
    std::fprintf(stderr, "korvalin-engine: cannot read the option file \"%s\"\n", files.setup.c_str());
    return false;
  }
  const char* input = files.input.c_str();
  if (!OpenPartitionFile(document, input, nullptr, "", 1, 0) || !document->currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", input);
    FreeMusicDocument(document);
    return false;
  }
  if (IsMusicXMLPath(input)) options->musicXMLText = ReadMusicXMLScoreText(input);
  GetApplicationVersionString(options->appVersion, false);
  return true;
}

void CloseWebScore(TlvWebOptions* options, MusicDocument* document) {
  if (options->musicXMLText) DisposeHandle(options->musicXMLText);
  options->musicXMLText = nullptr;
  FreeMusicDocument(document);
}
