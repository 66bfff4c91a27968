// Instrument chunks from outside: the same bytes as a native file's INST
// block, a physical preset and a playing-mode preset. Each gives false or
// a partial record; whatever was read is copied, written and freed.
#include <memory>

#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "engine/model/score_instruments.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Exercise(const VirtualInstrument* v) {
  VirtualInstrument* copy = CopyVirtualInstrument(v);
  ChunkWriter* w = NewChunkWriter();
  if (w && copy) WriteVirtualInstrumentChunks(w, copy);
  DisposeChunkWriter(w);
  DisposeVirtualInstrument(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile physical(".vph");
  static fuzz::InputFile playing(".vpl");
  VirtualInstrument* block = NewVirtualInstrument();
  if (block && ReadVirtualInstrumentChunks(ChunkBuffer{data, size}, block)) Exercise(block);
  DisposeVirtualInstrument(block);

  auto instrument = std::make_unique<ScoreInstrument>();
  InitEffectSettings(&instrument->effects);
  instrument->virtualInstrument = NewVirtualInstrument();
  if (physical.Hold(data, size)) LoadVirtualInstrumentFile(physical.path(), instrument.get());
  if (playing.Hold(data, size)) LoadPlayingModeFile(playing.path(), instrument.get());
  Exercise(instrument->virtualInstrument);
  DisposeVirtualInstrument(instrument->virtualInstrument);
  return 0;
}
