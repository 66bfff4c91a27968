/*
 * Builds paths in two subfolders of the debug folder and opens or writes dump files there. Every
 * writer first asks for the folder path and gives up quietly when it is empty, then passes the
 * requested name through the sanitiser before joining it to the path. Numbered files avoid
 * existing ones, while a file opened by plain name replaces its predecessor. Callers that receive
 * a FILE pointer must close it.
 */
#include "pdfcapture/fonts/font_dispatch_debug.h"

#include <cstring>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"

namespace {

// A name collision ends the search after this many files: the folder is
// then full of dumps of one font and one more adds nothing.
constexpr int kMaxNumberedFiles = 9999;

// An empty string stands for any failure, which is what the writers below test.
std::string FolderPath(FontDebugFolder folder) {
  char path[kFolderPathSize];
  if (!GetFontDebugFolderPath(folder, path, sizeof path)) return std::string();
  return path;
}

}  // namespace

bool GetFontDebugFolderPath(FontDebugFolder folder, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  const int32_t debug = CaptureFolderId(kCaptureDebugFolder);
  char base[kFolderPathSize];
  if (debug == 0 || !FolderPathFromID(debug, base) || base[0] == 0) return false;
  const size_t length = std::strlen(base);
  const char* separator = base[length - 1] == '/' ? "" : "/";
  const char* name = folder == FontDebugFolder::kFonts ? "Fonts" : "Glyphes";
  const int written = std::snprintf(out, size, "%s%s%s/", base, separator, name);
  // The formatting call returns the length it needed, so a result equal to size already means
  // truncation; a cut path is refused and cleared.
  if (written < 0 || static_cast<size_t>(written) >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}

void SanitiseDebugFileName(const char* name, char* out, size_t size) {
  if (!out || size == 0) return;
  size_t n = 0;
  // The bound keeps one byte for the terminator, so longer names are cut.
  for (const char* c = name ? name : ""; *c && n + 1 < size; ++c) {
    const unsigned char b = static_cast<unsigned char>(*c);
    const bool refused = b < 0x20 || b == 0x7F || std::strchr("/\\:*?\"<>|", b) != nullptr;
    out[n++] = refused ? '_' : static_cast<char>(b);
  }
  // "." and ".." are folders, not files.
  if (n == 0 || (n <= 2 && std::strspn(out, ".") == n)) {
    for (size_t i = 0; i < n; ++i) out[i] = '_';
    if (n == 0 && size > 1) out[n++] = '_';
  }
  out[n] = 0;
}

// Only the name is sanitised; prefix and suffix are joined as given. "A/B" with suffix ".bin"
// gives "A_B-1.bin", then "A_B-2.bin".
FILE* CreateNumberedFontDebugFile(FontDebugFolder folder, const char* prefix, const char* name,
                                  const char* suffix) {
  const std::string base = FolderPath(folder);
  if (base.empty()) return nullptr;
  char safe[256];
  SanitiseDebugFileName(name, safe, sizeof safe);
  for (int n = 1; n <= kMaxNumberedFiles; ++n) {
    const std::string path = base + (prefix ? prefix : "") + safe + "-" + std::to_string(n) + (suffix ? suffix : "");
    if (FileExists(path.c_str())) continue;
    return OpenFileUtf8(path.c_str(), "wb");
  }
  return nullptr;
}

FILE* OpenFontDebugFile(FontDebugFolder folder, const char* fileName) {
  const std::string base = FolderPath(folder);
  if (base.empty()) return nullptr;
  char safe[512];
  SanitiseDebugFileName(fileName, safe, sizeof safe);
  return OpenFileUtf8((base + safe).c_str(), "w");
}

void SaveGlyphDebugBitmap(const char* fileName, Handle outline, const GlyphMatrix* textState) {
  if (!outline) return;
  const std::string base = FolderPath(FontDebugFolder::kGlyphes);
  if (base.empty()) return;
  char safe[512];
  SanitiseDebugFileName(fileName, safe, sizeof safe);
  SaveGlyphBitmap(textState, outline, (base + safe).c_str());
}
