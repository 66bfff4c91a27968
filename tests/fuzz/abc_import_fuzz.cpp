// An ABC file imported into a fresh document with one staff, as the open
// dispatch makes it, read through the engine stream from memory.
#include "engine/model/score_model.h"
#include "formats/import/abc/abc_import.h"
#include "tests/fuzz/engine_stream_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz::BeginImportInput(data, size);
  MusicDocument document{};
  if (NewPartition(&document) && AddPortee(document.currentScore, kPorteeNormal, 0)) ImportABC(&document, 0);
  FreeMusicDocument(&document);
  fuzz::EndEngineInput();
  return 0;
}
