// The glyphs of a PDF's embedded fonts labelled by the code point their
// ToUnicode map gives (glyph sheets printed by a notation program, and the
// documents it prints), read through the program's own font managers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "tools/trainer/codepoint_fonts.h"

namespace trainer {

// The labels of a "name U+XXXX SYMBOL_NAME" table by code point (the reader
// of codepoint_fonts.h; a code point met twice keeps its first label).
bool ReadCodePointLabels(const std::string& path, std::map<uint32_t, CodePointLabel>* labels,
                         std::string* error);

struct PdfCodePointGlyph {
  std::string font;    // the base font name without its subset tag
  uint32_t codePoint;  // the single code point the ToUnicode map gives
  int32_t glyph;       // the glyph number in its font
  Handle outline;      // owned by the PdfCodePointFonts that read it
};

// Every embedded font of a PDF that carries a ToUnicode map and is one of
// the kinds read here (CID TrueType with an Identity encoding, simple
// TrueType, simple Type 1C), and each glyph with an outline that a code of
// the map reaches. A glyph reached by codes of several code points is
// listed once per code point.
class PdfCodePointFonts {
 public:
  PdfCodePointFonts();
  ~PdfCodePointFonts();
  PdfCodePointFonts(const PdfCodePointFonts&) = delete;
  PdfCodePointFonts& operator=(const PdfCodePointFonts&) = delete;

  // False with a message when the file is not a readable PDF, or a font of
  // a kind read here cannot be read.
  bool Read(const std::string& path, std::string* error);

  // In the order of the fonts' objects, then of their codes.
  const std::vector<PdfCodePointGlyph>& glyphs() const { return glyphs_; }
  // Base names of the fonts with a ToUnicode map of a kind not read here.
  const std::vector<std::string>& skippedFonts() const { return skipped_; }

 private:
  struct Managers;
  std::unique_ptr<Managers> managers_;
  std::vector<PdfCodePointGlyph> glyphs_;
  std::vector<std::string> skipped_;
};

// Fonts labelled by character code: "font NAME" lines name the fonts (base
// names without the subset tag), "code SYMBOL_NAME" lines label codes 1 to
// 255. False with "path:line: why", or when no font is named.
struct CharacterCodeLabels {
  std::set<std::string> fonts;
  std::map<int, int32_t> codes;  // character code -> symbol code
};
bool ReadCharacterCodeLabels(const std::string& path, CharacterCodeLabels* labels, std::string* error);
// The Mac OS Roman code of a character, as Finale's ToUnicode maps give a
// font's codes; -1 for a character outside that set.
int MacRomanCode(uint32_t codePoint);
// The symbol code of a glyph of a named font by its character code; -1.
int32_t LabelByCharacterCode(const CharacterCodeLabels& labels, const PdfCodePointGlyph& glyph);

}  // namespace trainer
