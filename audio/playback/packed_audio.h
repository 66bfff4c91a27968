// Packed audio ("MLAP"): lossless 16-bit sound in blocks of fixed-order
// polynomial differences with Rice-coded residuals, a silent-block code and
// a closing checksum of the decoded sample values.
#pragma once

#include "audio/playback/bit_stream.h"

// Decodes the whole stream of `reader` through the write-block routine of
// `writer`. True when every block decoded, every write was taken and the
// checksum matched; the caller frees both streams.
bool DecodePackedAudio(BitStream* reader, BitStream* writer);
