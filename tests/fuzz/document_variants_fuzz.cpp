// The document variants section of a native file read from memory into a
// document with one score. The first byte picks the file version and the
// score's view mode.
#include "engine/files/variant_records.h"
#include "engine/model/score_model.h"
#include "tests/fuzz/engine_stream_input.h"

namespace {

constexpr uint16_t kVersions[] = {2367, 2368, 2400, 0x9700};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > INT32_MAX) return 0;
  fuzz::BeginEngineInput(data, size, kVersions);
  MusicDocument document{};
  Partition score = NewPartition(&document);
  if (score) (*score)->viewMode = (data[0] >> 4) & 3;
  if (ReadVariants(&document)) {
    // What a load does next with the variants it read.
    InitBaseVariant(&document);
    FixupVariantsAfterLoad(&document);
    for (int i = -1; i < CountVariants(&document) && i < 8; ++i) SelectVariant(&document, i);
  }
  fuzz::EndEngineInput();
  FreeMusicDocument(&document);
  return 0;
}
