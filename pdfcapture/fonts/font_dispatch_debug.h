// Debug files of the font table and its glyph managers: font programs,
// font listings, glyph bitmaps and identification traces, written into the
// "Fonts" and "Glyphes" folders of the debug folder. Nothing is written
// when the application has no debug folder.
#pragma once

#include <cstddef>
#include <cstdio>

#include "pdfcapture/outlines/glyph_raster.h"
#include "toolbox/core/memory.h"

enum class FontDebugFolder { kFonts, kGlyphes };

// The folder's absolute path ending in '/'; false without a debug folder.
bool GetFontDebugFolderPath(FontDebugFolder folder, char* out, size_t size);

// A font or glyph name made safe as part of a file name: path separators,
// characters that file systems refuse and control bytes become '_'; an
// empty name becomes "_".
void SanitiseDebugFileName(const char* name, char* out, size_t size);

// Creates, in the folder, the first file "<prefix><name>-<n><suffix>" (n
// from 1) that does not exist yet; the name is sanitised. Null when there
// is no debug folder or the file cannot be created.
FILE* CreateNumberedFontDebugFile(FontDebugFolder folder, const char* prefix, const char* name,
                                  const char* suffix);

// Opens "<fileName>" (already formatted; sanitised here) for writing in the
// folder; null without a debug folder.
FILE* OpenFontDebugFile(FontDebugFolder folder, const char* fileName);

// Writes an outline's identification bitmap as a BMP file in the Glyphes
// folder; nothing without a debug folder or an outline.
void SaveGlyphDebugBitmap(const char* fileName, Handle outline, const GlyphMatrix* textState);
