// Font classification: the class of every document font from the class
// lists, or, for a font no list names, from where its characters stand
// (mostly on staves: musical) and what its glyphs turn out to be; the
// predicates the recognition passes ask about fonts; the document type.
#include "pdfcapture/fonts/font_classes.h"

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/identification/glyph_base.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/fonts.h"

namespace {

// The two list names are the user's files, rewritten whenever a class 5 or class 7 change is made;
// the third is the tag list that classification passes to the document tagging hook.
constexpr const char* kTextFontsFile = "TextFonts.txt";
constexpr const char* kMusicalFontsFile = "MusicalFonts.txt";
constexpr const char* kType3TextTagList = "type3 TEXT.txt";

// The tuning parameter RatioPoliceMusicale: the share of a font's
// characters on staves above which the font is musical.

constexpr int16_t kClassificationPhase = 5;

// Symbol codes a metronome-mark and dynamics font may draw.
constexpr int32_t kSymbolP = 112;
constexpr int32_t kSymbolM = 189;
constexpr int32_t kSymbolF = 102;
constexpr int32_t kSymbolQuarterNoteUp = 113;  // NOIRE_MONT_DROITE

// Index 0 is a real match, so the test is for zero or more. A negated entry that matches first
// gives -1 and so counts as not in the list.
bool InList(Handle list, const char* family) { return FindFontInClassList(list, family) >= 0; }

bool IsType3(const RecFont* record) { return record->fontKind == kFontType3; }

bool IsDocumentChar(const PDFObject* object, int32_t font) {
  return object->kind == PDF_CHAR && !object->character.isSystemFont && object->character.fontIndex == font;
}

// The text character the pages use a glyph for, from one character object
// that maps to it.
int32_t CharacterTextChar(PDFDocument* document, int32_t font, int32_t glyph, const PDFObject* object,
                          const GlyphInfo& mapped) {
  // The information stored for the glyph takes precedence over what the mapping of this one
  // character filled in, which serves only when the font has no entry for the glyph.
  const GlyphInfo* info = GetGlyphInfo(document, font, glyph);
  if (!info) info = &mapped;
  if (info->textChar != 0) return info->textChar;
  // The cast keeps a symbol code within 0 to 65535, so it cannot be mistaken for the -1 by which
  // FindGlyphTextChar reports an unused glyph.
  if (info->symbolCode != 0) return static_cast<uint16_t>(info->symbolCode);
  const PDFCharData& c = object->character;
  if (c.forcedTextChar != 0) return c.forcedTextChar;
  if (mapped.mappedByFallback) return c.charCode;
  return c.unicode;
}

// Calls `visit(object, glyph, mapped)` for every character object of the
// font, pages and objects in order, until it returns true.
template <typename Visit>
void ForEachFontChar(PDFDocument* document, int32_t font, Visit visit) {
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    const RecPage* page = PageAt(document->pages, p);
    const long count = CountHandleRecords(page->objects, sizeof(PDFObject));
    for (long i = 0; i < count; ++i) {
      const PDFObject* object = ObjectAt(page->objects, i);
      if (!IsDocumentChar(object, font)) continue;
      GlyphInfo mapped{};
      const uint16_t code = static_cast<uint16_t>(object->character.charCode);
      const int32_t glyph = MapCodeToGlyphNumber(document, font, code, object->character.unicode, &mapped);
      // Returning here leaves both loops, so a visitor that has its answer also spares the
      // remaining pages.
      if (visit(object, glyph, mapped)) return;
    }
  }
}

}  // namespace

// The first list that names the family decides, and 1 means that none does. AddFontToClass with
// class 7 puts the family in both the document's and the user's list, so this document then
// answers 6, while another document answers 7 if the program's list does not name the family.
int32_t GetMusicalListClass(PDFDocument* document, const char* fontName) {
  char family[kRecFontNameSize];
  GetFontFamilyName(fontName, family);
  if (InList(document->userMusicalFonts, family)) return 6;
  if (InList(programMusicalFonts, family)) return 3;
  if (InList(userMusicalFontList, family)) return 7;
  return 1;
}

