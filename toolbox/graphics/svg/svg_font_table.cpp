// The table of SVG fonts: fonts registered from the fonts folder for the
// whole run, fonts found or made per document, their font-face values and
// the glyphs looked up in their texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg_internal.h"

namespace {

SVGBuffer* gFontTable = nullptr;
char gFontsFolderPath[kFolderPathSize];
int32_t gFontsFolderID = 0;

SVGFontRecord* Records() { return reinterpret_cast<SVGFontRecord*>(*gFontTable->handle); }

void CopyField(char* field, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n >= size) n = size - 1;
  std::memcpy(field, text, n);
  field[n] = 0;
}

bool Usable(const SVGFontRecord& r) { return !r.missing && r.data != nullptr && r.unitsPerEm > 0; }

// Index of the appended record, -1 when the table cannot grow (the data is
// then released).
bool FontIdTaken(uint32_t fontId, const char* family) {
  for (int32_t i = 0; i < SVGFontCount(); ++i) {
    const SVGFontRecord& r = Records()[i];
    if (r.fontId == fontId && std::strcmp(r.familyName, family) != 0) return true;
  }
  return false;
}

int16_t AppendRecord(SVGFontRecord* record) {
  if (gFontTable == nullptr) gFontTable = SVGBufferNew();
  int32_t index = SVGFontCount();
  // Glyph ids are made of the font id: two families on one font number (every
  // scanned font, every unknown family) would define clashing glyphs, so the
  // later one takes a number no text font has.
  if (FontIdTaken(record->fontId, record->familyName)) {
    uint32_t style = record->fontId & 0xFFFF0000u;
    for (uint32_t number = 0xE000; number < 0xF000; ++number) {
      if (!FontIdTaken(style | number, record->familyName)) {
        record->fontId = style | number;
        break;
      }
    }
  }
  if (gFontTable != nullptr && index < INT16_MAX)
    SVGBufferAppend(record, gFontTable, sizeof *record);
  if (SVGFontCount() == index) {
    if (record->data != nullptr) DisposePtr(record->data);
    record->data = nullptr;
    return -1;
  }
  return int16_t(index);
}

uint32_t ParseHexCode(const char* text) {
  if ((text[0] == 'U' || text[0] == 'u') && text[1] == '+') text += 2;
  return uint32_t(std::strtoul(text, nullptr, 16));
}

// Loads a whole file into a record; false when it cannot be read in full.
bool LoadFontFile(SVGFontRecord* record, const char* path) {
  Handle h = ReadFileToHandle(path);
  if (h == nullptr) return false;
  ParseSVGFontFace(record, h);
  DisposeHandleGuarded(h);
  return record->data != nullptr;
}

// The family of SVG text is a list of names ("Geneva,Helvetica,Arial,
// sans-serif"), which no font file carries: the list is tried whole, then
// name by name, a name that is not installed through its replacement line.
// The default face is not taken for a name without a line: a serif face for
// "Geneva" would be worse than the next name of the list.
const FontFileRecord* FindFamilyListFile(const char* list, int16_t style) {
  const FontFileRecord* file = FindFontFile(list, style);
  for (const char* p = list; file == nullptr && *p != 0;) {
    while (*p == ',' || *p == ' ') ++p;
    const char* end = std::strchr(p, ',');
    size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
    while (length > 0 && p[length - 1] == ' ') --length;
    char name[256];
    if (length > 0 && length < sizeof name) {
      std::memcpy(name, p, length);
      name[length] = 0;
      file = FindFontFile(name, style);
      char replacement[256];
      if (file == nullptr && FindFontReplacement(name, replacement) == 1)
        file = FindFontFile(replacement, style);
    }
    p += length;
  }
  return file;
}

}  // namespace

int32_t SVGFontCount() {
  if (gFontTable == nullptr || gFontTable->handle == nullptr) return 0;
  return gFontTable->length / int32_t(sizeof(SVGFontRecord));
}

