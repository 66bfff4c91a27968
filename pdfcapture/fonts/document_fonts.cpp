/*
 * Keeps one record per PDF font in a handle-based array at document->fonts, whose size alone gives
 * the count. InitEmbeddedFont looks a library font up by its object number; for a new one it reads
 * the embedded file through the cross-reference table and has CreateFont build a record, load the
 * kind's glyph manager and append the result. Fonts without an embedded file are logged, listed by
 * name when the warning is on, and still get a record if their kind is handled. The functions at
 * the end derive family and system font names from the recorded names.
 */
#include "pdfcapture/fonts/document_fonts.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <poppler/GfxFont.h>
#include <poppler/PDFDoc.h>
#include <poppler/XRef.h>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/text_utilities.h"
#include "toolbox/graphics/fonts.h"
#include "pdfcapture/device/pdf_document.h"

namespace {

const GlyphManagerOps& ManagerOps(int32_t kind) { return GlyphManagerOpsOf(kind); }

// While this is null, InitEmbeddedFont falls back on the cross-reference table of the current
// document's own pdfDoc.
XRef* gFontXRef = nullptr;

// Library fonts already reported missing, for the document being captured.
const PDFDocument* gReportedDocument = nullptr;
// PDF object numbers are unique only within one document, so InitEmbeddedFont empties the set when
// the document changes.
std::set<int> gReportedFontIds;

constexpr size_t kMissingFontListSize = 250;
std::string gMissingFontNames;

// The warning preference for fonts that are not embedded.
bool gWarnWhenFontMissing = false;

// With the font-file switch on, the embedded bytes go to the Fonts debug
// folder whatever the font's technology.
void DumpFontFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  if (!DebugSwitchOn(kDebugFontFiles)) return;
  FILE* file = CreateNumberedFontDebugFile(FontDebugFolder::kFonts, "", name.c_str(), ".ttf");
  if (!file) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string SanitisedFontName(const GfxFont* font) {
  std::string name = font && font->getName() ? *font->getName() : std::string("???");
  for (char& c : name)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return name;
}

}  // namespace

void SetFontTableXRef(XRef* xref) { gFontXRef = xref; }

// The count is the handle's size divided by the record size, so appending a record's bytes is
// enough to add a font. A null document or table counts as 0.
int32_t CountDocumentFonts(PDFDocument* document) {
  if (!document || !document->fonts) return 0;
  return static_cast<int32_t>(GetHandleSize(document->fonts) / static_cast<Size>(sizeof(RecFont)));
}

// The pointer leads into the handle's current block. Fetch it again after CreateFont, since
// growing the table may move the block.
RecFont* GetFontRecord(PDFDocument* document, int32_t index) {
  if (index < 0 || index >= CountDocumentFonts(document)) return nullptr;
  return reinterpret_cast<RecFont*>(*document->fonts) + index;
}

bool IsFontEnabled(int32_t index) {
  RecFont* record = GetFontRecord(currentDocument, index);
  return record && !record->disabled;
}

// Records made without a library font share the id -1, so a search for -1 would give the first of
// those.
int16_t FindFontById(PDFDocument* document, int32_t objectNumber) {
  int32_t count = CountDocumentFonts(document);
  for (int32_t i = 0; i < count; ++i)
    if (GetFontRecord(document, i)->fontId == objectNumber) return static_cast<int16_t>(i);
  return -1;
}

// Clearing overwrites the manager pointers without releasing them, so the record must not own a
// manager when it comes in.
void AllocateGlyphManager(int32_t kind, RecFont* record) {
  std::memset(record, 0, sizeof(*record));
  record->fontKind = kind;
  const GlyphManagerOps& ops = ManagerOps(kind);
  if (ops.allocate) ops.allocate(record);
}

// The release function is picked by fontKind, which therefore must not change after allocation.
// The pointers are nulled so that nothing can reach the released manager through this record.
void FreeGlyphManager(RecFont* record) {
  const GlyphManagerOps& ops = ManagerOps(record->fontKind);
  if (ops.release) ops.release(record);
  record->trueTypeManager = nullptr;
  record->type1CManager = nullptr;
  record->type1Manager = nullptr;
  record->type3Manager = nullptr;
}

void FreeDocumentFonts(PDFDocument* document) {
  if (!document || !document->fonts) return;
  int32_t count = CountDocumentFonts(document);
  // The managers go first, because the pointers to them are stored inside the block that is
  // disposed next.
  for (int32_t i = 0; i < count; ++i) FreeGlyphManager(GetFontRecord(document, i));
  DisposeHandleBudget(document->fonts);
  document->fonts = nullptr;
}

const char* GetFontKindName(PDFDocument* document, int32_t index) {
  RecFont* record = GetFontRecord(document, index);
  if (!record) return "???";
  switch (record->fontKind) {
    case kFontType1: return "Type1";
    case kFontType1C: return "Type1C";
    case kFontType3: return "Type3";
    case kFontTrueType: return "TrueType";
    case kFontCIDType2: return "CIDType2";
    default: return "???";
  }
}

