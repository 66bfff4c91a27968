// The installed fonts: one table entry per family that the platform font
// system lists, its metrics per 1000 read from the font file, the files of
// each family registered by style, the program's music font loaded for
// this process only, and the interface font of each language.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "toolbox/core/byte_reader.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/fonts/fonts_internal.h"

namespace {

// Windows character sets and the family classes of the pitch-and-family byte.
constexpr uint8_t kAnsiCharSet = 0;
constexpr uint8_t kSymbolCharSet = 2;
constexpr uint8_t kShiftJisCharSet = 128;
constexpr uint16_t kRomanFamily = 1, kSwissFamily = 2, kModernFamily = 3, kScriptFamily = 4,
                   kDecorativeFamily = 5;
constexpr uint16_t kTrueTypeKind = 1, kRasterKind = 3;

int32_t PerThousand(int64_t units, int64_t unitsPerEm) {
  if (unitsPerEm <= 0) return 0;
  return int32_t(std::floor(double(units) * 1000.0 / double(unitsPerEm) + 0.5));
}

struct FamilyFace {
  PlatformFontFace face;
  int32_t score;  // distance from the regular upright face
};

int32_t RegularScore(const PlatformFontFace& face) {
  int32_t weight = face.weight - 400;
  int32_t width = face.width - 100;
  return (weight < 0 ? -weight : weight) + face.slant * 1000 + (width < 0 ? -width : width) * 20;
}

uint8_t StyleBits(const PlatformFontFace& face) {
  return uint8_t((face.weight >= 600 ? 1 : 0) | (face.slant ? 2 : 0) |
                 (face.width < 100 ? 0x20 : 0) | (face.width > 100 ? 0x40 : 0));
}

void CollectRegularFace(const PlatformFontFace* face, std::map<std::string, FamilyFace>* families) {
  int32_t score = RegularScore(*face);
  auto found = families->find(face->family);
  if (found == families->end() || score < found->second.score) {
    (*families)[face->family] = FamilyFace{*face, score};
  }
}

void RegisterFaceFile(const PlatformFontFace* face, void*) {
  // The first face of each family and style keeps its file.
  if (!FindFontFile(face->family, StyleBits(*face))) {
    SetFontFile(face->family, StyleBits(*face), face->file);
  }
}

std::vector<int16_t> gDefaultFontCache;  // per language: 0 not chosen, -1 none

std::string NameToUtf8(const uint8_t* bytes, size_t length, uint16_t platform) {
  std::string out;
  int32_t n = 0;
  char* converted = nullptr;
  if (platform == 0 || platform == 3) {
    std::vector<char16_t> units(length / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    converted = Utf16ToUtf8(units.data(), 0, int32_t(units.size()), &n);
  } else if (platform == 1) {
    converted = MacRomanToUtf8(reinterpret_cast<const char*>(bytes), int32_t(length), &n);
  } else {
    converted = AnsiToUtf8(reinterpret_cast<const char*>(bytes), int32_t(length), &n);
  }
  if (converted) {
    out.assign(converted, size_t(n > 0 ? n : 0));
    DisposeTempPtr(converted);
  }
  return out;
}

constexpr struct {
  const char* word;
  int16_t bits;
} kStyleWords[] = {{"bold", 1},   {"heavy", 1},   {"black", 1}, {"italic", 2},
                   {"oblique", 2}, {"narrow", 0x20}, {"wide", 0x40}};

}  // namespace

bool ReadFontFileNames(const char* path, char* family, size_t familySize, int16_t* style) {
  if (!path || !family || familySize == 0 || !style) return false;
  family[0] = 0;
  *style = 0;
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  // The name table of any real font lies well within this much of the file.
  constexpr size_t kMaxRead = 16u << 20;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t got;
  while (data.size() < kMaxRead && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    data.insert(data.end(), chunk, chunk + got);
  }
  std::fclose(file);
  ByteReader r(data.data(), data.size());
  const uint32_t tag = r.U32BEAt(0);
  const size_t base = tag == 0x74746366 ? 4 + 40 : 4;  // 'ttcf': the first font's directory
  r.Seek(base);
  const uint16_t numTables = r.U16BE();
  const uint16_t searchRange = r.U16BE();
  const uint16_t entrySelector = r.U16BE();
  const uint16_t rangeShift = r.U16BE();
  if (!r.ok()) return false;
  uint32_t power = 1, log2 = 0;
  while (power * 2 <= numTables) {
    power *= 2;
    ++log2;
  }
  if (numTables == 0 || searchRange % 16 != 0 || searchRange > 16 * power ||
      entrySelector != log2 || int32_t(rangeShift) != (int32_t(numTables) - searchRange / 16) * 16) {
    return false;
  }
  uint32_t nameOffset = 0;
  bool haveName = false;
  for (uint32_t i = 0; i < numTables && !haveName; ++i) {
    const size_t record = base + 8 + size_t(i) * 16;
    const uint32_t recordTag = r.U32BEAt(record);
    const uint32_t offset = r.U32BEAt(record + 8);
    if (!r.ok()) return false;
    if (recordTag == 0x6E616D65) {  // 'name'
      nameOffset = offset;
      haveName = true;
    }
  }
  if (!haveName) return false;
  const uint16_t count = r.U16BEAt(uint64_t(nameOffset) + 2);
  const uint16_t storage = r.U16BEAt(uint64_t(nameOffset) + 4);
  if (!r.ok()) return false;
  std::string best;
  for (uint32_t i = 0; i < count; ++i) {
    r.Seek(uint64_t(nameOffset) + 6 + uint64_t(i) * 12);
    const uint16_t platform = r.U16BE();
    r.Skip(4);  // encoding and language
    const uint16_t nameId = r.U16BE();
    const uint16_t length = r.U16BE();
    const uint16_t offset = r.U16BE();
    if (!r.ok()) return false;
    if ((nameId != 1 && nameId != 2) || length >= 1024) continue;
    // A name outside the file is passed over.
    ByteReader name = ByteReader(data.data(), data.size()).Part(uint64_t(nameOffset) + storage + offset, length);
    if (!name.ok()) continue;
    std::string text = NameToUtf8(name.data(), length, platform);
    if (nameId == 1) {
      if (text.size() > best.size()) best = text;
    } else {
      for (const auto& word : kStyleWords) {
        if (strcasestr(text.c_str(), word.word)) *style = int16_t(*style | word.bits);
      }
    }
  }
  if (best.empty()) return false;
  fonts::CopyName(family, best.c_str(), familySize);
  return true;
}

namespace {

constexpr uint8_t kListedBitmap = 1, kListedFixedPitch = 2;

void ReadFaceMetrics(FT_Face face, FontEntry* entry) {
  int64_t upem = face->units_per_EM;
  int64_t ascent, descent, external, widMax;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (FT_IS_SFNT(face) && os2 && os2->version != 0xFFFF && hhea && upem > 0) {
    // The cell is the font's clipping box (OS/2 win metrics); the extra line
    // gap is what hhea asks beyond it.
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
    int64_t gap = int64_t(hhea->Line_Gap) -
                  ((ascent + descent) - (int64_t(hhea->Ascender) - hhea->Descender));
    external = gap > 0 ? gap : 0;
    widMax = hhea->advance_Width_Max;
  } else {
    if (upem <= 0) upem = 1000;
    ascent = face->ascender;
    descent = -int64_t(face->descender);
    int64_t gap = int64_t(face->height) - (ascent + descent);
    external = gap > 0 ? gap : 0;
    widMax = face->max_advance_width;
  }
  entry->ascent = PerThousand(ascent, upem);
  entry->descent = PerThousand(descent, upem);
  entry->leading = PerThousand(external, upem);
  entry->widMax = PerThousand(widMax, upem);
  int32_t internal = entry->ascent + entry->descent - 1000;
  if (internal < 0 && std::strcmp(entry->name, "Tlv Figured Bass") != 0) {
    entry->descent -= internal;
    entry->leading += internal;
  }
  entry->kind = FT_IS_SCALABLE(face) ? kTrueTypeKind : kRasterKind;
  entry->charSet = kAnsiCharSet;
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) entry->charSet = kSymbolCharSet;
  }
  entry->family = 0;
  if (FT_IS_FIXED_WIDTH(face)) {
    entry->family = kModernFamily;
  } else if (os2 && os2->version != 0xFFFF) {
    uint8_t kind = os2->panose[0], serif = os2->panose[1];
    if (kind == 3) entry->family = kScriptFamily;
    else if (kind == 4 || kind == 5) entry->family = kDecorativeFamily;
    else if (kind == 2 && serif >= 11 && serif <= 13) entry->family = kSwissFamily;
    else if (kind == 2 && serif >= 2) entry->family = kRomanFamily;
  }
  if (os2 && os2->version != 0xFFFF) {
    const FT_ULong ranges[4] = {os2->ulUnicodeRange1, os2->ulUnicodeRange2, os2->ulUnicodeRange3,
                                os2->ulUnicodeRange4};
    for (int i = 0; i < 4; ++i) {
      for (int b = 0; b < 4; ++b) entry->unicodeRanges[i * 4 + b] = uint8_t(ranges[i] >> (8 * b));
    }
  }
}

}  // namespace

