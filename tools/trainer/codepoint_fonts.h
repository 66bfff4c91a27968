// Fonts read through their character map (TrueType, and OpenType with CFF
// outlines): the labelled characters and the glyph each one draws, with the
// outline the program's own font manager makes of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"

namespace trainer {

// One labelled character: its code point, its code, and the name a text
// filter's output takes.
struct CodePointLabel {
  uint32_t point;
  int32_t code;
  std::string glyphName;
};

// A music table ("U+XXXX SYMBOL_NAME", or "name U+XXXX SYMBOL_NAME" lines)
// or, with `text`, a text table ("glyph U+XXXX" lines, printable ASCII
// kept). A code point labelled twice keeps its first label. False with the
// file and line when a line is wrong.
bool ReadCodePointLabels(const std::string& path, bool text, std::vector<CodePointLabel>* labels,
                         std::string* error);

// Calls `visit` for every labelled character that the font maps to a glyph
// with an outline, each glyph once (under the first label, in table order,
// that reaches it). False with a message when the file is no TrueType or
// OpenType font, has no Unicode character map, or its outlines cannot be
// read.
using CodePointVisitor = std::function<void(const CodePointLabel& label, Handle outline)>;
bool ForEachCodePointGlyph(const std::string& path, const std::vector<CodePointLabel>& labels,
                           const CodePointVisitor& visit, std::string* error);

}  // namespace trainer
