// The background pictures of a web page: one behind the page, one behind
// each score view and one behind the lyrics, each written as a "Backgr"
// container (frame, repeat mode, picture). SVG and PNG files go in as they
// are; other pictures are decoded and written as PNG.
#pragma once

#include <cstdint>

#include "recognition/web_score_options.h"
#include "toolbox/core/memory.h"

// The content of a "Backgr" for one picture entry; the context is the
// document, the argument the entry index.
bool VectBackGroundTlvWeb(void* document, TlvWebOptions* options, int32_t entry);
// left, top, right, bottom of a picture file: a PNG's size, an SVG's viewBox
// (x, y, width, height), or the decoded image's bounds.
bool GetBackgroundBounds(const char* fileName, int32_t frame[4]);
// The picture decoded and encoded as PNG, its bounds in frame; none when
// the file cannot be read or decoded.
Handle ConvertBackgroundToPng(const char* fileName, int32_t frame[4]);
// "mosaic" .. "scalable_fitboth"; "mosaic" for any other value.
const char* RepeatModeName(int32_t mode);