// Order matters where a family stands in several lists. The recogniser's list comes first, and
// text lists win over graphic ones. A family added with class 5 is in the user's and the
// document's text lists; the user's list is asked first, so the answer is 5, unless one of the two
// lists above it names the family.
int32_t GetTextListClass(PDFDocument* document, const char* fontName) {
  char family[kRecFontNameSize];
  GetFontFamilyName(fontName, family);
  if (InList(document->userOcrTextFonts, family)) return 8;
  if (InList(programTextFonts, family)) return 2;
  if (InList(userTextFontList, family)) return 5;
  if (InList(document->userTextFonts, family)) return 4;
  if (InList(document->userGraphicFonts, family)) return 9;
  if (InList(programGraphicFonts, family)) return 9;
  return 0;
}

int32_t GetFontClass(PDFDocument* document, int32_t font) {
  const RecFont* record = GetFontRecord(document, font);
  if (!record) return 0;
  int32_t c = GetMusicalListClass(document, record->fontName);
  // A family on the program's musical list can still be claimed by a text or graphic list. If none
  // claims it, the result is 0 and the next line answers from the record's flag, so 3 never leaves
  // this function.
  if (c == 1 || c == 3) c = GetTextListClass(document, record->fontName);
  if (c == 0) return record->isMusical ? 1 : 0;
  // Type 3 fonts of the program's text list are reported as read by the recogniser, under the same
  // condition by which ClassifyDocumentFonts determines their glyphs as text.
  if (c == 2 && IsType3(record) && document->producerKind != kProducerOwnNotation) return 8;
  return c;
}

// Only the lists change: the font's record keeps its flags, and the family stays in other lists
// that already name it, so the lookup order of the two list functions settles which class it then
// has. Classes 5 and 7 also go into the document's own list.
void AddFontToClass(PDFDocument* document, const char* fontName, int32_t fontClass) {
  if (!document || !fontName) return;
  char family[kRecFontNameSize];
  GetFontFamilyName(fontName, family);
  switch (fontClass) {
    case 4: AppendToClassList(&document->userTextFonts, family); break;
    case 5:
      AppendToClassList(&document->userTextFonts, family);
      AppendToClassList(&userTextFontList, family);
      // The file is written from the list in memory, so this must follow the append.
      WriteUserClassListFile(userTextFontList, kTextFontsFile);
      break;
    case 6: AppendToClassList(&document->userMusicalFonts, family); break;
    case 7:
      AppendToClassList(&document->userMusicalFonts, family);
      AppendToClassList(&userMusicalFontList, family);
      WriteUserClassListFile(userMusicalFontList, kMusicalFontsFile);
      break;
    case 8: AppendToClassList(&document->userOcrTextFonts, family); break;
    case 9: AppendToClassList(&document->userGraphicFonts, family); break;
    default: break;
  }
}

// Each case undoes the matching case of AddFontToClass. Removing class 4 from a family that was
// added as 5 leaves it in the user's text list; removing class 7 clears both lists, since an entry
// left in the document's list would go on answering 6.
void RemoveFontFromClass(PDFDocument* document, const char* fontName, int32_t fontClass) {
  if (!document || !fontName) return;
  char family[kRecFontNameSize];
  GetFontFamilyName(fontName, family);
  switch (fontClass) {
    case 4: RemoveFromClassList(document->userTextFonts, family); break;
    case 5:
      RemoveFromClassList(document->userTextFonts, family);
      RemoveFromClassList(userTextFontList, family);
      WriteUserClassListFile(userTextFontList, kTextFontsFile);
      break;
    case 6: RemoveFromClassList(document->userMusicalFonts, family); break;
    case 7:
      RemoveFromClassList(document->userMusicalFonts, family);
      RemoveFromClassList(userMusicalFontList, family);
      WriteUserClassListFile(userMusicalFontList, kMusicalFontsFile);
      break;
    case 8: RemoveFromClassList(document->userOcrTextFonts, family); break;
    case 9: RemoveFromClassList(document->userGraphicFonts, family); break;
    default: break;
  }
}

