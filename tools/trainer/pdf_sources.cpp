/*
 * Reads the glyph outlines of the fonts embedded in PDFs and hands the labelled ones to the
 * trainer. PdfCodePointFonts::Read walks a PDF's objects, loads each font it takes into a glyph
 * manager and lists the glyphs by the code point their codes give. The two Add functions share
 * that list: one labels by code point, the other by font name and Mac OS Roman code. Both read the
 * label table first, then one PDF at a time, and use the outlines while the PdfCodePointFonts that
 * owns them is alive.
 */
#include "tools/trainer/pdf_sources.h"

#include <poppler/GfxFont.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/XRef.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "pdfcapture/capture.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_tables.h"
#include "tools/trainer/trainer_sources.h"

namespace trainer {

namespace {

// Codes a CID font's Identity encoding can give (two bytes).
constexpr CharCode kCidCodes = 0x10000;
constexpr CharCode kSimpleCodes = 0x100;

// Poppler needs its global parameters to make fonts; the trainer program has
// none, a test may have its own.
class GlobalParamsScope {
 public:
  // The test runs before the parameters are made, so owned_ tells whether they were missing on
  // entry; parameters that were already there are left in place by the destructor.
  GlobalParamsScope() : owned_(!globalParams) {
    if (owned_) CreatePDFGlobalParams();
  }
  ~GlobalParamsScope() {
    if (owned_) DeletePDFGlobalParams();
  }
  GlobalParamsScope(const GlobalParamsScope&) = delete;
  GlobalParamsScope& operator=(const GlobalParamsScope&) = delete;

