// Identification of glyphs, images and paths: the learned glyph base or
// the text-font database first, then the trained filters on the rendered
// glyph bitmap.
#include "pdfcapture/identification/glyph_identification.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/filter_evaluation.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "pdfcapture/fonts/text_font_database.h"
#include "pdfcapture/fonts/type1_font.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/images.h"

namespace {

constexpr const char* kModule = "glyphidentification";
constexpr const char* kMusicSymbolsFilterName = "MusicSymbols.flt";
constexpr const char* kAlphanumFilterName = "Alphanum.flt";
constexpr float kConfusionMargin = 0.001f;

// Each filter is read once per run (until FreeOCRFilters); a file that
// could not be read is not tried again, so its failure is reported once.
struct LoadedFilter {
  OCRFilter* filter = nullptr;
  bool tried = false;
};
LoadedFilter gMusicSymbolsFilter;
LoadedFilter gAlphanumFilter;

OCRFilter* LoadOnce(LoadedFilter* loaded, const char* fileName) {
  if (!loaded->tried) {
    loaded->tried = true;
    loaded->filter = LoadOCRFilterFile(fileName);
  }
  return loaded->filter;
}

void ForgetFilter(LoadedFilter* loaded) {
  FreeOCRFilter(loaded->filter);
  *loaded = LoadedFilter{};
}

// The code that a filter output stands for; -1 for an output number that
// has no row.
int32_t OutputCode(const OCRFilter* filter, int32_t output) {
  if (output < 0 || static_cast<size_t>(output) >= filter->outputs.size()) return -1;
  return filter->outputs[static_cast<size_t>(output)].code;
}

// A byte that may stand in a file name: no folder separator, no control.
char FileNameByte(int value) {
  const unsigned char c = static_cast<unsigned char>(value);
  return c == '/' || c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
}

void SanitiseFileName(char* name) {
  for (char* p = name; *p; ++p) *p = FileNameByte(*p);
}

// The bitmap of a possible confusion, in the debug folder "CollisionOCR"
// when it exists, else in the current folder.
void SaveConfusionBitmap(GWorldPtr bitmap, const char* name) {
  char path[kMaxLayerPath + 1];
  path[0] = 0;
  const int32_t debugFolder = CaptureFolderId(kCaptureDebugFolder);
  char folder[kFolderPathSize];
  if (debugFolder != 0 && FolderPathFromID(debugFolder, folder)) {
    std::snprintf(path, sizeof path, "%sCollisionOCR/", folder);
    PushPath();
    if (SetCurrentFolderPath(0, path) != 0) path[0] = 0;
    PopPath();
  }
  char fileName[kMaxLayerPath + 1];
  std::snprintf(fileName, sizeof fileName, "%s%s", path, name);
  // The name is relative to the current folder when no debug folder exists;
  // the current folder itself is not changed.
  if (!SaveGWorldAsBMP(fileName, bitmap)) {
    LogWarning(kModule, __LINE__, "Cannot write '%s'", fileName);
  }
}

void ReportPossibleConfusion(int32_t fontId, bool musical, const GlyphInfo* info, GWorldPtr bitmap) {
  char name[512];
  const long now = static_cast<long>(std::time(nullptr));
  if (musical) {
    // GetSymbolCodeName shares one buffer for unnamed codes.
    char first[64], second[64];
    std::snprintf(first, sizeof first, "%s", GetSymbolCodeName(info->symbolCode));
    std::snprintf(second, sizeof second, "%s", GetSymbolCodeName(info->secondSymbolCode));
    LogPrintf(2, "DetermineGlyphe : possible confusion fonte %ld caractere %s et %s", static_cast<long>(fontId),
              first, second);
    std::snprintf(name, sizeof name, "M %s %s %ld.bmp", first, second, now);
  } else {
    const int first = static_cast<unsigned char>(info->symbolCode);
    const int second = static_cast<unsigned char>(info->secondSymbolCode);
    LogPrintf(2, "DetermineGlyphe : possible confusion fonte %ld caractere %c et %c", static_cast<long>(fontId),
              first, second);
    std::snprintf(name, sizeof name, "T %c %c %ld.bmp", FileNameByte(first), FileNameByte(second), now);
  }
  SanitiseFileName(name);
  SaveConfusionBitmap(bitmap, name);
}

// A whole rest and a half rest are the same bar: fonts stand the half rest
// on the staff line of the glyph's origin, and hang the whole rest from
// that line or from the line above (Finale's). The filter input keeps the
// ink's shape but not its place against the origin, so a font's glyph
// answered as either takes the one its place says: the half rest when the
// bar's lower edge lies on the origin's line (within a quarter of its
// height). Paths and images have no origin of their own and keep the
// filter's answer.
constexpr int32_t kWholeRest = 183;  // PAUSE
constexpr int32_t kHalfRest = 238;   // DEMI_PAUSE

void PlaceRestBar(int32_t fontId, const GlyphMatrix* textState, Handle outline, GlyphInfo* info) {
  if (fontId == kPathGlyphFontId || fontId == kImageGlyphFontId) return;
  if (info->symbolCode != kWholeRest && info->symbolCode != kHalfRest) return;
  FloatRect box;
  if (!GetGlyphOutlineBox(reinterpret_cast<const uint8_t*>(*outline), static_cast<size_t>(GetHandleSize(outline)),
                          textState, 1, 0, 0, &box)) {
    return;
  }
  // Drawing coordinates grow downwards from the origin: the lower edge is
  // the bottom.
  const float height = box.bottom - box.top;
  if (!(height > 0)) return;
  info->symbolCode = std::fabs(box.bottom) <= height / 4 ? kHalfRest : kWholeRest;
}

}  // namespace

