// Helpers shared by the SVG writer's files; not for other modules.
#pragma once

#include <cstdint>

#include "toolbox/graphics/svg.h"

// Appends text to a buffer so that it is safe inside an attribute value or
// element content: markup characters and characters XML cannot carry become
// character references, malformed UTF-8 becomes U+FFFD.
void SVGAppendEscaped(SVGBuffer* buffer, const char* text);
// Appends text so that it cannot end or break an XML comment.
void SVGAppendCommentText(SVGBuffer* buffer, const char* text);
// The last component of a path: only file names go into exported documents.
const char* SVGFileNamePart(const char* path);

// Forgets the page boxes of the previous document.
void ResetSVGPageStrip();

// The clip-group line of region and rotated clips.
void SVGOpenClipGroup(int32_t index);

// Glyph entries of the current document.
int32_t SVGGlyphCount();
SVGGlyphEntry* SVGGlyphAt(int32_t index);
void SVGAddGlyph(const SVGGlyphEntry* entry);
void SVGReleaseGlyphs();

// Writes the font list comments into the definitions.
void SVGWriteFontList();