bool IsMusicFontByStaves(PDFDocument* document, int32_t font) {
  long count = 0;
  long onStaff = 0;
  // For a Type 3 font every Type 3 glyph of the pages counts.
  const RecFont* record = GetFontRecord(document, font);
  const bool type3 = record && IsType3(record);
  const long pageCount = CountPageRecords(document->pages);
  for (long p = 0; p < pageCount; ++p) {
    const RecPage* page = PageAt(document->pages, p);
    const long objectCount = CountHandleRecords(page->objects, sizeof(PDFObject));
    for (long i = 0; i < objectCount; ++i) {
      const PDFObject* object = ObjectAt(page->objects, i);
      // With a Type 3 font the glyphs of other Type 3 fonts join the count, so the question is
      // answered for the Type 3 glyphs of the document together rather than from one font's few
      // characters.
      const bool type3Glyph = type3 && object->kind == PDF_CHAR && object->character.isType3Glyph;
      if (!IsDocumentChar(object, font) && !type3Glyph) continue;
      ++count;
      if (gCaptureHooks.IsOnStaff(page, object->x, object->y)) ++onStaff;
    }
  }
  // Without this return a font that no page uses would divide zero by zero.
  if (count == 0) return false;
  const float ratio = document->captureSettings.ratioPoliceMusicale;
  // The comparison is strict: with a ratio of 0.5, 5 characters of 10 on staves are not enough and
  // 6 are.
  return static_cast<float>(onStaff) / static_cast<float>(count) > ratio;
}

// Identifies the glyphs as music, then accepts the font only if every identified symbol is a
// digit, '.', '=' or one of the four marks, with at least one mark among them. Codes 113, '=',
// '6', '0' pass; digits alone fail, and so does a single other symbol. The identification stays in
// the record and the glyph base, so the caller must undo it when the answer is false.
bool IsTempoOrDynamicsFont(PDFDocument* document, int32_t font) {
  RecFont* record = GetFontRecord(document, font);
  if (!record) return false;
  DetermineFontGlyphs(record, true, true);
  const int32_t slots = CountGlyphSlots(document, font);
  int32_t marks = 0;
  for (int32_t slot = 0; slot < slots; ++slot) {
    // Zeroing matters because CopyGlyphInfo leaves its output untouched when a slot has no
    // information; such a slot then reads as code 0 and is skipped like an unidentified glyph.
    GlyphInfo info{};
    CopyGlyphInfo(document, font, slot, &info);
    const int32_t code = info.symbolCode;
    if (code == 0) continue;
    if ((code >= '0' && code <= '9') || code == '.' || code == '=') continue;
    if (code == kSymbolP || code == kSymbolM || code == kSymbolF || code == kSymbolQuarterNoteUp) {
      ++marks;
      continue;
    }
    return false;
  }
  return marks > 0;
}

// The first character in page order that maps to the glyph decides; the result stays -1 when no
// character on the pages uses it.
int32_t FindGlyphTextChar(PDFDocument* document, int32_t font, int32_t glyph) {
  int32_t result = -1;
  ForEachFontChar(document, font, [&](const PDFObject* object, int32_t mappedGlyph, const GlyphInfo& mapped) {
    if (mappedGlyph != glyph) return false;
    result = CharacterTextChar(document, font, glyph, object, mapped);
    return true;
  });
  return result;
}

bool HasPrintableTextChars(PDFDocument* document, int32_t font) {
  const int32_t count = CountFontGlyphs(document, font);
  // Counting starts at 1, so the glyph with n = 0 is not examined.
  for (int32_t n = 1; n < count; ++n) {
    const int32_t glyph = GetNthGlyphNumber(document, font, n);
    if (glyph < 0) continue;
    const int32_t c = FindGlyphTextChar(document, font, glyph);
    // One used glyph with a control code, such as 7, makes the whole font unprintable; 32 passes.
    // An unused glyph gives -1 and has no say, so a font without used glyphs counts as printable.
    if (c >= 0 && c <= 31) return false;
  }
  return true;
}

bool IsMusicalFont(PDFDocument* document, int32_t font) {
  // The reserved id is accepted both at full width and as it reads after being stored in 16 bits.
  // It is tested before the lookup because it needs no record in the font table.
  if (font == kMusicFontId || font == static_cast<int16_t>(kMusicFontId)) return true;
  const RecFont* record = GetFontRecord(document, font);
  return record && !record->disabled && record->isMusical;
}

bool IsGraphicFont(PDFDocument* document, int32_t font) {
  const RecFont* record = GetFontRecord(document, font);
  return record && !record->disabled && record->isGraphic;
}