// Builds the record in a local variable and appends it as the last step, so a failure on the way
// leaves the existing records and their indexes unchanged.
int16_t CreateFont(PDFDocument* document, const FontFileBytes* file, const char* name, GfxFont* libraryFont,
                   int32_t kind, bool notFound) {
  if (!document) return -1;
  const char* fontName = name ? name : "???";
  const GlyphManagerOps& ops = ManagerOps(kind);
  if (!ops.handled) {
    if (kind == kFontCIDType0)
      LogError("managefont", __LINE__, "CreateF\tont fontCIDType0 '%s' not managed", fontName);
    else if (kind == kFontCIDType0C)
      LogError("managefont", __LINE__, "CreateFont fontCIDType0C '%s' not managed", fontName);
    else
      LogError("managefont", __LINE__, "CreateFont unknown font type %d '%s'", kind, fontName);
    return -1;
  }
  // Indexes are 16-bit; a table that is full takes no more fonts.
  int32_t index = CountDocumentFonts(document);
  if (index >= 0x7FFF) return -1;

  RecFont record;
  AllocateGlyphManager(kind, &record);
  // Only Gfx8BitFont has the encoding queries, so the cast must not be made for a CID font; its
  // two flags stay 0 from the clearing.
  if (libraryFont && !libraryFont->isCIDFont()) {
    auto* font8 = static_cast<Gfx8BitFont*>(libraryFont);
    record.hasEncoding = font8->getHasEncoding() ? 1 : 0;
    record.usesMacRomanEncoding = font8->getUsesMacRomanEnc() ? 1 : 0;
  }
  std::strncpy(record.fontName, fontName, kRecFontNameSize - 1);
  record.fontName[kRecFontNameSize - 1] = 0;
  for (char* c = record.fontName; *c; ++c)
    if (static_cast<unsigned char>(*c) >= 0x80) *c = '?';
  // A kind without a load function passes. After a failed read, InitEmbeddedFont still hands over
  // a `file` whose bytes are null and size 0, and the loader decides whether that is acceptable.
  if (!notFound && ops.load && !ops.load(&record, file, libraryFont)) {
    FreeGlyphManager(&record);
    return -1;
  }
  record.fontId = libraryFont ? libraryFont->getID()->num : -1;

  // The table is made with the first font. If the append below then fails, the empty table stays
  // and simply counts 0 fonts.
  if (!document->fonts) {
    document->fonts = NewHandleBudget(0);
    if (!document->fonts) {
      FreeGlyphManager(&record);
      return -1;
    }
  }
  // The record's bytes are copied, manager pointers included, so on success the table owns the
  // manager and the local record must not free it.
  if (PtrAndHandBudget(&record, document->fonts, sizeof(record)) != 0) {
    FreeGlyphManager(&record);
    return -1;
  }
  // The count taken before the append is the new record's index. The check against 0x7FFF keeps it
  // at 32766 or below, so the cast loses nothing.
  return static_cast<int16_t>(index);
}

int16_t InitEmbeddedFont(GfxFont* libraryFont) {
  PDFDocument* document = currentDocument;
  if (!document || !libraryFont) return -1;
  if (gReportedDocument != document) {
    gReportedDocument = document;
    gReportedFontIds.clear();
  }
  std::string name = SanitisedFontName(libraryFont);
  int32_t objectNumber = libraryFont->getID()->num;
  int16_t found = FindFontById(document, objectNumber);
  // A font that already has a record returns here, before its file is read. An embedded font whose
  // creation failed has no record and is tried again on the next call.
  if (found >= 0) return found;

  // The cast relies on RecFontKind having the same numbers as Poppler's GfxFontType; a difference
  // would send fonts to the wrong manager.
  int32_t kind = static_cast<int32_t>(libraryFont->getType());
  Ref embedded;
  if (libraryFont->getEmbeddedFontID(&embedded)) {
    XRef* xref = gFontXRef ? gFontXRef : (document->pdfDoc ? document->pdfDoc->getXRef() : nullptr);
    std::optional<std::vector<unsigned char>> bytes;
    if (xref) bytes = libraryFont->readEmbFontFile(xref);
    FontFileBytes file{nullptr, 0};
    if (bytes) DumpFontFile(name, *bytes);
    // The size field is a signed 32-bit number, so a larger file is passed on as empty instead of
    // with a wrapped size.
    if (bytes && bytes->size() <= static_cast<size_t>(INT32_MAX)) {
      file.bytes = bytes->data();
      file.size = static_cast<int32_t>(bytes->size());
    }
    // The managers keep what they parse; the file bytes go away here.
    return CreateFont(document, &file, name.c_str(), libraryFont, kind, false);
  }

  // Getting here with a reported id means that CreateFont gave no record the first time, so the
  // font is refused without a second log line.
  if (gReportedFontIds.count(objectNumber)) return -1;
  AddMissingFontName(name.c_str());
  LogError("managefont", __LINE__, "InitEmbeddedFont Id #%ld font '%s' not found",
                  static_cast<long>(objectNumber), name.c_str());
  // Noted before CreateFont runs, so that a kind it refuses is remembered too.
  gReportedFontIds.insert(objectNumber);
  return CreateFont(document, nullptr, name.c_str(), libraryFont, kind, true);
}