 private:
  bool owned_;
};

// "ABCDEF+Notes" gives "Notes"; a bare "ABCDEF+" of seven characters is kept, as nothing would be
// left of it.
std::string BaseFontName(const Object& dict) {
  Object base = dict.dictLookup("BaseFont");
  std::string name = base.isName() ? base.getName() : "(unnamed)";
  // A subset tag is six capitals and '+'.
  if (name.size() > 7 && name[6] == '+') name = name.substr(7);
  return name;
}

// The single code point a code gives, or 0: the code read as the page's
// text is read, two bytes for a CID font with an Identity encoding.
uint32_t CodePointOf(const GfxFont& font, CharCode code) {
  // High byte first, as two-byte codes stand in a string: 0x1234 becomes 12 34. A simple font is
  // given the second byte alone.
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  const bool twoBytes = font.isCIDFont();
  CharCode read = 0;
  const Unicode* text = nullptr;
  int length = 0;
  double dx, dy, ox, oy;
  font.getNextChar(twoBytes ? bytes : bytes + 1, twoBytes ? 2 : 1, &read, &text, &length, &dx, &dy, &ox, &oy);
  // A font that reads another code from these bytes, or gives several characters for one code (a
  // ligature), has no single code point to label by.
  if (read != code || length != 1 || text == nullptr) return 0;
  return text[0];
}

// With these two encodings a code is itself the CID, which lets Read run through the codes and
// look them up in the CID map.
bool IsIdentityEncoded(const Object& dict) {
  Object encoding = dict.dictLookup("Encoding");
  return encoding.isName("Identity-H") || encoding.isName("Identity-V");
}

}  // namespace

bool ReadCodePointLabels(const std::string& path, std::map<uint32_t, CodePointLabel>* labels,
                         std::string* error) {
  std::vector<CodePointLabel> list;
  if (!ReadCodePointLabels(path, false, &list, error)) return false;
  for (CodePointLabel& label : list) labels->emplace(label.point, std::move(label));
  return true;
}

// Keeps the managers alive after Read returns, because glyphs_ holds handles to the outlines they
// own. Defined here, so the constructor and destructor must stay in this file, where the type is
// complete.
struct PdfCodePointFonts::Managers {
  struct TrueTypeDeleter {
    void operator()(TrueTypeGlyphManager* m) const { FreeTrueTypeManager(m); }
  };
  struct Type1CDeleter {
    void operator()(Type1CGlyphManager* m) const { FreeType1CManager(m); }
  };
  std::vector<std::unique_ptr<TrueTypeGlyphManager, TrueTypeDeleter>> trueType;
  std::vector<std::unique_ptr<Type1CGlyphManager, Type1CDeleter>> type1C;
};

PdfCodePointFonts::PdfCodePointFonts() : managers_(new Managers) {}
PdfCodePointFonts::~PdfCodePointFonts() = default;

// Appends to glyphs_ and skipped_ without clearing them; after a failure, what earlier fonts gave
// is still listed.
bool PdfCodePointFonts::Read(const std::string& path, std::string* error) {
  // Must stand before the document, so that it is destroyed after it.
  GlobalParamsScope params;
  PDFDoc doc(std::make_unique<GooString>(path.c_str()));
  if (!doc.isOk()) {
    *error = path + ": not a readable PDF (error " + std::to_string(doc.getErrorCode()) + ")";
    return false;
  }
  XRef* xref = doc.getXRef();
  // Object 0 is the head of a PDF's free list, so the walk starts at 1.
  for (int number = 1; number < xref->getNumObjects(); ++number) {
    Object dict = xref->fetch(Ref{number, 0});
    if (!dict.isDict() || !dict.dictIs("Font")) continue;
    // A CID font is read through the Type 0 font that names it.
    if (dict.dictLookup("Subtype").isName("CIDFontType2") || dict.dictLookup("Subtype").isName("CIDFontType0"))
      continue;
    // Fonts without the map are passed over and not reported in skipped_, unlike those refused
    // below.
    if (!dict.dictLookup("ToUnicode").isStream()) continue;
    const std::string name = BaseFontName(dict);
    std::unique_ptr<GfxFont> font = GfxFont::makeFont(xref, "F", Ref{number, 0}, dict.getDict());
    if (!font || !font->isOk() || !font->hasToUnicodeCMap()) {
      skipped_.push_back(name);
      continue;
    }
    const GfxFontType type = font->getType();
    const bool cidTrueType = (type == fontCIDType2 || type == fontCIDType2OT) && IsIdentityEncoded(dict);
    const bool trueType = type == fontTrueType || type == fontTrueTypeOT;
    const bool type1C = type == fontType1C;
    Ref embedded;
    // A font that is only named, with no font program embedded, is skipped here too, since it has
    // no outlines to read.
    if (!(cidTrueType || trueType || type1C) || !font->getEmbeddedFontID(&embedded)) {
      skipped_.push_back(name);
      continue;
    }
    std::optional<std::vector<unsigned char>> bytes = font->readEmbFontFile(xref);
    // The upper bound keeps the int32_t size given to SetCurrentFontFile from overflowing.
    if (!bytes || bytes->empty() || bytes->size() > static_cast<size_t>(INT32_MAX)) {
      *error = path + ": the embedded font " + name + " cannot be read";
      return false;
    }

    // Made anew for each font, as glyph numbers mean something only within one. Two codes that
    // give glyph 5 and U+0041 list it once; a third that gives glyph 5 and U+0391 lists it again.
    std::set<std::pair<int32_t, uint32_t>> listed;
    const auto list = [&](int32_t glyph, uint32_t codePoint, Handle outline) {
      if (outline != nullptr && codePoint != 0 && listed.emplace(glyph, codePoint).second)
        glyphs_.push_back({name, codePoint, glyph, outline});
    };

    if (cidTrueType || trueType) {
      TrueTypeGlyphManager* manager = NewTrueTypeManager();
      if (manager == nullptr) {
        *error = "out of memory";
        return false;
      }
      // Handed over at once, so that the error returns below free it too.
      managers_->trueType.emplace_back(manager);
      SetCurrentFontFile(bytes->data(), static_cast<int32_t>(bytes->size()));
      const bool loaded = LoadTrueTypeFont(manager, name.c_str());
      // Cleared before the result is tested, so that neither way out leaves a pointer to bytes,
      // which ends with this pass of the loop.
      SetCurrentFontFile(nullptr, 0);
      if (!loaded) {
        *error = path + ": the embedded TrueType font " + name + " cannot be read";
        return false;
      }
      bool hasEncoding = false, macRoman = false;
      if (cidTrueType) {
        const auto* cid = static_cast<const GfxCIDFont*>(font.get());
        SetTrueTypeCIDMap(manager, cid->getCIDToGID(), static_cast<int32_t>(cid->getCIDToGIDLen()));
      } else {
        const auto* simple = static_cast<const Gfx8BitFont*>(font.get());
        hasEncoding = simple->getHasEncoding();
        macRoman = simple->getUsesMacRomanEnc();
      }
      const CharCode codes = cidTrueType ? kCidCodes : kSimpleCodes;
      for (CharCode code = 0; code < codes; ++code) {
        const uint32_t codePoint = CodePointOf(*font, code);
        if (codePoint == 0) continue;
        GlyphInfo info{};
        const int32_t glyph = MapCodeToGlyphNumberTrueType(manager, static_cast<uint16_t>(code),
                                                           static_cast<int32_t>(codePoint), &info, hasEncoding,
                                                           macRoman);
        // A code that reaches no glyph of its own answers glyph 0.
        if (glyph == 0) continue;
        const TrueTypeGlyph* entry = GetTrueTypeGlyph(manager, glyph);
        if (entry != nullptr) list(glyph, codePoint, entry->outline);
      }
    } else {
      Type1CGlyphManager* manager = NewType1CManager();
      if (manager == nullptr) {
        *error = "out of memory";
        return false;
      }
      managers_->type1C.emplace_back(manager);
      if (!InitType1CManager(manager, bytes->data(), bytes->size(), font.get(), name.c_str())) {
        *error = path + ": the embedded Type 1C font " + name + " cannot be read";
        return false;
      }
      // Codes reach glyphs by the names of the font's encoding.
      std::map<std::string, int32_t> byName;
      // When two glyphs share a name, emplace keeps the lower number.
      for (size_t g = 0; g < manager->glyphs.size(); ++g)
        byName.emplace(manager->glyphs[g].name, static_cast<int32_t>(g));
      // Without code names the loop makes no pass, and the font adds no glyph and raises no error.
      for (CharCode code = 0; manager->hasCodeNames && code < kSimpleCodes; ++code) {
        const uint32_t codePoint = CodePointOf(*font, code);
        const auto found = byName.find(manager->codeNames[code]);
        if (codePoint == 0 || manager->codeNames[code][0] == 0 || found == byName.end()) continue;
        list(found->second, codePoint, manager->glyphs[static_cast<size_t>(found->second)].outline);
      }
    }
  }
  return true;
}

bool AddPdfCodePointSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                            std::string* error) {
  std::map<uint32_t, CodePointLabel> table;
  if (!ReadCodePointLabels(labels, &table, error)) return false;
  for (const std::string& path : files) {
    PdfCodePointFonts fonts;
    if (!fonts.Read(path, error)) return false;
    int labelled = 0;
    for (const PdfCodePointGlyph& glyph : fonts.glyphs()) {
      const auto label = table.find(glyph.codePoint);
      if (label == table.end()) continue;
      trainer.AddGlyph(label->second.code, label->second.glyphName, glyph.outline);
      ++labelled;
    }
    // A file that adds nothing is an error, but glyphs of earlier files have already gone to the
    // trainer.
    if (labelled == 0) {
      *error = path + ": no glyph of its fonts is labelled in " + labels;
      return false;
    }
  }
  return true;
}

