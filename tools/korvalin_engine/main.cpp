// korvalin-engine: a developer's window on the music engine's coders and
// sound services. The first argument names the command; each command lives
// in its own file.
#include <cstdio>
#include <cstring>

#include "audio/export/score_saving.h"
#include "engine/layout/staff_kinds.h"
#include "tools/korvalin_engine/commands.h"

int main(int argc, char** argv) {
  InstallLayoutServices();
  InstallScoreFileRows();
  if (argc >= 2)
    for (const EngineCommand& command : kEngineCommands)
      if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  for (const EngineCommand& command : kEngineCommands) std::fprintf(stderr, "usage: korvalin-engine %s\n", command.usage);
  return 2;
}