bool FillFontMetricsFromFile(const char* path, int32_t faceIndex, FontEntry* entry) {
  if (!path || !entry) return false;
  FT_Face face = fonts::OpenFontFile(path, faceIndex);
  if (!face) return false;
  ReadFaceMetrics(face, entry);
  fonts::CopyName(entry->filePath, path, sizeof(entry->filePath));
  entry->faceIndex = faceIndex;
  return true;
}

void ReadFontMetrics(FontEntry* entry) {
  if (!entry || !entry->metricsPending) return;
  entry->metricsPending = 0;
  // Building the table read only the file's header: a face FreeType cannot
  // open past it keeps zero metrics and draws nothing.
  FT_Face face = fonts::OpenFontFile(entry->filePath, entry->faceIndex);
  if (face) ReadFaceMetrics(face, entry);
  if (entry->listedAs & kListedBitmap) entry->kind = kRasterKind;
  if (entry->listedAs & kListedFixedPitch) entry->family = kModernFamily;
}

namespace {

// What one enumeration gathers: the regular face of each family, and, when
// every family is listed, the file of each family and style as well.
struct FaceCollection {
  std::map<std::string, FamilyFace> families;
  bool registerFiles;
};

void CollectFace(const PlatformFontFace* face, void* context) {
  auto* collection = static_cast<FaceCollection*>(context);
  CollectRegularFace(face, &collection->families);
  if (collection->registerFiles) RegisterFaceFile(face, nullptr);
}

}  // namespace

