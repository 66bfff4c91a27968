// A score-sharing server's answer to a search, read into the result list
// and sorted in each of its orders; and a job answer stored into a folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "net/share_package.h"
#include "net/share_results.h"
#include "tests/fuzz/quiet_interface.h"

namespace {

std::string gFolder;

void Remove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-fuzz-share-XXXXXX";
  if (!mkdtemp(&pattern[0])) return 0;
  gFolder = pattern + "/";
  atexit(Remove);
  fuzz::QuietInterface();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  ParseBrandelResults(answer.c_str(), static_cast<int16_t>(size % kShareSortKinds), static_cast<uint8_t>(size & 1));
  for (int16_t kind = 0; kind < kShareSortKinds; ++kind) SortShareResults(kind, 1);
  ClearShareResults();
  if (!gFolder.empty()) {
    char name[256];
    if (StoreServerJobAnswer(answer.data(), answer.size(), gFolder.c_str(), name, sizeof name) == 1)
      unlink((gFolder + name).c_str());
  }
  return 0;
}
