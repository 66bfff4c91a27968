// Glyph identification: gives every glyph of a document's fonts, and every
// image or merged path that may be a symbol, its meaning. The learned glyph
// base (musical glyphs) or the text-font database (text glyphs) answer
// first; otherwise the outline is rendered into a small grey bitmap and
// classified by a trained filter: "MusicSymbols.flt" for symbols,
// "Alphanum.flt" for text.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>

#include "pdfcapture/filter_files.h"
#include "pdfcapture/glyph_raster.h"
#include "pdfcapture/pdf_document.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// Font ids of the glyphs that are not a font's: merged paths and images.
constexpr int32_t kPathGlyphFontId = -1;
constexpr int32_t kImageGlyphFontId = -2;

// One glyph: skipped when determined or without outline. `textState` may be
// null, `dump` may be null.
void IdentifyGlyph(int32_t fontId, bool musical, bool excluded, bool learn, const GlyphMatrix* textState,
                   Handle outline, GlyphInfo* info, FILE* dump);

OCRFilter* LoadMusicSymbolsFilter();
OCRFilter* LoadOCRFilterFile(const char* fileName);
void FreeOCRFilters();
// "%s Build %s, %s" of the music-symbol filter; empty without one.
void GetMusicFilterVersionText(char* out, size_t size);

// The grey bitmap of an outline at two pixels per unit with a 20-pixel
// border, the larger side at most 400; null when the outline has no bounds.
GWorldPtr MakeGlyphBitmap(const GlyphMatrix* textState, Handle outline, FILE* dump);
bool SaveGlyphBitmap(const GlyphMatrix* textState, Handle outline, const char* fileName);
void ClassifyGlyphBitmap(GWorldPtr bitmap, bool musical, GlyphInfo* info);
// The code of the best output, or -1 when the bitmap holds no ink.
int32_t RunOCRFilter(OCRFilter* filter, int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels,
                     float* scoreMargin, int32_t* secondCode);

void SaveOCRSample(int32_t fontId, const GlyphInfo* info, GWorldPtr bitmap);
bool FindIdenticalBitmap(FILE* file);
