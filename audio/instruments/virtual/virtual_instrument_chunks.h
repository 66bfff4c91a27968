// The chunks that hold a virtual instrument and its score instrument's
// vibrato, tremolo and effects: the INST block of native score files,
// physical presets (".vph": IPHY and ADDS) and playing-mode presets
// (".vpl": PLAY).
#pragma once

#include "audio/instruments/virtual/chunk_files.h"
#include "audio/instruments/virtual/virtual_instrument.h"

struct ScoreInstrument;

// Past these a record is refused, so that a hostile preset cannot make the
// sound model allocate without bound.
constexpr int kMostStrings = 32;
constexpr int kMostFrets = 64;
constexpr int kMostSpectrumValues = 65537;
constexpr int kMostEqualizerBands = 256;

void WriteVirtualInstrumentChunks(ChunkWriter* writer, const VirtualInstrument* instrument);
// False without a top-level INST, or for a record past the limits (the
// caller then disposes the record).
bool ReadVirtualInstrumentChunks(const ChunkBuffer& buffer, VirtualInstrument* instrument);

void WriteBodyChunk(ChunkWriter* writer, const VirtualInstrument* instrument);
// Missing chunks change nothing; false only past the limits.
bool ReadBodyChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument);
bool ReadSpecChunk(const ChunkBuffer& buffer, int32_t parent, BodyModel* body);
// With the open frequencies in the INST form only.
void WriteStringsChunk(ChunkWriter* writer, const VirtualInstrument* instrument, bool withFrequencies);
bool ReadStringsChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument);
void WriteMicsChunk(ChunkWriter* writer, const VirtualInstrument* instrument);
bool ReadMicsChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument);
void WritePlayChunk(ChunkWriter* writer, const VirtualInstrument* instrument);
// False without a PLAY chunk under `parent`.
bool ReadPlayChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument);
void WriteAddsChunk(ChunkWriter* writer, const ScoreInstrument* instrument);
// False without a top-level ADDS chunk.
bool ReadAddsChunk(const ChunkBuffer& buffer, ScoreInstrument* instrument);

// Presets into the score instrument's record, under the render lock. The
// physical one also copies the path into the physical-file path once the
// file opened; true when IPHY was found and ADDS read.
bool LoadVirtualInstrumentFile(const char* path, ScoreInstrument* instrument);
bool LoadPlayingModeFile(const char* path, ScoreInstrument* instrument);

// The native file's reader and writer reach these through the playback
// services of the score model.
void InstallVirtualInstrumentServices();
