// The font table: stable ids, aliases for the classic font numbers and the
// lookups by id and by name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "toolbox/core/toolbox_init.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/fonts/fonts_internal.h"

// Fonts live in one vector, and aliases map further numbers to them through a cached position. A
// lookup by id tries the aliases first, then the entries' own ids, and falls back to a default
// entry unless FontLookupNoDefault is set. The entry pointers handed out point into the vector, so
// adding, sorting or resetting can make them invalid. Sorting also moves entries, so it must be
// followed by RefreshFontAliases.
bool FontLookupNoDefault = false;
uint8_t NewFontsAreTextFonts = 1;

namespace {

// fontId is the lasting link to the font; index is only its position at the last refresh.
struct FontAlias {
  int16_t alias;
  uint16_t fontId;
  int16_t index;
};

std::vector<FontEntry> gFontTable;
std::vector<FontAlias> gFontAliases;
// Also raised by calls that end up adding nothing, so a new value means the table may have
// changed.
uint32_t gFontTableChanges = 0;

// Saves the flag and sets it for one lookup scope.
struct NoDefaultScope {
  // The member is initialised before the constructor body runs, so it holds the old flag and
  // nested scopes restore correctly.
  bool saved = FontLookupNoDefault;
  NoDefaultScope() { FontLookupNoDefault = true; }
  ~NoDefaultScope() { FontLookupNoDefault = saved; }
};

// The default is the font behind alias 0, or the first entry if there is no such alias or its
// position is out of range.
int32_t DefaultIndex() {
  if (FontLookupNoDefault || gFontTable.empty()) return -1;
  for (const FontAlias& alias : gFontAliases) {
    if (alias.alias == 0) {
      if (alias.index >= 0 && alias.index < int32_t(gFontTable.size())) return alias.index;
      break;
    }
  }
  return 0;
}

int32_t IndexById(int16_t id) {
  int32_t aliased = FindFontIndex(id);
  if (aliased >= 0 && aliased < int32_t(gFontTable.size())) return aliased;
  for (size_t i = 0; i < gFontTable.size(); ++i) {
    // Ids of 0x8000 and above arrive as negative numbers, and the cast brings them back to the
    // stored unsigned form.
    if (gFontTable[i].id == uint16_t(id)) return int32_t(i);
  }
  return -1;
}

int32_t IndexByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < gFontTable.size(); ++i) {
    if (strcasecmp(gFontTable[i].name, name) == 0) return int32_t(i);
  }
  return -1;
}

FontEntry* EntryOrDefault(int32_t index) {
  if (index < 0) index = DefaultIndex();
  return index >= 0 ? &gFontTable[size_t(index)] : nullptr;
}

// The program's own fonts "Tlv Chords", "Tlv Figured Bass" get ids derived
// from their names so they never depend on the INI file.
bool TlvFontId(const char* name, uint16_t* id) {
  if (std::strncmp(name, "Tlv ", 4) != 0 || name[4] == 0) return false;
  int32_t c1 = static_cast<signed char>(name[4]);
  int32_t c2 = static_cast<signed char>(name[5]);
  // Taking one off and masking with 31 gives upper and lower case letters the same value from 0 to
  // 25. "Tlv Chords" has C = 2 and h = 7, so its id is 0xEA00 + 52 + 7 = 0xEA3B. The largest
  // result, 0xECA3, stays below the 0xF000 range that clears textFont.
  int32_t value = 0xEA00 + 26 * (((c1 - 1) & 31) % 26) + (((c2 - 1) & 31) % 26);
  *id = uint16_t(value);
  return true;
}

uint16_t IniFontId(const char* name) {
  char value[64];
  GetIniString(kFontIniSection, name, "-1", value, int32_t(sizeof(value)));
  char* end = nullptr;
  // The value is read as hexadecimal, so "1A" gives 26, and the "-1" used for a missing key
  // becomes 0xFFFF.
  long parsed = std::strtol(value, &end, 16);
  if (end == value) return kUnassignedFontId;
  return uint16_t(parsed);
}

}  // namespace

namespace fonts {

void CopyName(char* destination, const char* source, size_t capacity) {
  if (capacity == 0) return;
  size_t length = source ? strnlen(source, capacity - 1) : 0;
  if (length) std::memcpy(destination, source, length);
  destination[length] = 0;
}

bool EqualNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

}  // namespace fonts

int32_t FontCount() { return int32_t(gFontTable.size()); }

FontEntry* FontEntryAt(int32_t index) {
  if (index < 0 || index >= int32_t(gFontTable.size())) return nullptr;
  return &gFontTable[size_t(index)];
}

uint32_t FontTableChanges() { return gFontTableChanges; }

void ResetFontTable() {
  ++gFontTableChanges;
  fonts::CloseFontFaces();
  fonts::ResetDefaultFontCache();
  gFontTable.clear();
  gFontAliases.clear();
  // The pairs were worked out from the fonts installed at the time, so they are emptied together
  // with the table.
  LoadFontReplacements(nullptr, 0);
}