const SVGFontRecord* SVGFontAt(int32_t index) {
  if (index < 0 || index >= SVGFontCount()) return nullptr;
  return Records() + index;
}

void FamilyToFileName(const char* family, char* out, int32_t capacity) {
  int32_t n = 0;
  for (const char* p = family; *p != 0 && n + 1 < capacity; ++p) {
    char c = *p;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == ' ' || c == '_' || c == '-';
    if (keep) out[n++] = c;
  }
  if (capacity > 0) out[n] = 0;
}

void ParseSVGFontFace(SVGFontRecord* record, Handle h) {
  int32_t size = h != nullptr ? GetHandleSize(h) : 0;
  if (size < 0) size = 0;
  if (record->data != nullptr) DisposePtr(record->data);
  record->data = NewPtr(size + 1);
  record->dataSize = record->data != nullptr ? size : 0;
  if (record->data == nullptr) return;
  if (size > 0) std::memcpy(record->data, *h, size_t(size));
  record->data[size] = 0;
  record->missing = 0;
  record->unitsPerEm = 1;
  record->firstCode = 0;
  record->lastCode = 0;
  record->underlineThickness = 100;
  record->underlinePosition = -200;
  int32_t position = 0;
  Handle face = XMLElementAttributes(record->data, "font-face", size, &position);
  if (face == nullptr) return;
  // A face without a positive units-per-em cannot be scaled: the font is unusable.
  long unitsPerEm = std::strtol(XMLAttributeValue(face, "units-per-em"), nullptr, 10);
  record->unitsPerEm = unitsPerEm > 0 && unitsPerEm <= INT16_MAX ? int16_t(unitsPerEm) : 0;
  const char* range = XMLAttributeValue(face, "unicode-range");
  if (std::strlen(range) > 3) {
    record->firstCode = ParseHexCode(range);
    const char* dash = std::strchr(range, '-');
    if (dash != nullptr) record->lastCode = ParseHexCode(dash + 1);
  }
  const char* thickness = XMLAttributeValue(face, "underline-thickness");
  if (thickness[0] != 0) record->underlineThickness = int16_t(std::atoi(thickness));
  const char* position_ = XMLAttributeValue(face, "underline-position");
  if (position_[0] != 0) record->underlinePosition = int16_t(std::atoi(position_));
  DisposeXMLAttributes(face);
}

int16_t FindSVGFontFile(int16_t face) {
  const SVGDrawState& s = gSVGState;
  int16_t style = face & 3;
  const FontEntry* entry = GetFontEntryByName(s.family);
  uint32_t fontNumber = entry != nullptr ? entry->id : 0;
  for (;;) {
    for (int32_t i = 0; i < SVGFontCount(); ++i) {
      const SVGFontRecord& r = Records()[i];
      if (std::strcmp(r.familyName, s.family) != 0) continue;
      if (r.missing) return -1;
      if (r.style == style && Usable(r)) return int16_t(i);
    }
    SVGFontRecord record{};
    record.fontId = (uint32_t(style) << 16) | (fontNumber & 0xFFFF);
    CopyField(record.familyName, sizeof record.familyName, s.family);
    record.missing = 1;
    bool loaded = false;
    const FontFileRecord* file = FindFamilyListFile(s.family, style);
    if (file != nullptr) {
      Handle h = NewHandleGuarded(0);
      size_t length = std::strlen(file->path);
      bool suitcase = length > 6 && strcasecmp(file->path + length - 6, ".dfont") == 0;
      // Suitcase fonts come out of their file only through the converter.
      if (h != nullptr && !suitcase && TrueTypeToSVGFont(file->path, h) == 0) {
        CopyField(record.filePath, sizeof record.filePath, file->path);
        record.style = style;
        ParseSVGFontFace(&record, h);
        loaded = Usable(record);
      }
      if (h != nullptr) DisposeHandleGuarded(h);
    }
    if (!loaded && gFontsFolderPath[0] != 0) {
      // The family becomes part of a file name: keep it inside the fonts folder.
      char name[512];
      FamilyToFileName(s.family, name, sizeof name);
      char path[kFolderPathSize + 600];
      std::snprintf(path, sizeof path, "%sSVGFailSafe%c%s-%d.svg", gFontsFolderPath,
                    kPathSeparator, name, style);
      loaded = LoadFontFile(&record, path) && Usable(record);
      if (!loaded && style == 0) {
        std::snprintf(path, sizeof path, "%sSVGFailSafe%c%s.svg", gFontsFolderPath,
                      kPathSeparator, name);
        loaded = LoadFontFile(&record, path) && Usable(record);
      }
      if (loaded) CopyField(record.filePath, sizeof record.filePath, path);
    }
    if (loaded) {
      record.loaded = 1;
      record.style = style;
      return AppendRecord(&record);
    }
    if (record.data != nullptr) DisposePtr(record.data);
    record.data = nullptr;
    record.dataSize = 0;
    if (style & 1) {
      style &= ~1;
    } else if (style & 2) {
      style &= ~2;
    } else {
      record.missing = 1;
      AppendRecord(&record);
      return -1;
    }
  }
}

