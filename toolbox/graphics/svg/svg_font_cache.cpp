// TrueType files converted into SVG fonts, kept as files in the private
// temporary folder for the rest of the run. A cache file is named from a
// digest of the font's path, size and modification time, so that a changed
// or another font of the same name never reads a stale one; it is written
// under a temporary name and renamed, and a font that does not convert
// leaves none.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/core/byte_reader.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/text_md5.h"
#include "toolbox/graphics/svg_truetype.h"

// Gives the caller's handle the SVG font of a TrueType file, taken from the temporary folder if an
// earlier conversion is there. TrueTypeToSVGFont looks for the cache file first, and only on a
// miss checks the header, converts and stores the result. Files written are noted in
// gWrittenCaches, which DeleteSVGFontCache empties at exit. Convert points the shared
// SVGFontOutput at its own buffer while it works, so two conversions must not overlap. When this
// flag is false the header check lets every path through.
bool gCheckTrueTypeFiles = true;

namespace {

bool gCacheRemovalRegistered = false;
// The cache files this run wrote: the temporary folder is shared by every
// running instance of the user, whose files stay theirs.
std::vector<std::string> gWrittenCaches;

bool TemporaryFolderPath(char* buffer, size_t capacity) {
  int16_t volume = 0;
  int32_t folderID = 0;
  if (FindFolder(FourCharCode("temp"), true, &volume, &folderID) != noErr || folderID == 0) return false;
  char folder[kFolderPathSize];
  folder[0] = 0;
  GetFolderPath(folderID, folder);
  size_t length = std::strlen(folder);
  // Leaves room for an added separator and the terminator: with a capacity of 10, a folder of 8
  // characters just fits.
  if (length == 0 || length + 1 >= capacity) return false;
  std::memcpy(buffer, folder, length);
  if (folder[length - 1] != kPathSeparator) buffer[length++] = kPathSeparator;
  buffer[length] = 0;
  return true;
}

bool ReadWholeFile(const char* path, Handle h) {
  FILE* file = OpenFileUtf8(path, "rb");
  if (file == nullptr) return false;
  bool done = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    std::rewind(file);
    if (size >= 0 && SetHandleSizeChecked(h, Size(size))) {
      done = size == 0 || std::fread(*h, 1, size_t(size), file) == size_t(size);
      // A short read empties the handle, so that no partial font is left in it.
      if (!done) SetHandleSize(h, 0);
    }
  }
  std::fclose(file);
  return done;
}

void WriteCacheFile(const char* cachePath, Handle h) {
  char temporary[kFolderPathSize + 64 + 32];
  // The process id keeps two running instances from writing to the same temporary file.
  std::snprintf(temporary, sizeof temporary, "%s.%ld.part", cachePath, long(getpid()));
  FILE* file = OpenFileUtf8(temporary, "wb");
  if (file == nullptr) return;
  Size size = GetHandleSize(h);
  bool written = size <= 0 || std::fwrite(*h, 1, size_t(size), file) == size_t(size);
  // Buffered data may only reach the disk on closing, so a failure here counts as a failed write.
  // Renaming comes after it, so a partial file does not get the cache name.
  if (std::fclose(file) != 0) written = false;
  if (!written || RenameFileUtf8(temporary, cachePath) != 0) {
    RemoveFileUtf8(temporary);
    return;
  }
  gWrittenCaches.push_back(cachePath);
}

// Returns 0 on success, 2 when the font cannot be opened, 4 when it cannot be closed, else the
// code from WriteSVGFontGlyphs. The handle is left empty unless the result is 0.
int16_t Convert(const char* path, Handle h) {
  SVGBuffer output;
  SVGBufferInit(h, &output);
  output.length = 0;
  SVGBuffer* saved = SVGFontOutput;
  SVGFontOutput = &output;
  UseSVGFontOutlines();
  TrueTypeFont* font = nullptr;
  int16_t result = 2;
  if (OpenTrueTypeFont(path, &font) == 0) {
    result = int16_t(WriteSVGFontGlyphs(font));
    if (CloseTrueTypeFont(font) != 0) result = 4;
  }
  SVGFontOutput = saved;
  // The buffer may have grown the handle beyond the text, so it is cut to the length written.
  SetHandleSize(h, result == 0 ? output.length : 0);
  return result;
}

}  // namespace

bool SVGFontCachePath(const char* fontPath, char* buffer, size_t capacity) {
  struct stat st;
  if (fontPath == nullptr || stat(fontPath, &st) != 0) return false;
  char folder[kFolderPathSize];
  if (!TemporaryFolderPath(folder, sizeof folder)) return false;
  char key[kFolderPathSize + 64];
  int n = std::snprintf(key, sizeof key, "%s|%lld|%lld", fontPath, static_cast<long long>(st.st_size),
                        static_cast<long long>(st.st_mtime));
  // A cut key could be the same for two fonts, so a truncated one is refused.
  if (n <= 0 || size_t(n) >= sizeof key) return false;
  Md5Context context = {{kMd5InitialState[0], kMd5InitialState[1], kMd5InitialState[2], kMd5InitialState[3]},
                        {0, 0},
                        {}};
  Md5Update(&context, key, uint32_t(n));
  uint8_t digest[16];
  Md5Final(digest, &context);
  char name[33];
  // Each pass writes two digits and a terminator, which the next pass overwrites; the last one
  // lands in name[32].
  for (int i = 0; i < 16; ++i) std::snprintf(name + 2 * i, 3, "%02x", digest[i]);
  n = std::snprintf(buffer, capacity, "%s%s_1.1.svg", folder, name);
  return n > 0 && size_t(n) < capacity;
}

bool IsValidTrueTypeFile(const char* path) {
  if (!gCheckTrueTypeFiles) return true;
  FILE* file = path != nullptr ? OpenFileUtf8(path, "rb") : nullptr;
  if (file == nullptr) return false;
  uint8_t header[12];
  bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  if (!read) return false;
  ByteReader r(header, sizeof header);
  r.Skip(4);
  uint32_t tables = r.U16BE(), searchRange = r.U16BE(), entrySelector = r.U16BE(), rangeShift = r.U16BE();
  if (tables < 2 || tables > 256) return false;
  // The header's search fields follow from the table count. For 10 tables the largest power of two
  // is 8 and its log2 is 3, so searchRange is 128, entrySelector 3 and rangeShift 160 - 128 = 32.
  // A searchRange of 16 * log2, here 48, is accepted too, with rangeShift 112.
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= tables) power *= 2, ++log2;
  if (searchRange != 16 * power && searchRange != 16 * log2) return false;
  return entrySelector == log2 && rangeShift == 16 * tables - searchRange;
}

int16_t TrueTypeToSVGFont(const char* path, Handle h) {
  if (!gCacheRemovalRegistered) {
    // Set once per run, so the removal is registered with atexit a single time.
    gCacheRemovalRegistered = true;
    std::atexit(DeleteSVGFontCache);
  }
  char cachePath[kFolderPathSize + 64];
  bool cached = SVGFontCachePath(path, cachePath, sizeof cachePath);
  if (cached && ReadWholeFile(cachePath, h)) return 0;
  if (!IsValidTrueTypeFile(path)) return 2;
  int16_t result = Convert(path, h);
  // Without a usable cache path the conversion still succeeds; only the saving is left out.
  if (result == 0 && cached) WriteCacheFile(cachePath, h);
  return result;
}

void DeleteSVGFontCache() {
  for (const std::string& file : gWrittenCaches) RemoveFileUtf8(file.c_str());
  gWrittenCaches.clear();
}
