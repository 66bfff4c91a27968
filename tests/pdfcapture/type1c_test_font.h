// Small compact fonts assembled in memory for the Type 1C tests: charstrings
// written as text ("50 100 hmoveto endchar"), INDEXes and DICTs laid out by
// the CFF rules, offsets in five-byte form so the Top DICT has one size.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/fonts/type1c_font.h"
#include "tests/support/test_interface.h"

namespace type1c_test {

using Bytes = std::vector<uint8_t>;

// Appends a number in the shortest form offered here. Whole numbers from -107 to 107 take one
// byte, other whole numbers take byte 28 and 16 bits, so 1131 becomes 28, 4, 107 and the range is
// -32768 to 32767. Fractions use the 16.16 form, which exists only in charstrings, so values for a
// DICT must be whole.
inline void PutNumber(Bytes* out, double value) {
  const int integer = int(value);
  if (double(integer) != value) {
    const int32_t fixed = int32_t(value * 65536.0);
    out->push_back(255);
    // The shift works on the unsigned value, so negative numbers give their two's complement
    // bytes, highest first.
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(uint32_t(fixed) >> shift));
  } else if (integer >= -107 && integer <= 107) {
    out->push_back(uint8_t(integer + 139));
  } else {
    out->push_back(28);
    out->push_back(uint8_t(uint16_t(integer) >> 8));
    out->push_back(uint8_t(integer));
  }
}

// Type 2 charstring from text: numbers, operator names, and "#NN" for a
// raw byte (hint masks).
inline Bytes Cs(const std::string& text) {
  // Two-byte operators are stored as 12 * 256 plus their second byte, which keeps them apart from
  // one-byte operators such as hstem, whose code is 1.
  static const std::map<std::string, int> kOps = {
      {"hstem", 1},      {"vstem", 3},      {"vmoveto", 4},    {"rlineto", 5},
      {"hlineto", 6},    {"vlineto", 7},    {"rrcurveto", 8},  {"callsubr", 10},
      {"return", 11},    {"endchar", 14},   {"hstemhm", 18},   {"hintmask", 19},
      {"cntrmask", 20},  {"rmoveto", 21},   {"hmoveto", 22},   {"vstemhm", 23},
      {"rcurveline", 24}, {"rlinecurve", 25}, {"vvcurveto", 26}, {"hhcurveto", 27},
      {"callgsubr", 29}, {"vhcurveto", 30}, {"hvcurveto", 31}, {"dotsection", 12 * 256},
      {"add", 12 * 256 + 10}, {"hflex", 12 * 256 + 34}, {"flex", 12 * 256 + 35},
      {"hflex1", 12 * 256 + 36}, {"flex1", 12 * 256 + 37}};
  Bytes out;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    auto op = kOps.find(word);
    if (op != kOps.end()) {
      // The escape byte goes out first, and the cast below keeps only the low byte: flex becomes
      // 12, 35.
      if (op->second >= 256) out.push_back(12);
      out.push_back(uint8_t(op->second));
    } else if (word[0] == '#') {
      out.push_back(uint8_t(std::stoi(word.substr(1), nullptr, 16)));
    } else {
      // A word that is neither an operator nor a number makes stod throw, so a misspelt operator
      // stops the test instead of producing a different charstring.
      PutNumber(&out, std::stod(word));
    }
  }
  return out;
}

