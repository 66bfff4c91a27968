// The learned glyph base: outlines of musical glyphs that the trained
// filter identified, kept with their identification across runs in
// "BrisolaBase.txt" of the user's "GlyphesData" folder, so that an outline
// met again is identified at once. Active only while the preference
// CacheGlyphes or the glyph-base debug switch is on.
#pragma once

#include <cstdint>

#include "pdfcapture/pdf_document.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

// True at the first entry whose outline matches; the entry's whole record
// is then copied into *info. Loads the file on first use.
bool FindInGlyphBase(Handle outline, GlyphInfo* info);
// Adds an identified glyph when the base is active. `excluded` (images and
// paths) keeps fermatas and the generic dashed rectangle out. `bitmap` may
// be null; it is written only with the glyph-base debug switch.
void LearnGlyph(bool excluded, Handle outline, const GlyphInfo* info, GWorldPtr bitmap);
bool AddGlyphBaseEntry(Handle outline, const GlyphInfo* info);
int32_t CountGlyphBaseEntries();
bool GlyphBaseChanged();
void ReadGlyphBase();
// Writes the whole base; false (and the changed flag kept) when it cannot.
bool WriteGlyphBase();
void ClearGlyphBase();
