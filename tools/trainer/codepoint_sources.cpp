// Fonts read through their character map: every labelled code point the
// font maps to a glyph gives one sample. The outlines come from the
// program's own managers (the TrueType manager for glyf outlines, the
// Type 1C manager for CFF-flavoured OpenType); the character map is read
// with Poppler's sfnt reader, which also knows the 32-bit subtables that
// hold the Musical Symbols block.
// clang-format off
// FoFiBase.h uses the export macro without including its header.
#include <poppler/poppler_private_export.h>
#include <poppler/fofi/FoFiTrueType.h>
// clang-format on

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>

#include "pdfcapture/capture.h"
#include "tools/trainer/codepoint_fonts.h"
#include "tools/trainer/trainer_sources.h"

namespace trainer {

namespace {

using Bytes = std::vector<uint8_t>;

bool ParseCodePoint(const std::string& text, uint32_t* point) {
  if (text.size() < 3 || text.size() > 8 || text.compare(0, 2, "U+") != 0) return false;
  for (size_t i = 2; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  const unsigned long value = std::strtoul(text.c_str() + 2, nullptr, 16);
  if (value > 0x10FFFF) return false;
  *point = static_cast<uint32_t>(value);
  return true;
}

// "U+XXXX SYMBOL_NAME" lines, or "name U+XXXX SYMBOL_NAME" as the SMuFL
// table has them (the name then names the label); a code point labelled
// twice keeps its first label.
bool ReadMusicCodePoints(const std::string& path, std::vector<CodePointLabel>* labels, std::string* error) {
  std::set<uint32_t> seen;
  return ForEachLabelLine(path, error, [&](const std::vector<std::string>& fields, std::string* why) {
    uint32_t point = 0;
    if (fields.size() != 2 && fields.size() != 3) {
      *why = "expected a code point and a symbol name";
      return false;
    }
    if (!ParseCodePoint(fields[fields.size() - 2], &point)) {
      *why = "bad code point " + fields[fields.size() - 2];
      return false;
    }
    const int32_t code = GetSymbolCodeByName(fields.back().c_str());
    if (code < 0) {
      *why = "unknown symbol name " + fields.back();
      return false;
    }
    if (seen.insert(point).second)
      labels->push_back({point, code, fields.size() == 3 ? fields[0] : GetSymbolCodeName(code)});
    return true;
  });
}

// "glyph U+XXXX" lines: the printable ASCII characters, each output named
// after its glyph as a font named by glyph would name it.
bool ReadTextCodePoints(const std::string& path, std::vector<CodePointLabel>* labels, std::string* error) {
  LabelTable table;
  if (!ReadCharacterLabels(path, &table, error)) return false;
  std::map<int32_t, std::string> nameOf;  // one name per character
  for (const auto& [name, code] : table.exact) nameOf.emplace(code, name);
  for (const auto& [code, name] : nameOf) labels->push_back({static_cast<uint32_t>(code), code, name});
  return true;
}

bool IsSfnt(const Bytes& file) {
  if (file.size() < 12) return false;
  const uint32_t tag = uint32_t(file[0]) << 24 | uint32_t(file[1]) << 16 | uint32_t(file[2]) << 8 | file[3];
  return tag == 0x00010000 || tag == 0x74727565 /* true */ || tag == 0x4F54544F /* OTTO */ ||
         tag == 0x74746366 /* ttcf */;
}

// The Unicode subtables, the full-range ones first.
std::vector<int> UnicodeCmaps(const FoFiTrueType& font) {
  static constexpr std::pair<int, int> kPreferred[] = {{3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3},
                                                       {0, 2},  {0, 1}, {0, 0}};
  std::vector<int> cmaps;
  for (const auto& [platform, encoding] : kPreferred) {
    const int cmap = font.findCmap(platform, encoding);
    if (cmap >= 0) cmaps.push_back(cmap);
  }
  return cmaps;
}

struct TrueTypeDeleter {
  void operator()(TrueTypeGlyphManager* manager) const { FreeTrueTypeManager(manager); }
};
struct Type1CDeleter {
  void operator()(Type1CGlyphManager* manager) const { FreeType1CManager(manager); }
};

// The outlines of one font, by glyph number, as the program's managers make
// them.
class FontOutlines {
 public:
  bool Load(const std::string& path, const Bytes& file, const FoFiTrueType& font, std::string* error) {
    if (font.isOpenTypeCFF()) {
      char* start = nullptr;
      int length = 0;
      if (!font.getCFFBlock(&start, &length) || start == nullptr || length <= 0) {
        *error = path + ": the CFF table cannot be found";
        return false;
      }
      type1c_.reset(NewType1CManager());
      if (!type1c_ || !InitType1CManagerWithNames(type1c_.get(), reinterpret_cast<const uint8_t*>(start),
                                                  static_cast<size_t>(length), nullptr, path.c_str())) {
        *error = path + ": the CFF font cannot be read";
        return false;
      }
      return true;
    }
    truetype_.reset(NewTrueTypeManager());
    if (!truetype_) {
      *error = path + ": out of memory";
      return false;
    }
    SetCurrentFontFile(file.data(), static_cast<int32_t>(file.size()));
    const bool loaded = LoadTrueTypeFont(truetype_.get(), path.c_str());
    SetCurrentFontFile(nullptr, 0);
    if (!loaded) {
      *error = path + ": the TrueType font cannot be read";
      return false;
    }
    return true;
  }

  // Null for a glyph without outline or outside the font.
  Handle Outline(int glyph) {
    if (glyph <= 0) return nullptr;
    if (type1c_) {
      const size_t at = static_cast<size_t>(glyph);
      return at < type1c_->glyphs.size() ? type1c_->glyphs[at].outline : nullptr;
    }
    const TrueTypeGlyph* entry = GetTrueTypeGlyph(truetype_.get(), glyph);
    return entry != nullptr ? entry->outline : nullptr;
  }

 private:
  std::unique_ptr<TrueTypeGlyphManager, TrueTypeDeleter> truetype_;
  std::unique_ptr<Type1CGlyphManager, Type1CDeleter> type1c_;
};

}  // namespace

bool ReadCodePointLabels(const std::string& path, bool text, std::vector<CodePointLabel>* labels,
                         std::string* error) {
  return text ? ReadTextCodePoints(path, labels, error) : ReadMusicCodePoints(path, labels, error);
}

bool ForEachCodePointGlyph(const std::string& path, const std::vector<CodePointLabel>& labels,
                           const CodePointVisitor& visit, std::string* error) {
  Bytes file;
  if (!ReadFontFile(path, &file, error)) return false;
  if (!IsSfnt(file)) {
    *error = path + ": not a TrueType or OpenType font";
    return false;
  }
  std::unique_ptr<FoFiTrueType> font = FoFiTrueType::make(file.data(), static_cast<int>(file.size()));
  if (!font) {
    *error = path + ": the font's table directory cannot be read";
    return false;
  }
  const std::vector<int> cmaps = UnicodeCmaps(*font);
  if (cmaps.empty()) {
    *error = path + ": no Unicode character map";
    return false;
  }
  FontOutlines outlines;
  if (!outlines.Load(path, file, *font, error)) return false;

  std::set<int> visited;
  for (const CodePointLabel& label : labels) {
    int glyph = 0;
    for (int cmap : cmaps) {
      glyph = font->mapCodeToGID(cmap, label.point);
      if (glyph > 0) break;
    }
    Handle outline = outlines.Outline(glyph);
    if (outline == nullptr || !visited.insert(glyph).second) continue;
    visit(label, outline);
  }
  return true;
}

bool AddCodePointSources(FilterTrainer& trainer, const std::string& labels, const std::vector<std::string>& files,
                         std::string* error) {
  std::vector<CodePointLabel> table;
  if (!ReadCodePointLabels(labels, trainer.options().textOutputs, &table, error)) return false;
  const CodePointVisitor add = [&](const CodePointLabel& label, Handle outline) {
    trainer.AddGlyph(label.code, label.glyphName, outline);
  };
  for (const std::string& font : files)
    if (!ForEachCodePointGlyph(font, table, add, error)) return false;
  return true;
}

}  // namespace trainer
