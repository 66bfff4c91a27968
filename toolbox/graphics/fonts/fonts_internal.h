// Shared between the font table, the installed-font scan and the glyph
// drawing. Private to toolbox/graphics/fonts.
#pragma once

#include "platform/fonts_table.h"
#include "toolbox/graphics/fonts.h"

namespace fonts {

// The fontconfig back-end of the platform font table.
extern const PlatformFontSystem kFontconfigFontSystem;
// The back-end reads its kept answers again at its next question.
void ForgetKeptFontList();

// Forgets the interface font chosen per language (the table is being emptied).
void ResetDefaultFontCache();
// Closes every FreeType face (the table is being emptied).
void CloseFontFaces();
// The FreeType face of a file (opened once and kept); null when FreeType
// cannot open it.
FT_Face OpenFontFile(const char* path, int32_t index);
// True when FreeType takes the file for a font that holds that face. Reads
// no more than the format needs to be known (for TrueType and OpenType,
// the header and table directory).
bool IsFontFileFace(const char* path, int32_t index);

// Bounded copy that always terminates.
void CopyName(char* destination, const char* source, size_t capacity);
bool EqualNoCase(const char* a, const char* b);

}  // namespace fonts
