// Which font file provides a family in a style: filled by the installed-fonts
// scan, read by the SVG font code. Records are never removed, and a deque
// keeps the records handed out in place as the table grows.
#include <strings.h>

#include <cstring>
#include <deque>

#include "toolbox/core/folders.h"

namespace {

std::deque<FontFileRecord> gFontFiles;

void CopyCut(char* to, size_t size, const char* from) {
  size_t length = std::strlen(from);
  if (length >= size) length = size - 1;
  std::memcpy(to, from, length);
  to[length] = 0;
}

}  // namespace

const FontFileRecord* FindFontFileByPath(const char* path) {
  for (const FontFileRecord& record : gFontFiles)
    if (strcasecmp(record.path, path) == 0) return &record;
  return nullptr;
}

const FontFileRecord* FindFontFile(const char* family, int16_t style) {
  for (const FontFileRecord& record : gFontFiles)
    if (record.style == style && strcasecmp(record.family, family) == 0) return &record;
  return nullptr;
}

void SetFontFile(const char* family, int16_t style, const char* path) {
  FontFileRecord* record = const_cast<FontFileRecord*>(FindFontFile(family, style));
  if (!record) {
    gFontFiles.emplace_back();
    record = &gFontFiles.back();
    CopyCut(record->family, sizeof record->family, family);
    record->style = style;
  }
  CopyCut(record->path, sizeof record->path, path);
}
