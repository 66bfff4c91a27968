// A resource file of the program's data folders: opened, then every
// resource of every type loaded and a string list read.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "toolbox/core/files.h"
#include "toolbox/core/resources.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};
std::string gFolder;

void Remove() {
  std::remove((gFolder + "/Fuzz.rsr").c_str());
  std::remove(gFolder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-fuzz-rsrc-XXXXXX";
  if (!mkdtemp(&pattern[0])) return 0;
  gFolder = pattern;
  SetCurrentDirectoryUtf8(gFolder.c_str());
  atexit(Remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty()) return 0;
  SetPlatformAlert(&kSilent);
  FILE* file = std::fopen((gFolder + "/Fuzz.rsr").c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;
  const int16_t ref = OpenResFile("Fuzz.rsr");
  if (ref <= 0) return 0;
  if (OpenResourceFile* f = FindOpenResourceFile(ref)) {
    for (int16_t t = 0; t < f->typeCount; ++t) {
      for (int16_t i = 1; i <= f->types[t].count && i <= 64; ++i) {
        int16_t index = i;
        ResourceEntry* entry = GetIndResourceInFile(f, f->types[t].type, &index);
        if (entry) GetResource(entry->type, entry->id);
      }
    }
  }
  char text[256];
  for (int16_t n = 1; n <= 3; ++n) GetIndString(text, 5, n);
  CloseResFile(ref);
  return 0;
}