// Lays out an INDEX as a two-byte count, the offset size, count + 1 offsets and the data. The
// single item "Test" gets offsets 1 and 5, since offsets count from the byte before the data. The
// count has 16 bits, so at most 65535 items fit.
inline Bytes Index(const std::vector<Bytes>& items) {
  Bytes out{uint8_t(items.size() >> 8), uint8_t(items.size())};
  // An empty INDEX is just its two count bytes, with no offset size or offsets.
  if (items.empty()) return out;
  out.push_back(4);
  uint32_t offset = 1;
  auto put = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  };
  put(offset);
  // The sum is advanced before it is written, so each offset marks the end of its item and the
  // start of the next.
  for (const Bytes& item : items) put(offset += uint32_t(item.size()));
  for (const Bytes& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// Appends a DICT integer in the fixed form, byte 29 and four bytes, whatever the value. PutNumber
// would change its length with the value and move everything behind it.
inline void PutOffset(Bytes* out, uint32_t value) {
  out->push_back(29);
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

inline void PutOp(Bytes* out, int op) {
  if (op >= 256) out->push_back(12);
  out->push_back(uint8_t(op));
}

// The values of one Private DICT. Build leaves out the Subrs entry when localSubrs is empty.
struct FontDictSpec {
  double defaultWidthX = 0;
  double nominalWidthX = 0;
  std::vector<Bytes> localSubrs;
};

// Describes a font as plain fields that a test fills in, and Build turns into bytes. The
// structures are written as given, without checking that counts agree, which lets tests describe
// damaged fonts such as an FDSelect entry with no matching dictionary.
struct TestCff {
  std::vector<Bytes> charstrings;
  std::vector<Bytes> globalSubrs;
  std::vector<std::string> strings;   // String INDEX (string ids from 391)
  std::vector<uint16_t> charset;      // string id of glyphs 1...; empty: ISOAdobe
  // Build reads the first private dictionary in every case, so this list must not be empty.
  std::vector<FontDictSpec> fonts{FontDictSpec{}};  // one unless CID-keyed
  bool cidKeyed = false;
  std::vector<uint8_t> fdSelect;      // per glyph (format 0)
  bool fdSelectRanges = false;        // write format 3 instead

  // Works in two passes. A Top DICT full of zeros gives the size of the fixed part, then the tail
  // is built while the absolute position of each structure is recorded, and finally the Top DICT
  // is written again with the real offsets.
  Bytes Build() const {
    // Everything after the fixed part, with its offsets relative to `base`.
    Bytes tail;
    const Bytes strings = StringIndex();
    const Bytes header{1, 0, 4, 4};
    const Bytes names = Index({Bytes{'T', 'e', 's', 't'}});
    const Bytes globals = Index(globalSubrs);
    Bytes top = TopDict(0, 0, 0, 0, 0);
    // This sum must cover exactly the parts joined in front of the tail at the end. A part added
    // there but not here would shift every recorded offset.
    const size_t base =
        header.size() + names.size() + Index({top}).size() + strings.size() + globals.size();

    const uint32_t charStringsAt = uint32_t(base + tail.size());
    const Bytes cs = Index(charstrings);
    tail.insert(tail.end(), cs.begin(), cs.end());

    std::vector<std::pair<uint32_t, uint32_t>> privates;  // size, offset
    for (const FontDictSpec& font : fonts) {
      Bytes dict;
      PutNumber(&dict, font.defaultWidthX);
      PutOp(&dict, 20);
      PutNumber(&dict, font.nominalWidthX);
      PutOp(&dict, 21);
      if (!font.localSubrs.empty()) {
        // The Subrs offset counts from the start of the Private DICT. The entry itself takes six
        // bytes, five for the number and one for the operator, so with both widths 0 the
        // dictionary has 4 bytes so far and the offset is 10.
        PutOffset(&dict, uint32_t(dict.size() + 6));  // the Subrs follow this DICT
        PutOp(&dict, 19);
      }
      // Recorded before the dictionary and its subroutines are appended: the position must be the
      // start, and the size must cover the DICT without the Subrs INDEX.
      privates.emplace_back(uint32_t(dict.size()), uint32_t(base + tail.size()));
      tail.insert(tail.end(), dict.begin(), dict.end());
      if (!font.localSubrs.empty()) {
        const Bytes subrs = Index(font.localSubrs);
        tail.insert(tail.end(), subrs.begin(), subrs.end());
      }
    }

    // Offset 0 stays when no charset is given and means the predefined ISOAdobe charset.
    uint32_t charsetAt = 0;
    if (!charset.empty()) {
      charsetAt = uint32_t(base + tail.size());
      // Format 0 is a plain list of ids without a count. The reader takes the length from the
      // number of glyphs, leaving out glyph 0.
      tail.push_back(0);
      for (uint16_t sid : charset) {
        tail.push_back(uint8_t(sid >> 8));
        tail.push_back(uint8_t(sid));
      }
    }
    uint32_t fdArrayAt = 0;
    uint32_t fdSelectAt = 0;
    if (cidKeyed) {
      std::vector<Bytes> fontDicts;
      for (const auto& p : privates) {
        Bytes dict;
        // A Font DICT here holds only the Private entry, size first and then offset.
        PutOffset(&dict, p.first);
        PutOffset(&dict, p.second);
        PutOp(&dict, 18);
        fontDicts.push_back(dict);
      }
      fdArrayAt = uint32_t(base + tail.size());
      const Bytes fdArray = Index(fontDicts);
      tail.insert(tail.end(), fdArray.begin(), fdArray.end());
      fdSelectAt = uint32_t(base + tail.size());
      if (!fdSelectRanges) {
        tail.push_back(0);
        tail.insert(tail.end(), fdSelect.begin(), fdSelect.end());
      } else {
        std::vector<std::pair<uint16_t, uint8_t>> ranges;
        // A range starts at glyph 0 and wherever the dictionary changes. The list 0, 1, 1, 0, 1
        // gives the pairs (0,0), (1,1), (3,0) and (4,1).
        for (size_t g = 0; g < fdSelect.size(); ++g)
          if (g == 0 || fdSelect[g] != fdSelect[g - 1]) ranges.emplace_back(uint16_t(g), fdSelect[g]);
        tail.push_back(3);
        tail.push_back(uint8_t(ranges.size() >> 8));
        tail.push_back(uint8_t(ranges.size()));
        for (const auto& r : ranges) {
          tail.push_back(uint8_t(r.first >> 8));
          tail.push_back(uint8_t(r.first));
          tail.push_back(r.second);
        }
        // The closing sentinel is the number of glyphs. It ends the last range, which has no
        // following start to bound it.
        tail.push_back(uint8_t(fdSelect.size() >> 8));
        tail.push_back(uint8_t(fdSelect.size()));
      }
    }
    // For a CID-keyed font TopDict ignores the private size and offset, because each Font DICT
    // names its own.
    top = TopDict(charStringsAt, privates[0].first, privates[0].second, charsetAt, fdArrayAt,
                  fdSelectAt);
    Bytes font = header;
    for (const Bytes* part : {&names}) font.insert(font.end(), part->begin(), part->end());
    const Bytes topIndex = Index({top});
    font.insert(font.end(), topIndex.begin(), topIndex.end());
    font.insert(font.end(), strings.begin(), strings.end());
    font.insert(font.end(), globals.begin(), globals.end());
    font.insert(font.end(), tail.begin(), tail.end());
    return font;
  }

 private:
  Bytes StringIndex() const {
    std::vector<Bytes> items;
    for (const std::string& s : strings) items.emplace_back(s.begin(), s.end());
    return Index(items);
  }
  Bytes TopDict(uint32_t charStringsAt, uint32_t privateSize, uint32_t privateAt,
                uint32_t charsetAt, uint32_t fdArrayAt, uint32_t fdSelectAt = 0) const {
    Bytes dict;
    if (cidKeyed) {  // ROS first: Adobe Identity 0
      PutOffset(&dict, 391);
      PutOffset(&dict, 392);
      PutOffset(&dict, 0);
      PutOp(&dict, 12 * 256 + 30);
    }
    PutOffset(&dict, charStringsAt);
    PutOp(&dict, 17);
    PutOffset(&dict, charsetAt);
    PutOp(&dict, 15);
    // CID-keyed fonts reach their private dictionaries through FDArray and FDSelect, other fonts
    // directly through the Private entry.
    if (cidKeyed) {
      PutOffset(&dict, fdArrayAt);
      PutOp(&dict, 12 * 256 + 36);
      PutOffset(&dict, fdSelectAt);
      PutOp(&dict, 12 * 256 + 37);
    } else {
      PutOffset(&dict, privateSize);
      PutOffset(&dict, privateAt);
      PutOp(&dict, 18);
    }
    return dict;
  }
};

// One item of an outline stream, decoded for comparison.
struct OutlineItem {
  int op;
  std::vector<double> values;  // glyph units
  bool operator==(const OutlineItem& o) const { return op == o.op && values == o.values; }
};

// Splits an outline stream into items until END or the end of the bytes. An item whose size cannot
// be determined is recorded as op -1 and stops the loop, since the start of the next item would be
// unknown.
inline std::vector<OutlineItem> Decode(const uint8_t* stream, size_t size) {
  std::vector<OutlineItem> items;
  size_t at = 0;
  while (at < size) {
    const size_t itemSize = OutlineItemSize(stream + at, size - at);
    if (itemSize == 0) {
      items.push_back({-1, {}});
      break;
    }
    OutlineItem item{stream[at], {}};
    // Values normally follow the op byte directly. Path items carry one raw byte, which is kept as
    // a value, and stem items have a second byte that is skipped, so their values start at byte 2.
    size_t first = 1;
    if (item.op == GlyphOp::CLOSEPATH || item.op == GlyphOp::OPENPATH) {
      item.values.push_back(stream[at + 1]);
      first = 2;
    } else if (item.op == GlyphOp::HSTEM || item.op == GlyphOp::VSTEM) {
      first = 2;
    }
    // Stored values are thousandths of a glyph unit, so a stored 5000 compares as 5.
    for (size_t k = first; k < itemSize; k += kOutlineValueSize)
      item.values.push_back(LoadOutlineValue(stream + at + k) / 1000.0);
    items.push_back(item);
    at += itemSize;
    if (item.op == GlyphOp::END) break;
  }
  return items;
}

// A glyph without an outline decodes to an empty list, so tests check the size before they index
// items.
inline std::vector<OutlineItem> DecodeHandle(Handle outline) {
  if (!outline) return {};
  return Decode(reinterpret_cast<const uint8_t*>(*outline), size_t(GetHandleSize(outline)));
}

inline std::string Describe(const std::vector<OutlineItem>& items) {
  std::ostringstream text;
  for (const OutlineItem& item : items) {
    text << item.op;
    for (double v : item.values) text << ' ' << v;
    text << "; ";
  }
  return text.str();
}

// Collects the capture's error lines while alive.
class ErrorLines {
 public:
  // Starts with an empty list and keeps the current capture folders for the destructor to put
  // back. Create it before the font whose loading errors are to be seen.
  ErrorLines() : saved_(gCaptureFolders) {
    Lines().clear();
    // The handler captures nothing, so the lines are kept in a static list that all instances
    // share. Constructing another instance clears what an earlier one collected.
    DiagnosticHooks::OnError() = [](const char*, long, const char* text) {
      Lines().push_back(text ? text : "");
    };
  }
  ~ErrorLines() { gCaptureFolders = saved_; }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  bool Contains(const std::string& text) const {
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

// A manager built from the bytes, freed with the test.
struct LoadedFont {
  Type1CGlyphManager* manager = NewType1CManager();
  bool ok = false;
  // The names, when given, are a table of 256 entries indexed by code, with null for codes without
  // a name. A failed load only clears ok, and the manager still exists and can be queried.
  LoadedFont(const Bytes& bytes, const char* const* names = nullptr) {
    ok = InitType1CManagerWithNames(manager, bytes.data(), bytes.size(), names, "TestFont");
  }
  ~LoadedFont() { FreeType1CManager(manager); }
  // Returns an empty list for a number past the end as well as for a glyph without an outline. The
  // number must not be negative.
  std::vector<OutlineItem> Glyph(int g) const {
    return g < CountType1CGlyphs(manager) ? DecodeHandle(manager->glyphs[g].outline)
                                           : std::vector<OutlineItem>{};
  }
};

}  // namespace type1c_test
