// The record of an instrument played by a virtual (modelled) instrument.
// Its sound model belongs to the modelled instruments, which this program
// does not have: the record keeps the chunks a score file stored for it,
// whole, so that a save writes them back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

struct VirtualInstrument {
  Handle chunks;  // the instrument's chunks as stored, null when none
};

// None without memory.
VirtualInstrument* NewVirtualInstrument();
void DisposeVirtualInstrument(VirtualInstrument* instrument);
// A copy with chunks of its own; none without memory.
VirtualInstrument* CopyVirtualInstrument(const VirtualInstrument* source);
// Takes `size` bytes of chunks; false without memory (the record then
// keeps none).
bool ReadVirtualInstrumentChunks(VirtualInstrument* instrument, const uint8_t* data, size_t size);
// The chunks' bytes and their count (0 and null when none).
const uint8_t* VirtualInstrumentChunks(const VirtualInstrument* instrument, size_t* size);
