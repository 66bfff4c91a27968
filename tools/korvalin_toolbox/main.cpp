// korvalin-toolbox: a developer's window on the toolbox layer's windows,
// menus and dialogs. The first argument names the command; each command
// lives in its own file.
#include <cstdio>
#include <cstring>

#include "tools/korvalin_toolbox/commands.h"

int main(int argc, char** argv) {
  if (argc >= 2)
    for (const ToolboxCommand& command : kToolboxCommands)
      if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  for (const ToolboxCommand& command : kToolboxCommands) std::fprintf(stderr, "usage: korvalin-toolbox %s\n", command.usage);
  return 2;
}
