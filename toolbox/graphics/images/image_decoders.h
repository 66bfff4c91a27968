// What the decoders of the image codecs share: the offscreen a decoded
// image goes into, and the decoders kept in files of their own. Private to
// the image code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/graphics/quickdraw.h"

// A new offscreen with alpha of width x height and its buffers; null when
// a side is 0 or past 32767, the buffers would pass 2 GB, or memory is short.
GWorldPtr NewDecodedWorld(uint32_t width, uint32_t height, uint8_t** pixels, int32_t* rowBytes,
                          uint8_t** alpha);

// The first image of a GIF file, drawn on its logical screen (grown to
// the image's size when smaller, the image clipped to it); pixels the image
// leaves uncovered or marks transparent are white with alpha 0.
// Null, with the reason in the log, when the data cannot be read.
GWorldPtr DecodeGIFData(const uint8_t* data, size_t size);
