// scoredump: a developer's window on the engine's score model. The first
// option names the command; each command lives in its own file.
#include <cstdio>
#include <cstring>

#include "tools/scoredump/commands.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--script") == 0) return ScriptCommand(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: scoredump --script FILE\n");
  return 1;
}
