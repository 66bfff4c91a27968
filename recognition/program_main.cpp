#include <strings.h>

#include <cstdio>

#include "platform/process.h"
#include "recognition/command_line.h"
#include "toolbox/core/files.h"
#include "toolbox/core/startup.h"

int ProgramMain(int argc, char** argv) {
  char startFolder[kRestoreFolderCapacity];
  GetCurrentDirectoryUtf8(startFolder, sizeof startFolder);
  // The argument vector comes from the system already split, and paths
  // already use '/': there is nothing to split or convert again.
  SetApplicationName("Korvalin Pro");

  if (argc < 2 || strcasecmp(argv[1], "-c") != 0) {
    std::fprintf(stderr, "Korvalin: the interactive application is not available yet; use -c\n");
    PlatformExit(-1);
  }
  PlatformExit(RunCommandLineJob(argc, argv, startFolder));
}
