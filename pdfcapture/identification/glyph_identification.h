// Glyph identification: gives every glyph of a document's fonts, and every
// image or merged path that may be a symbol, its meaning. The learned glyph
// base (musical glyphs) or the text-font database (text glyphs) answer
// first; otherwise the outline is rendered into a small grey bitmap and
// classified by a trained filter: "MusicSymbols.flt" for symbols,
// "Alphanum.flt" for text.
//
// The glyph bitmap is an 8-bit offscreen of the grey kind: white (the
// background) is stored as 0 and black ink as 255, the sense the filter
// input inverts on copy.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>

#include "pdfcapture/identification/filter_files.h"
#include "pdfcapture/outlines/glyph_raster.h"
#include "pdfcapture/device/pdf_document.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

struct FilterInput;
struct Type1GlyphManager;

// Font ids of the glyphs that are not a font's: merged paths and images.
constexpr int32_t kPathGlyphFontId = -1;
constexpr int32_t kImageGlyphFontId = -2;

// The font index that glyphs identified as music symbols receive: the
// toolbox font number of the program's music font, as a signed 16-bit
// value.
int32_t MusicFontIndex();

// One glyph: skipped when determined or without outline. `textState` may be
// null, `dump` may be null. `excluded` keeps the glyph-base exclusions
// (images and paths).
void IdentifyGlyph(int32_t fontId, bool musical, bool excluded, bool learn, const GlyphMatrix* textState,
                   Handle outline, GlyphInfo* info, FILE* dump);
// Every glyph of a Type 1 font, in table order; always true.
bool DetermineGlyphe(int32_t fontId, Type1GlyphManager* manager, bool musical, bool learn);

// Loaded on the first call and kept until FreeOCRFilters; null when the
// file could not be read (the failure is reported once, on that first call).
OCRFilter* LoadMusicSymbolsFilter();
// A newly loaded filter from the OCRData folder (an update's newer copy
// wins); null, after the fatal-error report, when it cannot be read.
OCRFilter* LoadOCRFilterFile(const char* fileName);
// Frees both filters; the next use reads the files again.
void FreeOCRFilters();
// "%s Build %s, %s" of the music-symbol filter (loaded when needed); empty
// without one.
void GetMusicFilterVersionText(char* out, size_t size);

// The grey bitmap of an outline at two pixels per unit with a 20-pixel
// border, the larger side at most 400; null when the outline has no bounds.
GWorldPtr MakeGlyphBitmap(const GlyphMatrix* textState, Handle outline, FILE* dump);
// Renders as for identification and writes a BMP file; false when nothing
// could be rendered or written.
bool SaveGlyphBitmap(const GlyphMatrix* textState, Handle outline, const char* fileName);
void ClassifyGlyphBitmap(GWorldPtr bitmap, bool musical, GlyphInfo* info);

// A glyph bitmap's 8-bit pixels as the filters read them: `height` rows of
// `rowBytes` (flag bits off) from `pixels`.
struct GlyphPixels {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rowBytes = 0;
  const uint8_t* pixels = nullptr;
};
// False, `out` untouched, when the bitmap has no 8-bit pixels or is empty.
bool GetGlyphPixels(GWorldPtr bitmap, GlyphPixels* out);
// The filter's input from a glyph's pixels: identification and training
// both feed a filter through this, so references and identified glyphs
// are the same bytes. False when the pixels hold no ink or have bad sizes.
bool PrepareGlyphFilterInput(const OCRFilter* filter, const GlyphPixels& glyph, FilterInput* input);

// The code of the best output, or -1 when the bitmap holds no ink (the
// outputs are then left as they are). `pixels` are rows of `rowBytes`.
int32_t RunOCRFilter(OCRFilter* filter, int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels,
                     float* scoreMargin, int32_t* secondCode);

// Debug: keeps the bitmap as a training sample of the music-symbol filter
// in the debug folder "OCR", unless an identical one is there already.
void SaveOCRSample(int32_t fontId, const GlyphInfo* info, GWorldPtr bitmap);
// True when a "*.bmp" file of the current folder holds the same bytes as
// the open file.
bool FindIdenticalBitmap(FILE* file);
