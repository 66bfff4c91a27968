#include "tests/trainer/trainer_test_support.h"

#include <glob.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_adapter.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/folders.h"
#include "tools/trainer/filter_trainer.h"

namespace trainer_test {

std::vector<std::string> Glob(const std::string& pattern) {
  glob_t found{};
  std::vector<std::string> paths;
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
    for (size_t i = 0; i < found.gl_pathc; ++i) paths.push_back(found.gl_pathv[i]);
  globfree(&found);
  return paths;
}

std::vector<std::string> EmmentalerFonts() {
  const std::vector<std::string> sizes = Glob("/usr/share/lilypond/*/fonts/otf/emmentaler-20.otf");
  if (sizes.empty()) return {};
  const std::string folder = sizes.back().substr(0, sizes.back().rfind('/') + 1);
  return Glob(folder + "emmentaler-*.otf");
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

bool ToldApartByPlace(const std::set<int32_t>& labels) {
  return labels == std::set<int32_t>{GetSymbolCodeByName("PAUSE"), GetSymbolCodeByName("DEMI_PAUSE")};
}

void ConfusionCounts::Print() const {
  if (counts_.empty()) return;
  std::vector<std::pair<int, std::string>> lines;
  for (const auto& [pair, count] : counts_) lines.emplace_back(-count, pair);
  std::sort(lines.begin(), lines.end());
  std::printf("  confusions (truth -> identified: count):\n");
  for (const auto& [count, pair] : lines) std::printf("    %s: %d\n", pair.c_str(), -count);
}

std::string Accuracy::Line(const std::string& key, int32_t truth, int32_t identified) {
  return key + " (" + CodeText(truth) + ") -> " + CodeText(identified);
}

void Accuracy::Count(const std::string& key, int32_t truth, int32_t identified) {
  ++total;
  if (identified == truth) {
    ++right;
    return;
  }
  confusions.push_back(Line(key, truth, identified));
  counts.Add(truth, identified);
}

void Accuracy::LeaveOut(const std::string& key, int32_t truth, int32_t identified, const std::string& why) {
  leftOut.push_back(Line(key, truth, identified) + " (" + why + ")");
}

void Accuracy::Print(const std::string& what) const {
  std::printf("%s: %d of %d distinct glyphs right (%.2f %%)\n", what.c_str(), right, total, 100 * Share());
  for (const std::string& confusion : confusions) std::printf("  confused: %s\n", confusion.c_str());
  counts.Print();
  for (const std::string& left : leftOut) std::printf("  left out: %s\n", left.c_str());
}

std::vector<std::string> CorpusPdfs(const std::string& program) {
  const char* corpus = std::getenv("KORVALIN_CORPUS");
  if (corpus == nullptr || *corpus == 0) return {};
  return Glob(std::string(corpus) + "/" + program + "-*.pdf");
}

std::string CodeText(int32_t code) { return code <= 0 ? "(none)" : GetSymbolCodeName(code); }

int32_t RunFilter(OCRFilter* filter, Handle outline) {
  GWorldPtr bitmap = MakeGlyphBitmap(nullptr, outline, nullptr);
  const int32_t code = RunFilter(filter, bitmap);
  if (bitmap != nullptr) DisposeGWorld(bitmap);
  return code;
}

int32_t RunFilter(OCRFilter* filter, GWorldPtr bitmap) {
  if (bitmap == nullptr) return -1;
  GrafPtr saved = GetPort();
  SetPort(bitmap);
  GlyphPixels glyph;
  float margin = 0;
  int32_t second = 0;
  const int32_t code = GetGlyphPixels(bitmap, &glyph)
                           ? RunOCRFilter(filter, glyph.width, glyph.height, glyph.rowBytes, glyph.pixels, &margin,
                                          &second)
                           : -1;
  SetPort(saved);
  return code;
}

namespace {

CaptureFolders gSavedFolders{};
CaptureHooks gSavedHooks{};

bool SelectFolder(const char*, int32_t baseFolder) { return baseFolder != 0 && SetCurrentFolderID(baseFolder) == 0; }

}  // namespace

bool IdentificationScope::Open(const std::string& ocrData) {
  Close();
  char pattern[] = "/tmp/korvalin-trainer-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  glyphFolder_ = pattern;
  gSavedFolders = gCaptureFolders;
  gSavedHooks = gCaptureHooks;
  gCaptureFolders = CaptureFolders{};
  gCaptureHooks.SelectDataFileFolder = SelectFolder;
  SetGlyphBaseKept(false);
  gCaptureFolders.ocrData = FolderIDFromPath(ocrData.c_str());
  gCaptureFolders.glyphes = FolderIDFromPath(glyphFolder_.c_str());
  FreeOCRFilters();
  ForgetGlyphBase();
  PushPath();
  open_ = true;
  return gCaptureFolders.ocrData != 0 && gCaptureFolders.glyphes != 0;
}

bool IdentificationScope::OpenWithMusicFilter(const OCRFilter& filter, std::string* error) {
  Close();
  char pattern[] = "/tmp/korvalin-trainer-filter-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *error = "no temporary folder";
    return false;
  }
  const std::string ocrData = std::string(pattern) + "/";
  if (!trainer::WriteFilterFile(filter, ocrData + "MusicSymbols.flt", error) || !Open(ocrData)) {
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return false;
  }
  ownOcrData_ = pattern;
  return true;
}

void IdentificationScope::Close() {
  if (!ownOcrData_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(ownOcrData_, ignored);
    ownOcrData_.clear();
  }
  if (!open_) return;
  open_ = false;
  PopPath();
  FreeOCRFilters();
  ForgetGlyphBase();
  gCaptureFolders = gSavedFolders;
  gCaptureHooks = gSavedHooks;
  SetGlyphBaseKept(false);
  std::error_code ignored;
  std::filesystem::remove_all(glyphFolder_, ignored);
  glyphFolder_.clear();
}

void MusicIdentificationTest::SetUp() {
  const std::string ocrData = KORVALIN_OCR_DATA;
  if (!Exists(ocrData + "MusicSymbols.flt")) GTEST_SKIP() << "MusicSymbols.flt not made (lilypond-fonts missing)";
  if (EmmentalerFonts().empty()) GTEST_SKIP() << "Emmentaler fonts not installed (lilypond-fonts)";
  CreatePDFGlobalParams();
  params_ = true;
  ASSERT_TRUE(scope_.Open(ocrData));
}

void MusicIdentificationTest::TearDown() {
  scope_.Close();
  if (params_) DeletePDFGlobalParams();
}

}  // namespace trainer_test