void BuildFontList(const char* face) {
  const PlatformFontSystem* system = GetPlatformFontSystem();
  std::string family;
  if (face && face[0]) {
    int32_t n = 0;
    char* utf8 = AnsiToUtf8(face, int32_t(strnlen(face, 31)), &n);
    if (utf8) {
      family.assign(utf8, size_t(n > 0 ? n : 0));
      DisposeTempPtr(utf8);
    }
  }
  // Listing every family lists every face, so the same pass registers the
  // files and the folder needs no second one.
  FaceCollection collection{{}, family.empty()};
  system->EnumerateFaces(family.empty() ? nullptr : family.c_str(), CollectFace, &collection);
  for (const auto& item : collection.families) {
    const PlatformFontFace& found = item.second.face;
    FontEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.id = kUnassignedFontId;
    entry.textFont = NewFontsAreTextFonts;
    fonts::CopyName(entry.utf8Name, found.family, sizeof(entry.utf8Name));
    int32_t n = 0;
    char* ansi = Utf8ToAnsi(found.family, int32_t(std::strlen(found.family)), &n);
    if (ansi) {
      std::memcpy(entry.name, ansi, size_t(std::min<int32_t>(std::max<int32_t>(n, 0), 255)));
      DisposeTempPtr(ansi);
    } else {
      fonts::CopyName(entry.name, found.family, sizeof(entry.name));
    }
    // A file FreeType does not take for a font, or without that face, gets
    // no entry; the metrics themselves are read when first needed.
    if (!found.opened && !fonts::IsFontFileFace(found.file, found.index)) continue;
    fonts::CopyName(entry.filePath, found.file, sizeof(entry.filePath));
    entry.faceIndex = found.index;
    entry.metricsPending = 1;
    entry.listedAs =
        uint8_t((found.scalable ? 0 : kListedBitmap) | (found.monospace ? kListedFixedPitch : 0));
    entry.fileStyle = uint8_t(StyleBits(found) & 3);
    AddFontEntry(&entry);
  }
  SortFontTable();
  if (!collection.registerFiles) ScanFontFolder();
}