bool ReadCharacterCodeLabels(const std::string& path, CharacterCodeLabels* table, std::string* error) {
  const bool read = ForEachLabelLine(path, error, [&](const std::vector<std::string>& fields, std::string* why) {
    if (fields.size() != 2) {
      *why = "expected two fields";
      return false;
    }
    if (fields[0] == "font") {
      table->fonts.insert(fields[1]);
      return true;
    }
    char* end = nullptr;
    const long code = std::strtol(fields[0].c_str(), &end, 10);
    // Refuses a field with no digits, one with a tail such as "12x", and numbers outside 1 to 255.
    if (end == fields[0].c_str() || *end != '\0' || code < 1 || code > 255) {
      *why = "bad character code " + fields[0];
      return false;
    }
    const int32_t symbol = GetSymbolCodeByName(fields[1].c_str());
    if (symbol < 0) {
      *why = "unknown symbol name " + fields[1];
      return false;
    }
    // A repeated code is refused even with the same symbol, whereas a repeated font line does no
    // harm.
    if (!table->codes.emplace(static_cast<int>(code), symbol).second) {
      *why = "code " + fields[0] + " labelled twice";
      return false;
    }
    return true;
  });
  // Tested only after a good read, so that the message about a bad line is not overwritten.
  if (read && table->fonts.empty()) {
    *error = path + ": no \"font\" line names a font to label";
    return false;
  }
  return read;
}

int MacRomanCode(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  // The cast below would cut a larger value to 16 bits and match an unrelated character.
  if (codePoint > 0xFFFF) return -1;
  const uint8_t byte = Utf16ToMacRomanChar(static_cast<char16_t>(codePoint));
  // The byte counts only if it maps back to the same character, which rules out a substitute. For
  // example, U+00E9 is byte 0x8E in Mac OS Roman and gives 142.
  return byte >= 0x80 && MacRomanByteToUnit(byte) == codePoint ? byte : -1;
}

int32_t LabelByCharacterCode(const CharacterCodeLabels& table, const PdfCodePointGlyph& glyph) {
  if (table.fonts.count(glyph.font) == 0) return -1;
  // MacRomanCode's -1 needs no test of its own: the table's keys run from 1 to 255, so it is not
  // found.
  const auto label = table.codes.find(MacRomanCode(glyph.codePoint));
  return label == table.codes.end() ? -1 : label->second;
}

bool AddPdfCharacterCodeSources(FilterTrainer& trainer, const std::string& labels,
                                const std::vector<std::string>& files, std::string* error) {
  CharacterCodeLabels table;
  if (!ReadCharacterCodeLabels(labels, &table, error)) return false;
  for (const std::string& path : files) {
    PdfCodePointFonts fonts;
    if (!fonts.Read(path, error)) return false;
    int labelled = 0;
    for (const PdfCodePointGlyph& glyph : fonts.glyphs()) {
      const int32_t code = LabelByCharacterCode(table, glyph);
      if (code < 0) continue;
      // The name joins font and code, as in "Notes-142"; the code cannot be -1 here, since the
      // lookup has just found it.
      trainer.AddGlyph(code, glyph.font + "-" + std::to_string(MacRomanCode(glyph.codePoint)), glyph.outline);
      ++labelled;
    }
    if (labelled == 0) {
      *error = path + ": no glyph of its fonts is labelled in " + labels;
      return false;
    }
  }
  return true;
}

}  // namespace trainer
