#include "pdfcapture/identification/glyph_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/identification/symbol_codes.h"
#include "toolbox/core/block_pages.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/file_view.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/images.h"

namespace {

constexpr char kModule[] = "glyphbase";

// One entry as the base holds it. A file's outline is a view into the block
// its read filled (thousands of outlines, one allocation); a learned one
// has a handle of its own, which the entry owns.
struct StoredEntry {
  const uint8_t* bytes;  // a file's outline, or null
  Handle learned;        // a learned outline, or null
  size_t size;
  GlyphInfo info;
};

const uint8_t* OutlineBytes(const StoredEntry& entry) {
  return entry.learned ? reinterpret_cast<const uint8_t*>(*entry.learned) : entry.bytes;
}

// Codes never learned from images and paths: their shapes are too common
// among drawings that are not the symbol.
constexpr int32_t kExcludedCodes[] = {85 /* POINT_ORGUE_HAUT */, 117 /* POINT_ORGUE_BAS */,
                                      4098 /* RECTANGLE_TIRET_GENERIQUE */};

// The base is absent until the first load or learned glyph: `present`
// tells an empty base from none, which matters to ClearGlyphBase.
std::vector<StoredEntry> gEntries;
// The blocks holding the outlines of the files read, which the entries view.
std::vector<std::unique_ptr<uint8_t[]>> gOutlineBlocks;
// What the base cannot write again itself is written back verbatim, so that
// no run loses a line: the file's refused lines (after the entries), and
// the lines of entries whose code name this program does not know (by
// entry index, in their place).
std::vector<std::string> gKeptLines;
std::map<size_t, std::string> gVerbatimEntries;
// The entries by the shape of their outline (GlyphOutlineShapeKey), sorted
// by key and, within one key, in the order of the base: a look-up compares
// only the entries that can match, and the first of those that does is the
// first in the whole base. Brought up to date at each look-up. An entry
// whose outline never reaches END matches nothing and is left out.
std::vector<std::pair<uint64_t, size_t>> gShapeKeys;
size_t gShapeIndexed = 0;  // gEntries[0, gShapeIndexed) are in gShapeKeys
bool gPresent = false;
bool gReadDone = false;
bool gKept = false;
bool gChanged = false;

bool ShapeKeyOf(const StoredEntry& entry, uint64_t* key) {
  return GlyphOutlineShapeKey(OutlineBytes(entry), entry.size, key);
}

bool OutlineMatches(const StoredEntry& entry, Handle outline) {
  return CompareGlyphOutlines(OutlineBytes(entry), entry.size, reinterpret_cast<const uint8_t*>(*outline),
                              static_cast<size_t>(GetHandleSize(outline)));
}

void DropShapeIndex() {
  gShapeKeys.clear();
  gShapeKeys.shrink_to_fit();
  gShapeIndexed = 0;
}

// Adds the entries appended since the last look-up; false, the index
// dropped, when memory ran out.
bool UpdateShapeIndex() {
  if (gShapeIndexed == gEntries.size()) return true;
  try {
    // The first look-up indexes the whole file: one allocation, not a doubling.
    if (gShapeKeys.empty()) gShapeKeys.reserve(gEntries.size() - gShapeIndexed);
    const size_t sorted = gShapeKeys.size();
    for (size_t i = gShapeIndexed; i < gEntries.size(); ++i) {
      uint64_t key;
      if (ShapeKeyOf(gEntries[i], &key)) gShapeKeys.emplace_back(key, i);
    }
    const auto added = gShapeKeys.begin() + static_cast<std::ptrdiff_t>(sorted);
    std::sort(added, gShapeKeys.end());
    std::inplace_merge(gShapeKeys.begin(), added, gShapeKeys.end());
  } catch (const std::bad_alloc&) {
    DropShapeIndex();
    return false;
  }
  gShapeIndexed = gEntries.size();
  return true;
}

// Takes the entries from `count` on out of the index.
void UnindexEntriesFrom(size_t count) {
  if (gShapeIndexed <= count) return;
  const auto learned = [count](const std::pair<uint64_t, size_t>& shape) { return shape.second >= count; };
  gShapeKeys.erase(std::remove_if(gShapeKeys.begin(), gShapeKeys.end(), learned), gShapeKeys.end());
  gShapeIndexed = count;
}

const StoredEntry* FirstMatchingEntry(Handle outline) {
  if (!UpdateShapeIndex()) {
    for (const StoredEntry& entry : gEntries)
      if (OutlineMatches(entry, outline)) return &entry;
    return nullptr;
  }
  uint64_t key;
  if (!GlyphOutlineShapeKey(reinterpret_cast<const uint8_t*>(*outline), static_cast<size_t>(GetHandleSize(outline)),
                            &key))
    return nullptr;
  for (auto shape = std::lower_bound(gShapeKeys.begin(), gShapeKeys.end(), std::make_pair(key, size_t{0}));
       shape != gShapeKeys.end() && shape->first == key; ++shape) {
    const StoredEntry& entry = gEntries[shape->second];
    if (OutlineMatches(entry, outline)) return &entry;
  }
  return nullptr;
}

// Makes the "GlyphesData" folder current for the life of the object,
// keeping the caller's folder in the save slot.

// Gives back what an entry holds: a learned outline's handle, or the
// budget a file's outline was charged (its block goes with the base).
void ReleaseEntry(const StoredEntry& entry) {
  if (entry.learned)
    DisposeHandleBudget(entry.learned);
  else
    ChargeBudget(-static_cast<int64_t>(entry.size));
}

void DisposeEntries() {
  DropShapeIndex();
  for (const StoredEntry& entry : gEntries) ReleaseEntry(entry);
  gEntries.clear();
  gEntries.shrink_to_fit();
  gOutlineBlocks.clear();
  gOutlineBlocks.shrink_to_fit();
  gKeptLines.clear();
  gKeptLines.shrink_to_fit();
  gVerbatimEntries.clear();
}

// Appends an entry that takes over what it holds; false, that released,
// when memory ran out.
bool AdoptEntry(const StoredEntry& entry) {
  try {
    gEntries.push_back(entry);
  } catch (const std::bad_alloc&) {
    ReleaseEntry(entry);
    LogError(kModule, __LINE__, "AddGlyphBaseEntry : out of memory");
    return false;
  }
  gPresent = true;
  return true;
}

// ---- Reading ----

// The value of a hexadecimal digit, either case; `bad` gains a bit when the
// byte is none. Arithmetic rather than a table, so that the compiler decodes
// many digits at once: the base holds megabytes of them.
inline uint8_t HexDigit(uint8_t c, uint8_t* bad) {
  const uint8_t digit = static_cast<uint8_t>(c - '0');
  const uint8_t letter = static_cast<uint8_t>((c | 0x20) - 'a');
  *bad |= static_cast<uint8_t>((digit > 9) & (letter > 5));
  return digit <= 9 ? digit : static_cast<uint8_t>(letter + 10);
}

bool IsHexDigit(uint8_t c) {
  uint8_t bad = 0;
  HexDigit(c, &bad);
  return bad == 0;
}

// Decodes as many whole 16-byte runs of `count` bytes as there are, 32
// digits at a time, with HexDigit's values and its test of each digit
// (the base holds megabytes of them); returns how many bytes it decoded.
long HexBytesWide(const uint8_t* digits, uint8_t* out, long count, uint8_t* bad) {
  long i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0'), a = _mm_set1_epi8('a'), caseBit = _mm_set1_epi8(0x20);
  const __m128i nine = _mm_set1_epi8(9), five = _mm_set1_epi8(5), ten = _mm_set1_epi8(10);
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  __m128i refused = _mm_setzero_si128();
  // 16 digits to 16 values, the lanes that are no digit marked in `refused`.
  const auto values = [&](const uint8_t* at) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i digit = _mm_sub_epi8(c, zero);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, caseBit), a);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
    refused = _mm_or_si128(refused, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), _mm_set1_epi8(-1)));
    return _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_andnot_si128(isDigit, _mm_add_epi8(letter, ten)));
  };
  // Each pair of values, high then low in memory, is one 16-bit lane.
  const auto pairs = [&](__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, lowByte), 4), _mm_srli_epi16(v, 8));
  };
  for (; i + 16 <= count; i += 16) {
    const __m128i first = pairs(values(digits + 2 * i));
    const __m128i second = pairs(values(digits + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
  }
  if (_mm_movemask_epi8(refused) != 0) *bad |= 1;
#else
  (void)digits;
  (void)out;
  (void)count;
  (void)bad;
#endif
  return i;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// The file's bytes as a stream of characters, so that a length can be
// checked against what is left before anything is allocated for it.
struct BaseReader {
  ByteReader bytes;
  long line = 1;

  long Remaining() const { return static_cast<long>(bytes.remaining()); }
  int Get() {
    if (bytes.remaining() == 0) return EOF;
    const int c = bytes.U8();
    if (c == '\n') ++line;
    return c;
  }
  void Unget(int c) {
    if (c == EOF) return;
    if (c == '\n') --line;
    bytes.Seek(bytes.position() - 1);
  }
  // Skips blanks within the line; the first other character is left.
  void SkipBlanks() {
    int c;
    do c = Get(); while (IsBlank(c));
    Unget(c);
  }
  // Skips blanks and line ends; false at the end of the file.
  bool SkipSpace() {
    int c;
    do c = Get(); while (IsBlank(c) || c == '\n');
    Unget(c);
    return c != EOF;
  }
  // Moves past the end of the current line.
  void SkipLine() {
    int c;
    do c = Get(); while (c != '\n' && c != EOF);
  }
  // A run of characters up to a blank or line end, at most capacity - 1 of
  // them; false when it is empty, longer or holds a zero byte.
  bool Token(char* text, size_t capacity) {
    size_t n = 0;
    int c = Get();
    while (c != EOF && !IsBlank(c) && c != '\n') {
      if (n + 1 >= capacity || c == 0) return false;
      text[n++] = static_cast<char>(c);
      c = Get();
    }
    Unget(c);
    text[n] = 0;
    return n > 0;
  }
  // Decodes `count` bytes of two hexadecimal digits each, the caller having
  // checked that the digits are there. On a bad digit the reader stands
  // past it, as one reading a digit at a time would, and false is returned.
  bool HexBytes(uint8_t* out, long count) {
    const uint8_t* digits = bytes.data() + bytes.position();
    uint8_t bad = 0;
    long i = HexBytesWide(digits, out, count, &bad);
    for (; i < count; ++i) {
      const uint8_t high = HexDigit(digits[2 * i], &bad);
      out[i] = static_cast<uint8_t>(high << 4 | HexDigit(digits[2 * i + 1], &bad));
    }
    if (bad) {
      size_t first = 0;
      while (IsHexDigit(digits[first])) ++first;
      if (digits[first] == '\n') ++line;
      bytes.Skip(first + 1);
      return false;
    }
    bytes.Skip(static_cast<uint64_t>(2 * count));
    return true;
  }
  bool Number(long* value) {
    char text[32];
    if (!Token(text, sizeof text)) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == 0;
  }
};

// One line: number, code name, length, then length bytes in hexadecimal,
// decoded into `out` (null when no room could be had for the outlines).
// False with the reason when the line does not follow the format; the
// reader then stands somewhere within the line. A length of 0 is no reason.
bool ReadBaseLine(BaseReader* in, uint8_t* out, char* name, long* length, const char** reason) {
  long number = 0;
  if (!in->Number(&number) || number < 0) {
    *reason = "entry number expected";
    return false;
  }
  in->SkipBlanks();
  if (!in->Token(name, kGlyphBaseMaxNameLength + 1)) {
    *reason = "code name missing or longer than 255 characters";
    return false;
  }
  in->SkipBlanks();
  if (!in->Number(length) || *length < 0 || *length > INT32_MAX) {
    *reason = "outline length expected";
    return false;
  }
  in->SkipBlanks();
  if (*length == 0) return true;
  // Two digits a byte must still be there before the outline is charged.
  if (*length > in->Remaining() / 2) {
    *reason = "outline longer than the rest of the file";
    return false;
  }
  if (!out) {
    *reason = "out of memory";
    return false;
  }
  // The budget counts the outline as it counts any allocation of the run.
  ChargeBudget(*length);
  if (!in->HexBytes(out, *length)) {
    ChargeBudget(-*length);
    *reason = "bad hexadecimal digit";
    return false;
  }
  in->SkipBlanks();
  const int c = in->Get();
  if (c != '\n' && c != EOF) {
    ChargeBudget(-*length);
    *reason = "more outline bytes than its length";
    return false;
  }
  return true;
}

// ---- Writing ----

struct EntryList {
  const StoredEntry* entries;
  size_t count;
  const std::vector<std::string>* keptLines;              // or null
  const std::map<size_t, std::string>* verbatimEntries;  // or null
};

bool WriteLine(FILE* file, const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
}

bool WriteEntries(FILE* file, void* context) {
  const EntryList* list = static_cast<const EntryList*>(context);
  std::string hex;
  for (size_t i = 0; i < list->count; ++i) {
    if (list->verbatimEntries) {
      const auto verbatim = list->verbatimEntries->find(i);
      if (verbatim != list->verbatimEntries->end()) {
        if (!WriteLine(file, verbatim->second)) return false;
        continue;
      }
    }
    const StoredEntry& entry = list->entries[i];
    const long size = static_cast<long>(entry.size);
    if (std::fprintf(file, "%ld %s %ld ", static_cast<long>(i + 1),
                     GetSymbolCodeName(entry.info.symbolCode), size) < 0)
      return false;
    // The outline as two lower-case hexadecimal digits a byte, in one write
    // (the base holds thousands of outlines and is written at every run).
    const uint8_t* bytes = size > 0 ? OutlineBytes(entry) : nullptr;
    static constexpr char kDigits[] = "0123456789abcdef";
    hex.resize(static_cast<size_t>(size) * 2);
    for (long b = 0; b < size; ++b) {
      hex[2 * b] = kDigits[bytes[b] >> 4];
      hex[2 * b + 1] = kDigits[bytes[b] & 15];
    }
    if (!WriteLine(file, hex)) return false;
  }
  if (list->keptLines) {
    for (const std::string& line : *list->keptLines)
      if (!WriteLine(file, line)) return false;
  }
  return true;
}

// The bytes from `start` to the reader's position, the line end left out.
std::string LineFrom(const BaseReader& in, size_t start) {
  const size_t end = in.bytes.position();
  if (end <= start) return std::string();
  std::string line(reinterpret_cast<const char*>(in.bytes.data()) + start, end - start);
  if (line.back() == '\n') line.pop_back();
  return line;
}

// The symbol code of a code name. Names repeat from line to line of the
// base, so each spelling is looked up in the table of names once.
using CodeNames = std::map<std::string, int32_t, std::less<>>;

int32_t CodeOfName(const char* name, CodeNames* codes) {
  try {
    auto known = codes->find(std::string_view(name));
    if (known == codes->end()) known = codes->emplace(name, GetSymbolCodeByName(name)).first;
    return known->second;
  } catch (const std::bad_alloc&) {
    return GetSymbolCodeByName(name);
  }
}

// Room for the entries of a file of `size` bytes at once, rather than the
// entries growing by doubling through thousands of them. Only a hint, taken
// from the size alone so that the file is read once: a line averages a
// thousand bytes in the shipped seed and some seven hundred in a base that
// has learned smaller glyphs, so room for one entry in 512 bytes seldom
// needs a second growth, and the room left unwritten takes no memory.
void ReserveEntries(size_t size) {
  constexpr size_t kShortLine = 512;
  try {
    gEntries.reserve(gEntries.size() + size / kShortLine + 1);
  } catch (const std::exception&) {
    // The entries grow one by one instead.
  }
}

void SaveGlyphBitmapForEntry(GWorldPtr bitmap, long number) {
  char name[32];
  std::snprintf(name, sizeof name, "Glyph%ld.bmp", number);
  CaptureFolderScope folder(kCaptureGlyphesFolder);
  if (!folder.ok() || !SaveGWorldAsBMP(name, bitmap))
    LogError(kModule, __LINE__, "Can't write %s", name);
}

}  // namespace

void SetGlyphBaseKept(bool kept) { gKept = kept; }

bool GlyphBaseActive() { return gKept || DebugSwitchOn(kDebugGlyphBaseBitmaps); }

bool FindInGlyphBase(Handle outline, GlyphInfo* info) {
  if (!GlyphBaseActive() || !outline || !info) return false;
  if (!gReadDone) ReadGlyphBase();
  const StoredEntry* entry = FirstMatchingEntry(outline);
  if (!entry) return false;
  *info = entry->info;
  return true;
}

void LearnGlyph(bool excluded, Handle outline, const GlyphInfo* info, GWorldPtr bitmap) {
  if (!GlyphBaseActive() || !outline || !info) return;
  if (excluded) {
    for (int32_t code : kExcludedCodes)
      if (info->symbolCode == code) return;
  }
  // The file's entries come first, so that writing never drops them.
  if (!gReadDone) ReadGlyphBase();
  if (!AddGlyphBaseEntry(outline, info)) return;
  gChanged = true;
  if (bitmap && DebugSwitchOn(kDebugGlyphBaseBitmaps))
    SaveGlyphBitmapForEntry(bitmap, static_cast<long>(gEntries.size()));
}

bool AddGlyphBaseEntry(Handle outline, const GlyphInfo* info) {
  if (!outline || !info) return false;
  Handle copy = HandToHandBudget(outline);
  if (!copy) {
    LogError(kModule, __LINE__, "AddGlyphBaseEntry : out of memory");
    return false;
  }
  return AdoptEntry(StoredEntry{nullptr, copy, static_cast<size_t>(GetHandleSize(copy)), *info});
}

int32_t CountGlyphBaseEntries() { return static_cast<int32_t>(gEntries.size()); }

bool GlyphBaseChanged() { return gChanged; }

GlyphBaseMark MarkGlyphBase() {
  if (GlyphBaseActive() && !gReadDone) ReadGlyphBase();
  return GlyphBaseMark{gEntries.size(), gChanged};
}

void RollBackGlyphBase(const GlyphBaseMark& mark) {
  if (mark.count >= gEntries.size()) return;
  if (DebugSwitchOn(kDebugGlyphBaseBitmaps)) {
    CaptureFolderScope folder(kCaptureGlyphesFolder);
    char name[32];
    for (size_t i = mark.count + 1; folder.ok() && i <= gEntries.size(); ++i) {
      std::snprintf(name, sizeof name, "Glyph%zu.bmp", i);
      RemoveFileUtf8(name);
    }
  }
  UnindexEntriesFrom(mark.count);
  for (size_t i = mark.count; i < gEntries.size(); ++i) ReleaseEntry(gEntries[i]);
  gEntries.resize(mark.count);
  gChanged = mark.changed;
}

void ReadGlyphBase() {
  gReadDone = true;
  FILE* file = nullptr;
  {
    CaptureFolderScope folder(kCaptureGlyphesFolder);
    char path[kMaxLayerPath + 1];
    // A write that a crash cut short left its new file: gone at the next start.
    if (folder.ok() && ResolveLayerPath(kGlyphBaseFileName, path, sizeof path))
      RemoveStaleReplacements(path);
    if (folder.ok()) file = OpenFileUtf8(kGlyphBaseFileName, "rb");
  }
  if (!file) return;
  ReadGlyphBaseFrom(file);
  std::fclose(file);
}

void ReadGlyphBaseFrom(FILE* file) {
  gReadDone = true;
  gPresent = true;
  FileView contents;
  if (!contents.Open(file)) {
    LogError(kModule, __LINE__, "%s : can't be read", kGlyphBaseFileName);
    return;
  }
  BaseReader in{ByteReader(contents.data(), contents.size())};
  char name[kGlyphBaseMaxNameLength + 1];
  CodeNames codes;
  ReserveEntries(contents.size());
  // Two digits a byte: the file's outlines fit in half its size, and the
  // part of the block a base with long lines leaves unwritten takes no memory.
  const size_t blockSize = contents.size() / 2 + 1;
  std::unique_ptr<uint8_t[]> made(new (std::nothrow) uint8_t[blockSize]);
  uint8_t* block = made.get();
  try {
    if (block) gOutlineBlocks.push_back(std::move(made));
  } catch (const std::bad_alloc&) {
    block = nullptr;
  }
  size_t used = 0;
  long refused = 0;
  // The block is filled from start to end: its pages are taken a stretch at
  // a time ahead of the outlines (one call, not a fault a page), and the
  // text's pages behind the reader are let go, so that the read holds
  // little more than the outlines, not the text and the outlines whole.
  constexpr size_t kStretch = size_t{256} << 10;
  size_t prepared = 0;  // of the block
  size_t letGo = 0;     // of the text
  while (in.SkipSpace()) {
    if (block && used + kStretch / 2 > prepared && prepared < blockSize) {
      const size_t next = std::min(blockSize, prepared + kStretch);
      PreparePagesForWriting(block + prepared, next - prepared);
      prepared = next;
    }
    if (in.bytes.position() > letGo + 2 * kStretch) {
      letGo = in.bytes.position() - kStretch;  // a refused line is copied from its start
      contents.LetGo(letGo);
    }
    const long line = in.line;
    const size_t start = in.bytes.position();
    long length = 0;
    const char* reason = nullptr;
    const bool read = ReadBaseLine(&in, block ? block + used : nullptr, name, &length, &reason);
    if (!read) {
      if (refused++ == 0)
        LogError(kModule, __LINE__, "%s : line %ld ignored (%s)", kGlyphBaseFileName, line,
                        reason);
      // A refused line is left whole, unless its end was already read.
      if (in.line == line) in.SkipLine();
      try {
        std::string text = LineFrom(in, start);
        if (!text.empty()) gKeptLines.push_back(std::move(text));
      } catch (const std::bad_alloc&) {
      }
      continue;
    }
    if (length == 0) continue;  // nothing to learn
    GlyphInfo info{};
    info.fontIndex = static_cast<int16_t>(kMusicFontId);  // the toolbox font number
    info.symbolCode = CodeOfName(name, &codes);
    const StoredEntry entry{block + used, nullptr, static_cast<size_t>(length), info};
    used += static_cast<size_t>(length);
    if (AdoptEntry(entry) && info.symbolCode < 0) {
      // A code this program cannot name again: its line is written back as it was.
      try {
        std::string text = LineFrom(in, start);
        if (!text.empty()) gVerbatimEntries[gEntries.size() - 1] = std::move(text);
      } catch (const std::bad_alloc&) {
      }
    }
  }
  // The room the lines' other characters left.
  if (block) ReleasePages(block + used, blockSize - used);
  if (refused > 1)
    LogError(kModule, __LINE__, "%s : %ld lines ignored", kGlyphBaseFileName, refused);
}

bool WriteGlyphBase() {
  // Without a base in memory there is nothing to write over the file.
  if (!gPresent) return true;
  char target[kMaxLayerPath + 1];
  bool resolved = false;
  {
    CaptureFolderScope folder(kCaptureGlyphesFolder);
    resolved = folder.ok() && ResolveLayerPath(kGlyphBaseFileName, target, sizeof target);
  }
  EntryList list{gEntries.data(), gEntries.size(), &gKeptLines, &gVerbatimEntries};
  if (!resolved || !ReplaceFileContents(target, WriteEntries, &list)) {
    LogError(kModule, __LINE__, "%s : can't be written", kGlyphBaseFileName);
    // What was learned is lost at exit: the user is told, not only the log.
    std::fprintf(stderr, "Warning: the learned glyph base '%s' could not be written\n",
                 resolved ? target : kGlyphBaseFileName);
    return false;
  }
  gChanged = false;
  return true;
}

bool WriteGlyphBaseFile(const char* path, const GlyphBaseEntry* entries, size_t count) {
  if (!path || (count > 0 && !entries)) return false;
  std::vector<StoredEntry> stored;
  try {
    stored.reserve(count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Views of the caller's outlines: nothing here owns them.
  for (size_t i = 0; i < count; ++i) {
    const Handle outline = entries[i].outline;
    const size_t size = outline ? static_cast<size_t>(GetHandleSize(outline)) : 0;
    stored.push_back(StoredEntry{nullptr, size > 0 ? outline : nullptr, size, entries[i].info});
  }
  EntryList list{stored.data(), stored.size(), nullptr, nullptr};
  return ReplaceFileContents(path, WriteEntries, &list);
}

void ClearGlyphBase() {
  if (!gPresent) return;
  {
    CaptureFolderScope folder(kCaptureGlyphesFolder);
    if (folder.ok()) {
      char name[32];
      for (size_t i = 1; i <= gEntries.size(); ++i) {
        std::snprintf(name, sizeof name, "Glyph%zu.bmp", i);
        RemoveFileUtf8(name);
      }
      RemoveFileUtf8(kGlyphBaseFileName);
    }
  }
  ForgetGlyphBase();
}

void ForgetGlyphBase() {
  DisposeEntries();
  gPresent = false;
  gReadDone = false;
  gChanged = false;
}
