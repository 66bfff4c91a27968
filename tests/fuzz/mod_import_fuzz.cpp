// An MOD module imported into a fresh document, read through the engine
// stream from memory as the open dispatch reads it from the file.
#include "engine/model/score_model.h"
#include "formats/import/modules/modules_import.h"
#include "tests/fuzz/engine_stream_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz::BeginImportInput(data, size);
  MusicDocument document{};
  ImportMOD(&document);
  FreeMusicDocument(&document);
  fuzz::EndEngineInput();
  return 0;
}
