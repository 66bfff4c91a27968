// The texts of jump marks: their macros expanded and measured. "$$" is a
// dollar sign, "$#" the numbers of the passes an ending plays, "$C" and
// "$S" the coda and segno signs, "$N" the mark's number, "$P" its count or
// pass list, "$T" the ordinal label of that pass, "$[" and "$]" the hooks
// of an ending's bracket, and "$" with a number a size factor.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/model_records.h"

struct RenvoiRecord;

constexpr uint8_t kCodaGlyph = 222;
constexpr uint8_t kSegnoGlyph = 37;

// The width of the expanded text at the score's resolution (the output
// resolution while measuring, without a score); characters outside
// macros in the mark's text style, signs and pass numbers in the music
// font at `size` (points). "$[" stores where the hook stands, in points, as
// the mark's opening hook position. `shown`, when given, receives the text
// as it is shown in UTF-8: the music signs as U+F000 + their glyph, no hooks.
int32_t MeasureMarkText(Partition score, RenvoiRecord* mark, int32_t size, std::string* shown = nullptr);
