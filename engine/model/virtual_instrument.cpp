#include "engine/model/virtual_instrument.h"

#include <cstring>

VirtualInstrument* NewVirtualInstrument() {
  return reinterpret_cast<VirtualInstrument*>(NewPtrClear(sizeof(VirtualInstrument)));
}

void DisposeVirtualInstrument(VirtualInstrument* instrument) {
  if (!instrument) return;
  if (instrument->chunks) DisposeHandle(instrument->chunks);
  DisposePtr(reinterpret_cast<Ptr>(instrument));
}

VirtualInstrument* CopyVirtualInstrument(const VirtualInstrument* source) {
  if (!source) return nullptr;
  VirtualInstrument* copy = NewVirtualInstrument();
  if (!copy) return nullptr;
  size_t size = 0;
  const uint8_t* chunks = VirtualInstrumentChunks(source, &size);
  if (chunks && !ReadVirtualInstrumentChunks(copy, chunks, size)) {
    DisposeVirtualInstrument(copy);
    return nullptr;
  }
  return copy;
}

bool ReadVirtualInstrumentChunks(VirtualInstrument* instrument, const uint8_t* data, size_t size) {
  if (instrument->chunks) DisposeHandle(instrument->chunks);
  instrument->chunks = nullptr;
  if (size == 0) return true;
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  Handle chunks = NewHandle(static_cast<Size>(size));
  if (!chunks) return false;
  std::memcpy(*chunks, data, size);
  instrument->chunks = chunks;
  return true;
}

const uint8_t* VirtualInstrumentChunks(const VirtualInstrument* instrument, size_t* size) {
  *size = 0;
  if (!instrument || !instrument->chunks) return nullptr;
  *size = static_cast<size_t>(GetHandleSize(instrument->chunks));
  return reinterpret_cast<const uint8_t*>(*instrument->chunks);
}
