// The kinds of training material the trainer reads beside font files named
// by glyph (filter_trainer.h). Each reader labels what it finds with its own
// label table and adds every labelled glyph or path to the trainer; false
// with a message when a file cannot be read as its kind.
#pragma once

#include <string>
#include <vector>

#include "tools/trainer/filter_trainer.h"

namespace trainer {

// Fonts named by glyph: OpenType/CFF, bare CFF and Type 1 files, labelled
// with "glyph SYMBOL_NAME" (or, for a text filter, "glyph U+XXXX") lines.
bool AddGlyphNameSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                         std::string* error);

// TrueType and OpenType fonts read through their character map, labelled by
// code point ("name U+XXXX SYMBOL_NAME" lines, or "glyph U+XXXX" lines for a
// text filter).
bool AddCodePointSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                         std::string* error);

// PDF files whose embedded fonts carry a ToUnicode map (glyph sheets printed
// by a notation program): every glyph of those fonts, labelled by the code
// point the map gives it ("name U+XXXX SYMBOL_NAME" lines).
bool AddPdfCodePointSources(FilterTrainer& trainer, const std::string& labels,
                            const std::vector<std::string>& files, std::string* error);

// PDF files of a notation program whose music fonts keep a character layout
// of their own (Finale's): the glyphs of the fonts the table names ("font
// NAME" lines), labelled by their character code ("code SYMBOL_NAME"
// lines), which the ToUnicode map gives as Mac OS Roman text.
bool AddPdfCharacterCodeSources(FilterTrainer& trainer, const std::string& labels,
                                const std::vector<std::string>& files, std::string* error);

// PDF files of an engraver that draws its symbols as paths, captured as the
// program captures a document without a music font, each path labelled from
// the sheet's label file beside the PDF (see path_sources.cpp).
bool AddPathSheetSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                         std::string* error);

// Synthetic path shapes (ties and slurs of many curvatures, the generic
// shapes, braces, beams), drawn as the program records page paths; `files`
// is empty or names a shape list.
bool AddSyntheticShapes(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                        std::string* error);

}  // namespace trainer
