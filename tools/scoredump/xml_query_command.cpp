// scoredump --xml-query: a path query over a MusicXML file's element tree,
// the way the import reads it.
#include "tools/scoredump/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/import/musicxml/xml_tree.h"

int RunXmlQueryCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scoredump --xml-query PATH FILE\n");
    return 2;
  }
  const char* path = argv[0];
  const char* name = argv[1];
  // Only a plain file is read: a FIFO or a device would block or never end.
  struct stat info;
  if (stat(name, &info) != 0) {
    std::fprintf(stderr, "scoredump: %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "scoredump: %s: not a file\n", name);
    return 1;
  }
  FILE* file = std::fopen(name, "rb");
  if (!file) {
    std::fprintf(stderr, "scoredump: %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  char error[kXMLErrorTextSize];
  MusicXMLRoot* root = ParseMusicXMLTree(nullptr, file, error);
  std::fclose(file);
  if (!root) {
    std::fprintf(stderr, "%s\n", error);
    return 1;
  }
  int32_t count = 0;
  MusicXMLNode** found = QueryXMLTree(root, path, &count);
  const bool complete = MemError() == noErr;
  if (found) DisposePtr(found);
  FreeXMLTree(root);
  if (!complete) {
    std::fprintf(stderr, "scoredump: out of memory\n");
    return 1;
  }
  std::printf("{\"count\": %ld}\n", long(count));
  return 0;
}