// Differs from IsMusicalFont in its special value: the wildcard index is accepted here, while
// kMusicFontId gets no treatment of its own.
bool AcceptsMusicalFont(PDFDocument* document, int32_t font) {
  if (font == kAnyMusicFont) return true;
  const RecFont* record = GetFontRecord(document, font);
  return record && !record->disabled && record->isMusical;
}

void SetDocumentType(PDFDocument* document) {
  const int32_t count = CountDocumentFonts(document);
  if (count == 0) {
    document->documentType = 0x0302;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    // A single Type 3 font settles the type for the whole document, whatever the other fonts are;
    // type3HasImage must therefore be set before this runs.
    if (IsType3(GetFontRecord(document, i))) {
      document->documentType = document->type3HasImage ? 0x0202 : 0x0201;
      return;
    }
  }
  document->documentType = 0x0100;
}

bool ClassifyDocumentFonts(PDFDocument* document, bool* found) {
  SetProgressPhase(kClassificationPhase);
  bool musicalFound = false;
  if (found) *found = false;
  const int32_t count = CountDocumentFonts(document);
  for (int32_t i = 0; i < count; ++i) {
    // Stopping leaves the remaining fonts unclassified, and *found keeps the false set above even
    // if a musical font was already met.
    if (UserAskedToStop()) return false;
    DrawProgressBar(i, count);
    RecFont* record = GetFontRecord(document, i);
    char family[kRecFontNameSize];
    GetFontFamilyName(record->fontName, family);

    bool decided = false;
    // The document's own musical choice outranks the text and graphic lists. The program's and the
    // user's musical lists are consulted further down, only for a family that no text or graphic
    // list names.
    if (!InList(document->userMusicalFonts, family)) {
      const int32_t t = GetTextListClass(document, record->fontName);
      if (t == 9) {
        record->isGraphic = 1;
        decided = true;
      } else if (t == 2 || t == 4 || t == 5 || t == 8) {
        record->isMusical = 0;
        if ((IsType3(record) && document->producerKind != kProducerOwnNotation) || t == 8)
          DetermineFontGlyphs(record, false, false);
        decided = true;
      }
    }

    if (!decided) {
      if (GetMusicalListClass(document, record->fontName) != 1) {
        record->isMusical = 1;
      } else {
        record->isMusical = IsMusicFontByStaves(document, i) ? 1 : 0;
        // The trial stores what it identifies in the glyph base; a font that
        // fails it must leave no entry there (letters of a lyrics font would
        // answer as symbols in every later document).
        const GlyphBaseMark trial = MarkGlyphBase();
        if (!record->isMusical) record->isMusical = IsTempoOrDynamicsFont(document, i) ? 1 : 0;
        record = GetFontRecord(document, i);
        if (!record->isMusical) {
          // The stored information must go before HasPrintableTextChars runs below, because
          // CharacterTextChar prefers a glyph's stored text character and symbol code to those of
          // the page.
          ResetFontGlyphInfo(record);
          RollBackGlyphBase(trial);
        }
      }
      if (record->isMusical) {
        // A false result means that identification was stopped, so the whole classification ends;
        // the font's musical flag is already set by then.
        if (!DetermineFontGlyphs(record, true, true)) return false;
        record = GetFontRecord(document, i);
        if (IsType3(record)) document->hasMusicalType3Font = 1;
        musicalFound = true;
      } else if (!HasPrintableTextChars(document, i)) {
        // Recording the font in the document's recogniser list makes GetFontClass answer 8 from
        // now on, and another run over this document takes the list branch above instead of
        // testing the characters again.
        AddFontToClass(document, record->fontName, 8);
        if (!DetermineFontGlyphs(record, false, false)) return false;
      }
    }

    record = GetFontRecord(document, i);
    // Fonts decided by a list come through here as well, so a graphic Type 3 font whose musical
    // flag is clear is tagged too.
    if (IsType3(record) && !record->isMusical) gCaptureHooks.TagDocument(kType3TextTagList, record->fontName);
  }
  DrawProgressBar(1, 1);
  LogPrintf(2, "ClassifyDocumentFonts: %ld fonts, %s", static_cast<long>(count),
            musicalFound ? "a musical font was found" : "no musical font");
  if (found) *found = musicalFound;
  return true;
}