void AddFontEntry(const FontEntry* entry) {
  if (!entry) return;
  ++gFontTableChanges;
  if (entry->name[0]) {
    // Without this scope an unknown name would return the default entry and the new font would be
    // dropped as a duplicate.
    NoDefaultScope scope;
    FontEntry* existing = GetFontEntryByName(entry->name);
    if (existing && existing->id != 0) return;
  }
  gFontTable.push_back(*entry);
  FontEntry& added = gFontTable.back();
  added.name[sizeof(added.name) - 1] = 0;
  added.utf8Name[sizeof(added.utf8Name) - 1] = 0;
  if (added.id == kUnassignedFontId) {
    uint16_t id = 0;
    if (!TlvFontId(added.name, &id)) id = IniFontId(added.name);
    // The entry is already in the table, hence the minus one: the first entry gets 1000, the third
    // 1002.
    if (id == kUnassignedFontId) id = uint16_t(1000 + gFontTable.size() - 1);
    added.id = id;
  }
  if ((added.id & 0xF000) == 0xF000) added.textFont = 0;
}

bool AddFontAlias(int16_t aliasNumber, const char* name) {
  ++gFontTableChanges;
  for (const FontEntry& entry : gFontTable) {
    // A number that is already a font's own id needs no alias, and adding one would hide that font
    // from lookups by id.
    if (entry.id == uint16_t(aliasNumber)) return true;
  }
  NoDefaultScope scope;
  FontEntry* entry = GetFontEntryByName(name);
  if (!entry) return false;
  FontAlias alias{aliasNumber, entry->id, 0};
  alias.index = int16_t(IndexById(int16_t(entry->id)));
  gFontAliases.push_back(alias);
  return true;
}

void RefreshFontAliases() {
  ++gFontTableChanges;
  for (FontAlias& alias : gFontAliases) {
    alias.index = -1;  // so the refresh never follows a stale cached index
  }
  for (FontAlias& alias : gFontAliases) {
    // An alias whose font has gone takes the default position, or -1 when no default is available.
    alias.index = int16_t(FontIndexOfId(int16_t(alias.fontId)));
  }
}

int32_t FindFontIndex(int16_t id) {
  for (const FontAlias& alias : gFontAliases) {
    if (alias.alias == id) return alias.index;
  }
  return -1;
}

FontEntry* GetFontEntry(int16_t id) { return EntryOrDefault(IndexById(id)); }

FontEntry* GetFontEntryByName(const char* name) { return EntryOrDefault(IndexByName(name)); }

FontEntry* GetFontEntryByIndex(int32_t index) {
  if (index >= 0 && index < int32_t(gFontTable.size())) return &gFontTable[size_t(index)];
  return EntryOrDefault(-1);
}

int32_t FontIndexOfId(int16_t id) {
  int32_t index = IndexById(id);
  return index >= 0 ? index : DefaultIndex();
}

const char* LookUpFontName(int16_t id) {
  FontEntry* entry = GetFontEntry(id);
  return entry ? entry->name : nullptr;
}

int16_t GetFontName(int16_t id, char* buffer) {
  if (!buffer) return 0;
  if (id == 1) id = 3;
  const char* name = LookUpFontName(id);
  fonts::CopyName(buffer, name ? name : "", 256);
  return 0;
}

// The default fallback applies here, so an unknown name can return the default font's id.
// FontNumFromName switches it off and gives 0 instead. The id is returned unsigned: 0xEA3B comes
// back as 59963, not as a negative number.
int32_t GetFontIdByName(const char* name) {
  FontEntry* entry = GetFontEntryByName(name);
  if (!entry || entry->id == 0) return -1;
  return entry->id;
}

void FontNumFromName(const char* name, int16_t* number) {
  if (!number) return;
  NoDefaultScope scope;
  const FontEntry* entry = GetFontEntryByName(name);
  *number = entry ? static_cast<int16_t>(entry->id) : 0;
}

int16_t FontTextFontByte(int16_t id) {
  NoDefaultScope scope;
  FontEntry* entry = GetFontEntry(id);
  return entry ? int16_t(entry->textFont) : int16_t(-1);
}

void SortFontTable() {
  // Fonts with equal names keep the order in which they were added.
  std::stable_sort(gFontTable.begin(), gFontTable.end(), [](const FontEntry& a, const FontEntry& b) {
    return strcasecmp(a.utf8Name, b.utf8Name) < 0;
  });
  RefreshFontAliases();
}

// Unlike the other lookups, this one compares case, ignores aliases and never falls back to the
// default; entries with id 0 do not count as installed.
bool FindInstalledFontExact(const char* name, int16_t* id) {
  if (!name || !name[0]) return false;
  for (const FontEntry& entry : gFontTable) {
    if (entry.id != 0 && std::strcmp(entry.name, name) == 0) {
      if (id) *id = int16_t(entry.id);
      return true;
    }
  }
  return false;
}