float SVGFontMetrics(int16_t* style, float* underlinePosition, float* underlineThickness) {
  int16_t index = FindSVGFontFile(int16_t(gSVGState.textFace));
  const SVGFontRecord* r = SVGFontAt(index);
  if (r == nullptr || r->unitsPerEm <= 0) return 0;
  float scale = gSVGState.textSize / float(r->unitsPerEm);
  *style = r->style;
  *underlinePosition = r->underlinePosition * scale;
  *underlineThickness = r->underlineThickness * scale;
  return scale;
}

float GetSVGChar(char16_t unit, int16_t face, uint32_t* glyphFontId, float* advance,
                 bool* hasPath) {
  *glyphFontId = uint32_t(-1);
  int16_t index = FindSVGFontFile(face);
  if (index < 0) return 0;
  SVGFontRecord* r = Records() + index;
  if (r->unitsPerEm <= 0) return 0;
  const SVGGlyphEntry* found = nullptr;
  for (int32_t i = 0; i < SVGGlyphCount() && found == nullptr; ++i) {
    const SVGGlyphEntry* e = SVGGlyphAt(i);
    if (e->fontIndex == index && e->glyphCode == unit) found = e;
  }
  if (found == nullptr) {
    if (r->data == nullptr || r->dataSize == 0) {
      AlertPrintf("GetSVGChar on font %s : empty data", r->familyName);
      return 0;
    }
    uint32_t code = unit;
    if (unit < r->firstCode && r->firstCode >= 0xF000) code = unit | 0xF000;
    int32_t position = 0;
    while (found == nullptr && position < r->dataSize) {
      Handle glyph = XMLElementAttributes(r->data, "glyph", r->dataSize, &position);
      if (glyph == nullptr) break;
      const char* text = XMLAttributeValue(glyph, "unicode");
      uint32_t value = std::strncmp(text, "&#x", 3) == 0
                           ? uint32_t(std::strtoul(text + 3, nullptr, 16))
                           : 0x7FFF;
      if (value == code) {
        SVGGlyphEntry entry{};
        entry.fontIndex = index;
        entry.glyphFontId = r->fontId;
        entry.glyphCode = unit;
        std::strcpy(entry.capName, "round");
        std::strcpy(entry.joinName, "round");
        entry.advance = int16_t(std::atoi(XMLAttributeValue(glyph, "horiz-adv-x")));
        const char* d = XMLAttributeValue(glyph, "d");
        if (d[0] != 0) entry.pathData = NewPtrFromBytes(d, Size(std::strlen(d) + 1));
        int32_t count = SVGGlyphCount();
        SVGAddGlyph(&entry);
        if (SVGGlyphCount() > count) found = SVGGlyphAt(count);
      }
      DisposeXMLAttributes(glyph);
    }
    if (found == nullptr) return 0;
  }
  float scale = gSVGState.textSize / float(r->unitsPerEm);
  *advance = found->advance * scale;
  *hasPath = found->pathData != nullptr;
  *glyphFontId = found->glyphFontId;
  return scale;
}