void ScanFontFolder() {
  GetPlatformFontSystem()->EnumerateFaces(nullptr, RegisterFaceFile, nullptr);
}

void SetDefaultFontNames() {
  NewFontsAreTextFonts = 1;
  BuildFontList(nullptr);
  AddFontAlias(0, "Arial");
  AddFontAlias(1, "Arial");
  AddFontAlias(3, "Arial");
  AddFontAlias(21, "Arial");
  AddFontAlias(20, "Times New Roman");
  AddFontAlias(22, "Courier New");
  RefreshFontAliases();
}

bool LoadMusicFontFile(const char* folderPath) {
  if (!folderPath) return false;
  std::string path = std::string(folderPath) + kMusicFontFileName;
  if (!GetPlatformFontSystem()->AddPrivateFontFile(path.c_str())) return false;
  char family[13];
  size_t length = 0;
  while (kMusicFontFileName[length] && kMusicFontFileName[length] != '.' && length < 12) ++length;
  std::memcpy(family, kMusicFontFileName, length);
  family[length] = 0;
  uint8_t saved = NewFontsAreTextFonts;
  NewFontsAreTextFonts = 0;
  SetFontFile(family, 0, path.c_str());
  BuildFontList(family);
  NewFontsAreTextFonts = saved;
  return true;
}

void fonts::ResetDefaultFontCache() { gDefaultFontCache.clear(); }

bool GetDefaultFontName(int16_t language, char* name) {
  if (!name) return false;
  fonts::CopyName(name, "Arial", 256);
  if (language < 0 || language > 255) return false;
  if (gDefaultFontCache.size() <= size_t(language)) gDefaultFontCache.resize(size_t(language) + 1, 0);
  int16_t& cached = gDefaultFontCache[size_t(language)];
  if (cached == 0) {
    bool scored = false;
    if (language == 5 && !JapaneseSupportInstalled()) {
      int32_t bestScore = 0;
      for (int32_t i = 0; i < FontCount(); ++i) {
        FontEntry* entry = FontEntryAt(i);
        if (entry->name[0] == '~') continue;
        ReadFontMetrics(entry);
        bool kana = (entry->unicodeRanges[6] & 0x06) != 0;  // bits 49, 50
        if (entry->charSet != kShiftJisCharSet && !kana) continue;
        int32_t score = 1000 + (entry->name[0] != '@' ? 5 : 0);
        for (const char* word : {"Arial", "Tahoma", "Verdana", "Gothic"}) {
          if (std::strstr(entry->name, word)) {
            score += 1;
            break;
          }
        }
        if (score > bestScore) {
          bestScore = score;
          fonts::CopyName(name, entry->name, 256);
          scored = true;
        }
      }
    }
    char first[256];
    fonts::CopyName(first, name, sizeof(first));
    cached = scored ? 0 : -1;
    bool saved = FontLookupNoDefault;
    FontLookupNoDefault = true;
    for (const char* candidate : {static_cast<const char*>(first), "Tahoma", "Verdana", "Arial"}) {
      FontEntry* entry = GetFontEntryByName(candidate);
      if (entry && entry->id != 0) {
        cached = int16_t(entry->id);
        break;
      }
    }
    FontLookupNoDefault = saved;
  }
  if (cached == -1) return false;
  const char* found = LookUpFontName(cached);
  if (found) fonts::CopyName(name, found, 256);
  return true;
}
