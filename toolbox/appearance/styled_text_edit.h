// Styled text strings in and out of an extended TextEdit record, and the
// string operations that go through a temporary record.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/appearance/extended_textedit.h"

// Sets text and styles from the bytes; a plain string (or a bad header)
// becomes the whole text in the default style (zeros when null).
void TESetStyledTextData(ExtendedTEHandle te, const char* bytes, int32_t length,
                         const TextStyle* defaultStyle);
// The record's header and text; the style at offset 0 goes to the out
// style when one is given (and a one-style text then has no header).
std::string TEGetStyledTextData(TextStyle* out, ExtendedTEHandle te);
// The string's styles given to the record's text from offset.
void TEApplyStyledTextData(ExtendedTEHandle te, const char* text, int32_t offset,
                           const TextStyle* defaultStyle);
// Every style's size times the factor; nothing for 1 or an unstyled record.
void ScaleTEStyleSizes(ExtendedTEHandle te, float factor);

// The string rewritten: runs merged, the default style where it has none.
std::string NormalizeStyledText(const char* text, const TextStyle* defaultStyle);
// The handle's string (no terminator) with every size times the factor.
void ScaleStyledTextSizes(Handle text, float factor);