int32_t MusicFontIndex() { return static_cast<int16_t>(kMusicFontId); }

void IdentifyGlyph(int32_t fontId, bool musical, bool excluded, bool learn, const GlyphMatrix* textState,
                   Handle outline, GlyphInfo* info, FILE* dump) {
  if (info == nullptr || info->determined || outline == nullptr || *outline == nullptr) return;
  if (musical ? FindInGlyphBase(outline, info) : LookUpTextGlyph(outline, info)) return;

  GWorldPtr bitmap = MakeGlyphBitmap(textState, outline, dump);
  if (bitmap == nullptr) return;
  ClassifyGlyphBitmap(bitmap, musical, info);
  if (musical) PlaceRestBar(fontId, textState, outline, info);
  if (musical && learn) LearnGlyph(excluded, outline, info, bitmap);
  if (musical && DebugSwitchOn(kDebugOcrSamples)) SaveOCRSample(fontId, info, bitmap);
  if (DebugSwitchOn(kDebugMode) && DebugSwitchOn(kDebugOcrConfusions) &&
      info->scoreMargin < kConfusionMargin) {
    ReportPossibleConfusion(fontId, musical, info, bitmap);
  }
  DisposeGWorld(bitmap);
}

bool DetermineGlyphe(int32_t fontId, Type1GlyphManager* manager, bool musical, bool learn) {
  if (manager == nullptr) return true;
  for (Type1GlyphEntry& entry : manager->glyphs) {
    IdentifyGlyph(fontId, musical, false, learn, nullptr, entry.outline, &entry.info, nullptr);
  }
  return true;
}

// ---- Filters ----

OCRFilter* LoadOCRFilterFile(const char* fileName) {
  PushPath();
  OCRFilter* filter = nullptr;
  if (gCaptureHooks.SelectDataFileFolder(fileName, CaptureFolderId(kCaptureOcrDataFolder))) {
    filter = LoadOCRFilter(fileName);
  }
  PopPath();
  if (filter == nullptr) {
    ReportLetalError(kModule, __LINE__, "Impossible to load musical symbol OCR filter '%s'. Aborting",
                            fileName);
    // Ending here must not read as success to a controlling process: the
    // application's end is a non-zero exit.
    EndAfterLetalError();
  }
  return filter;
}

OCRFilter* LoadMusicSymbolsFilter() { return LoadOnce(&gMusicSymbolsFilter, kMusicSymbolsFilterName); }

