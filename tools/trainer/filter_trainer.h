// The filter trainer: turns labelled glyphs of font files into a trained
// mean-square filter ("MusicSymbols.flt", "Alphanum.flt").
//
// Every sample goes through the program's own identification path: the
// glyph outline from the program's font manager, MakeGlyphBitmap, the
// filter input and the feature inputs, stored as the classifier stores
// them. A reference is therefore exactly what the program compares a glyph
// of the same font with. Identical inputs are kept once.
//
// The file written depends only on the fonts, the label table and the
// options: no clock, outputs numbered by ascending code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdfcapture/capture.h"
#include "toolbox/core/memory.h"

namespace trainer {

// Glyph name -> code. A name is a glyph's literal name ("pedal.*" is one
// glyph); a row marked "family" names every glyph that begins with the text
// before its closing '*'. Exact names win over families, and families are
// tried in file order.
struct LabelTable {
  std::map<std::string, int32_t> exact;
  std::vector<std::pair<std::string, int32_t>> prefixes;
};

// "glyph-name SYMBOL_NAME" lines (or "prefix* SYMBOL_NAME family"); every
// symbol name must be one of the code table's.
bool ReadSymbolLabels(const std::string& path, LabelTable* table, std::string* error);
// "glyph-name U+XXXX" lines; only the printable ASCII characters are kept
// (the program keeps the low byte of a text filter's answer).
bool ReadCharacterLabels(const std::string& path, LabelTable* table, std::string* error);
// The code of a glyph name, or -1 when it is not labelled.
int32_t LookUpLabel(const LabelTable& table, const std::string& glyphName);

// The whole of a font or sheet file (at most 64 MB); false with a message.
bool ReadFontFile(const std::string& path, std::vector<uint8_t>* out, std::string* error);
// Calls `take` with the blank-separated fields of every line of a label
// file that has any ('#' starts a comment); false with "path:line: why"
// when `take` refuses a line (it sets why), or when the file cannot be read.
bool ForEachLabelLine(const std::string& path, std::string* error,
                      const std::function<bool(const std::vector<std::string>& fields, std::string* why)>& take);

// Calls `visit` for every named glyph with an outline of a font file: an
// OpenType file with a CFF table, a bare CFF font, or a Type 1 font (PFA or
// PFB). False with a message when the file cannot be read as one of them.
using GlyphVisitor = std::function<void(const std::string& name, Handle outline)>;
bool ForEachFontGlyph(const std::string& path, const GlyphVisitor& visit, std::string* error);

struct TrainerOptions {
  std::string filterName;
  std::string version = "1.0";
  std::string build = "1";
  std::string date = "2026-12-13";
  std::string time = "00:00:00";
  int16_t windowWidth = 20;
  int16_t windowHeight = 24;
  int32_t scalingType = 1;
  bool textOutputs = false;  // output rows named after the glyph, not the symbol
};

struct TrainerCounts {
  int32_t glyphs = 0;      // labelled glyphs seen
  int32_t blank = 0;       // labelled glyphs without ink
  int32_t duplicates = 0;  // same input, same code: kept once
  int32_t conflicts = 0;   // same input as a glyph of another code: the first wins
};

// One distinct labelled outline as the trainer met it first: the data seeded
// beside the filter (a glyph base, a text-font database) is made from these.
struct LabelledOutline {
  int32_t code;
  std::string glyphName;
  std::vector<uint8_t> outline;  // a copy of the outline stream
  bool inked;                    // false: the filter could not learn it
};

class FilterTrainer {
 public:
  explicit FilterTrainer(const TrainerOptions& options);
  ~FilterTrainer();
  FilterTrainer(const FilterTrainer&) = delete;
  FilterTrainer& operator=(const FilterTrainer&) = delete;

  // The stored classifier bytes of one outline; empty when it has no ink.
  std::vector<uint8_t> ReferenceBytes(Handle outline);
  // The same for the outline's bitmap made by MakeGlyphBitmap (null: empty).
  std::vector<uint8_t> BitmapBytes(GWorldPtr bitmap);
  // Adds one labelled glyph; `glyphName` names text outputs.
  void AddGlyph(int32_t code, const std::string& glyphName, Handle outline);
  // The same from the glyph's ReferenceBytes (its outline is not kept).
  void AddReference(int32_t code, const std::string& glyphName, std::vector<uint8_t> bytes);
  // Every labelled glyph of a font file.
  bool AddFont(const std::string& path, const LabelTable& labels, std::string* error);

  // The trained filter, as LoadOCRFilter would read it from the written
  // file; the caller frees it with FreeOCRFilter.
  OCRFilter* MakeFilter() const;
  const TrainerOptions& options() const { return options_; }
  const TrainerCounts& counts() const { return counts_; }
  size_t referenceCount() const { return references_.size(); }
  // Every distinct outline given to AddGlyph, in the order first given;
  // an outline given again keeps its first label.
  const std::vector<LabelledOutline>& outlines() const { return outlines_; }
  // Whether outlines given from now on are kept for the seeded data
  // (shapes made up for training never occur exactly in a document).
  void KeepOutlinesForSeeds(bool keep) { keepOutlines_ = keep; }

 private:
  void KeepOutline(int32_t code, const std::string& glyphName, Handle outline, bool inked);

  TrainerOptions options_;
  OCRFilter* probe_;  // the decision filter whose input buffer gives the bytes
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> references_;
  std::map<std::vector<uint8_t>, int32_t> seen_;
  std::map<int32_t, std::string> outputNames_;
  TrainerCounts counts_;
  std::vector<LabelledOutline> outlines_;
  std::map<std::vector<uint8_t>, size_t> outlineSeen_;
  bool keepOutlines_ = true;
};

// Writes a mean-square filter in the keyed text form, through a temporary
// file renamed into place.
bool WriteFilterFile(const OCRFilter& filter, const std::string& path, std::string* error);

}  // namespace trainer