void SetMissingFontWarning(bool warn) { gWarnWhenFontMissing = warn; }

void AddMissingFontName(const char* name) {
  if (!name || !gWarnWhenFontMissing) return;
  // A name that does not fit is left out whole, never cut; a shorter one may still be added later.
  if (gMissingFontNames.size() + std::strlen(name) >= kMissingFontListSize) return;
  if (!gMissingFontNames.empty()) gMissingFontNames += ", ";
  gMissingFontNames += name;
}


void ReportMissingFonts() {
  if (gMissingFontNames.empty()) return;
  const char* text = InterfaceString(1000, 44);
  LogWarning("managefont", __LINE__, "%s %s", text ? text : "", gMissingFontNames.c_str());
}

// The document is recognised by its address alone, which a later document could reuse, so a new
// capture has to clear this explicitly.
void ForgetReportedFonts() {
  gReportedDocument = nullptr;
  gReportedFontIds.clear();
}

void ClearMissingFontNames() { gMissingFontNames.clear(); }

// The pointer is good until the list is next changed or cleared.
const char* MissingFontNames() { return gMissingFontNames.c_str(); }

// "ABCDEF+Song-Text,Bold" is cut at the comma, then loses its prefix and gives "Song-Text".
void GetFontFamilyName(const char* name, char* out) {
  if (!out) return;
  std::strncpy(out, name ? name : "", kRecFontNameSize - 1);
  out[kRecFontNameSize - 1] = 0;
  // Style suffixes hang off the end: only the last ',' '~' or '-' counts,
  // except that a few suffixes are part of a music font's family.
  static const char* const kKeptSuffixes[] = {"-Text", "-Script", "-Chord", "-Special"};
  // The scan stops at index 1, so a separator in first place cannot empty the name. A kept suffix
  // does not end it: separators further left are still tested.
  for (size_t i = std::strlen(out); i-- > 1;) {
    const char c = out[i];
    if (c == ',' || c == '~') {
      out[i] = 0;
      break;
    }
    if (c == '-') {
      bool kept = false;
      for (const char* suffix : kKeptSuffixes)
        if (std::strncmp(out + i, suffix, std::strlen(suffix)) == 0) kept = true;
      if (kept) continue;
      out[i] = 0;
      break;
    }
  }
  // Source and destination overlap, hence memmove; the extra byte carries the terminator along.
  if (char* plus = std::strchr(out, '+')) std::memmove(out, plus + 1, std::strlen(plus + 1) + 1);
}

// The result belongs to the table or to a static buffer that the next call with an index outside
// the table overwrites. Copy it to keep it.
const char* GetDocumentFontName(PDFDocument* document, int32_t index) {
  RecFont* record = GetFontRecord(document, index);
  if (record) return record->fontName;
  static char toolboxName[256];
  toolboxName[0] = 0;
  if (index >= INT16_MIN && index <= INT16_MAX) GetFontName(static_cast<int16_t>(index), toolboxName);
  return toolboxName;
}

void MapFontToSystemFont(PDFDocument* document, int32_t font, int16_t* flags, char* out) {
  if (!out) return;
  out[0] = 0;
  RecFont* record = GetFontRecord(document, font);
  if (!record) {
    const int32_t number = font == 1 ? 3 : font;
    if (number >= INT16_MIN && number <= INT16_MAX) GetFontName(static_cast<int16_t>(number), out);
    return;
  }
  const char* name = record->fontName;
  // Bits are only added, so the caller must set *flags beforehand. A name with both "bold" and
  // "italic" adds 3; a toolbox font number leaves the flags alone.
  if (flags) {
    if (FindTextNoAccent(name, "italic")) *flags |= 2;
    if (FindTextNoAccent(name, "bold")) *flags |= 1;
  }
  static const struct {
    const char* part;
    const char* systemFont;
  } kSystemFonts[] = {{"Times", "Times New Roman"}, {"Helvetica", "Arial"}, {"Courier", "Courier"}};
  // The part may stand anywhere in the name, so "ABCDEF+Times-Roman" gives "Times New Roman" with
  // its subset prefix still on.
  for (const auto& entry : kSystemFonts)
    if (std::strstr(name, entry.part)) {
      std::strcpy(out, entry.systemFont);
      return;
    }
  char family[kRecFontNameSize];
  GetFontFamilyName(name, family);
  std::strncpy(out, family, 255);
  out[255] = 0;
}