void FreeOCRFilters() {
  ForgetFilter(&gMusicSymbolsFilter);
  ForgetFilter(&gAlphanumFilter);
}

void GetMusicFilterVersionText(char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = 0;
  const OCRFilter* filter = LoadMusicSymbolsFilter();
  if (filter == nullptr) return;
  std::snprintf(out, size, "%s Build %s, %s", filter->FilterVersion.c_str(), filter->FilterBuild.c_str(),
                filter->FilterDate.c_str());
}

int32_t RunOCRFilter(OCRFilter* filter, int32_t width, int32_t height, int32_t rowBytes, const uint8_t* pixels,
                     float* scoreMargin, int32_t* secondCode) {
  if (filter == nullptr || pixels == nullptr || filter->dfilter == nullptr) return -1;
  FilterInput input;
  if (!PrepareGlyphFilterInput(filter, GlyphPixels{width, height, rowBytes, pixels}, &input)) return -1;
  EvaluateOCRFilter(filter, input);
  const std::vector<FilterScore>& scores = filter->dfilter->scores;
  if (scores.size() < 2) return scores.empty() ? -1 : OutputCode(filter, scores[0].output);

  const float best = scores[0].score;
  const float second = scores[1].score;
  // A table whose scores are all 0 was left as it was: no margin at all.
  if (scoreMargin) *scoreMargin = best != 0 ? (best - second) / best : 0;
  if (secondCode) *secondCode = OutputCode(filter, scores[1].output);
  return OutputCode(filter, scores[0].output);
}

bool GetGlyphPixels(GWorldPtr bitmap, GlyphPixels* out) {
  if (bitmap == nullptr) return false;
  Rect bounds{};
  int32_t rowBytes = 0;
  int16_t depth = 0;
  const uint8_t* pixels = GetPortPixMapInfo(bitmap, &bounds, &rowBytes, &depth);
  const int32_t width = bounds.right - bounds.left;
  const int32_t height = bounds.bottom - bounds.top;
  if (pixels == nullptr || depth != 8 || width <= 0 || height <= 0) return false;
  *out = GlyphPixels{width, height, rowBytes & 0x7FFF, pixels};
  return true;
}

bool PrepareGlyphFilterInput(const OCRFilter* filter, const GlyphPixels& glyph, FilterInput* input) {
  return filter != nullptr && PrepareFilterInput(filter->ScalingType, input, filter->windowWidth,
                                                 filter->windowHeight, glyph.width, glyph.height,
                                                 glyph.rowBytes, filter, glyph.pixels);
}

void ClassifyGlyphBitmap(GWorldPtr bitmap, bool musical, GlyphInfo* info) {
  GlyphPixels glyph;
  if (info == nullptr || !GetGlyphPixels(bitmap, &glyph)) return;
  GrafPtr saved = GetPort();
  SetPort(bitmap);
  const int32_t width = glyph.width, height = glyph.height, rowBytes = glyph.rowBytes;
  const uint8_t* pixels = glyph.pixels;

  float margin = info->scoreMargin;
  int32_t second = info->secondSymbolCode;
  if (musical) {
    OCRFilter* filter = LoadMusicSymbolsFilter();
    if (filter != nullptr) {
      info->symbolCode = RunOCRFilter(filter, width, height, rowBytes, pixels, &margin, &second);
      info->ownFontIndex = info->fontIndex;
      info->fontIndex = MusicFontIndex();
      info->scoreMargin = margin;
      info->secondSymbolCode = second;
    }
  } else {
    OCRFilter* filter = LoadOnce(&gAlphanumFilter, kAlphanumFilterName);
    if (filter != nullptr) {
      const int32_t code = RunOCRFilter(filter, width, height, rowBytes, pixels, &margin, &second);
      if (code != -1) {
        info->symbolCode = code & 0xFF;
        info->textChar = static_cast<uint16_t>(code & 0xFF);
      } else {
        info->textChar = 0;
      }
      info->scoreMargin = margin;
      info->secondSymbolCode = second;
    }
  }
  SetPort(saved);
}