void ScanSVGFonts() {
  gSVGState.glyphCounter = 0;
  if (gFontTable != nullptr) return;
  gFontTable = SVGBufferNew();
  char folder[kFolderPathSize] = {};
  FolderParamBlock block{0, 0, folder};
  OSErr err = PBHGetVol(&block);
  if (err != noErr) {
    ReportErrorAlert("PBHGetVol : error# %d", err);
    return;
  }
  gFontsFolderID = block.folderID;
  CopyField(gFontsFolderPath, sizeof gFontsFolderPath, folder);
  char pattern[kFolderPathSize + 8];
  std::snprintf(pattern, sizeof pattern, "%s*.svg", gFontsFolderPath);
  FolderIterator it;
  for (bool more = OpenFolderIterator(pattern, 7, &it); more; more = NextFolderEntry(&it)) {
    SVGFontRecord record{};
    record.permanent = 1;
    record.loaded = 1;
    char path[sizeof gFontsFolderPath + sizeof it.name];
    std::snprintf(path, sizeof path, "%s%s", gFontsFolderPath, it.name);
    CopyField(record.filePath, sizeof record.filePath, path);
    CopyField(record.familyName, sizeof record.familyName, it.name);
    char* dot = std::strchr(record.familyName, '.');
    if (dot != nullptr) *dot = 0;
    // Files that cannot be read are skipped.
    if (LoadFontFile(&record, path)) AppendRecord(&record);
  }
  CloseFolderIterator(&it);
}

void PruneSVGFonts() {
  if (gFontTable == nullptr) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < SVGFontCount(); ++i) {
    SVGFontRecord& r = Records()[i];
    if (r.permanent) {
      Records()[kept++] = r;
    } else if (r.data != nullptr) {
      DisposePtr(r.data);
    }
  }
  gFontTable->length = kept * int32_t(sizeof(SVGFontRecord));
}

void ForgetSVGFonts() {
  if (gFontTable == nullptr) return;
  for (int32_t i = 0; i < SVGFontCount(); ++i)
    if (Records()[i].data != nullptr) DisposePtr(Records()[i].data);
  SVGBufferDispose(gFontTable);
  gFontTable = nullptr;
  gFontsFolderPath[0] = 0;
  gFontsFolderID = 0;
}

void SVGWriteFontList() {
  SVGBuffer* defs = &gSVGState.definitions;
  for (int32_t i = 0; i < SVGFontCount(); ++i) {
    const SVGFontRecord& r = Records()[i];
    char idText[32];
    GlyphFontIdText(r.fontId, idText);
    // Names come from documents and paths are local: the comment gets the
    // family made comment-safe and the file's name only.
    SVGPrintf("<!-- Font %ld ID %s : ", long(i), idText);
    SVGBufferAppend(SVGLineBuffer, defs, int32_t(std::strlen(SVGLineBuffer)));
    SVGAppendCommentText(defs, r.familyName);
    SVGPrintf(" Face %d File ", r.style);
    SVGBufferAppend(SVGLineBuffer, defs, int32_t(std::strlen(SVGLineBuffer)));
    SVGAppendCommentText(defs, SVGFileNamePart(r.filePath));
    SVGPrintf(" Flags %d-%d-%d Charcode %lx - %lx Data size %ld -->", r.permanent, r.missing,
              r.loaded, static_cast<unsigned long>(r.firstCode),
              static_cast<unsigned long>(r.lastCode), long(r.dataSize));
    SVGAppendDefsLine(SVGLineBuffer);
  }
}
