// What the trainer's tests share: the installed fonts they train on, and
// identification set up as a job runs it (headless capture services, the
// filters of the build's OCR data folder, a glyph folder of the test's own).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfcapture/identification/filter_files.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/core/memory.h"

namespace trainer_test {

std::vector<std::string> Glob(const std::string& pattern);
// Every Emmentaler file of the last LilyPond installation (none mixed in
// from another version).
std::vector<std::string> EmmentalerFonts();
bool Exists(const std::string& path);
// The PDFs "<program>-*.pdf" of the test corpus named by the environment
// variable KORVALIN_CORPUS (a folder of printed music with their truth);
// none when it is not set. The measuring tests add them to their fixtures.
std::vector<std::string> CorpusPdfs(const std::string& program);
// A symbol code's name, "(none)" for none.
std::string CodeText(int32_t code);

// Labels that share a filter input and still are told apart: a font's
// whole and half rests, by where the bar sits against the glyph's origin.
bool ToldApartByPlace(const std::set<int32_t>& labels);

// The confusion list of a measure: "truth -> identified" with its count.
class ConfusionCounts {
 public:
  void Add(int32_t truth, int32_t identified) { ++counts_[CodeText(truth) + " -> " + CodeText(identified)]; }
  // One line per pair, the most frequent first; nothing when there is none.
  void Print() const;

 private:
  std::map<std::string, int> counts_;
};

// The accuracy of a measure over distinct glyphs: how many were right, the
// confusions ("key (truth) -> identified") and their counts, and the
// glyphs left out of the count with the reason.
struct Accuracy {
  int right = 0, total = 0;
  std::vector<std::string> confusions, leftOut;
  ConfusionCounts counts;

  double Share() const { return total ? double(right) / total : 0; }
  static std::string Line(const std::string& key, int32_t truth, int32_t identified);
  void Count(const std::string& key, int32_t truth, int32_t identified);
  void LeaveOut(const std::string& key, int32_t truth, int32_t identified, const std::string& why);
  void Print(const std::string& what) const;
};

// The code the program's filter run gives a glyph outline drawn as
// identification draws it; -1 without ink.
int32_t RunFilter(OCRFilter* filter, Handle outline);
// The same for the outline's bitmap made by MakeGlyphBitmap (null: -1).
int32_t RunFilter(OCRFilter* filter, GWorldPtr bitmap);

// While open, IdentifyGlyph reads the filters of `ocrData` and keeps its
// glyph base in a temporary folder, off until SetGlyphBaseKept(true); the
// filters and the base are dropped from memory when it opens and closes.
// One scope at a time.
class IdentificationScope {
 public:
  IdentificationScope() = default;
  IdentificationScope(const IdentificationScope&) = delete;
  IdentificationScope& operator=(const IdentificationScope&) = delete;
  ~IdentificationScope() { Close(); }

  // False when a folder cannot be made or found.
  bool Open(const std::string& ocrData);
  // Opens with `filter` in place of the shipped music filter, written to an
  // OCR data folder of the scope's own (removed when it closes).
  bool OpenWithMusicFilter(const OCRFilter& filter, std::string* error);
  void Close();
  const std::string& glyphFolder() const { return glyphFolder_; }

 private:
  bool open_ = false;
  std::string glyphFolder_;
  std::string ownOcrData_;
};

// Music glyphs of real documents identified with the filters the build made:
// skipped when they or the Emmentaler fonts are missing; the PDF library is
// set up and identification runs in an IdentificationScope.
class MusicIdentificationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  IdentificationScope scope_;
  bool params_ = false;
};

}  // namespace trainer_test
