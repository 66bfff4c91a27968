// scoredump: developer views of what the import reads, chosen by the first
// option.
#include <cstdio>
#include <cstring>

#include "tools/scoredump/xml_query_command.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--xml-query") == 0) return RunXmlQueryCommand(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: scoredump --xml-query PATH FILE\n");
  return 2;
}
