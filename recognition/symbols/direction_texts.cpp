// The texts of dynamics and the direction codes of the glyphs that are
// directions on their own.
#include <cstring>

#include "recognition/symbols/symbols.h"
#include "toolbox/core/memory.h"

namespace {

// Pairs a direction code or glyph code, depending on the table, with its ASCII letters; the tables
// are scanned linearly and the first matching row wins.
struct CodeText {
  int32_t code;
  const char* text;
};

// Codes 5 to 28 in order.
constexpr const char* kDynamicNames[] = {"ppp",    "pp",    "p",    "mp",     "mf",    "f",    "ff",  "fff",
                                         "sf",     "fz",    "fp",   "fpp",    "sfz",   "sffz", "sfpp", "sfp",
                                         "pppppp", "ppppp", "pppp", "ffffff", "fffff", "ffff", "rf",  "rfz"};

// Tested in this order; "sfp" has no text form.
constexpr CodeText kDynamicTexts[] = {
    {21, "pppppp"}, {22, "ppppp"}, {23, "pppp"}, {5, "ppp"},   {6, "pp"},    {7, "p"},     {10, "f"},  {11, "ff"},
    {12, "fff"},    {26, "ffff"},  {25, "fffff"}, {24, "ffffff"}, {13, "sf"}, {9, "mf"},    {8, "mp"},  {14, "fz"},
    {15, "fp"},     {16, "fpp"},   {17, "sfz"},  {18, "sffz"},  {19, "sfpp"}, {27, "rf"},   {28, "rfz"}};

// Some rows are only pieces: "s", "z", "m" and "r" have no row of their own in kDynamicTexts, but
// "m" followed by "f" spells "mf", code 9.
constexpr CodeText kDynamicGlyphs[] = {
    {70, "mf"},   {80, "mp"},   {83, "sf"},   {90, "fz"},   {102, "f"},   {112, "p"},   {115, "s"},
    {122, "z"},   {184, "ppp"}, {185, "pp"},  {189, "m"},   {196, "ff"},  {236, "fff"}, {243, "r"},
    {272, "sfp"}, {273, "sffz"}, {274, "sfz"}, {275, "pppp"}, {276, "sfpp"}, {277, "fp"}, {278, "ffff"}};

struct CodePair {
  int32_t glyph;
  int32_t direction;
};
constexpr CodePair kBreakSymbols[] = {{37, 44}, {131, 43}, {132, 42}, {222, 45}};

// Returns 0 for a code without a row, so 0 cannot serve as a direction in a table.
int32_t Convert(const CodePair* table, size_t n, int32_t code) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].glyph == code) return table[i].direction;
  return 0;
}

}  // namespace

// Matches the whole string with case, so row order does not affect the result; unknown text gives
// 0.
int32_t CvtDynamicTextToCode(const char* text) {
  for (const CodeText& row : kDynamicTexts)
    if (std::strcmp(row.text, text) == 0) return row.code;
  return 0;
}

// The code's offset from the first dynamic is the index, so code 9 gives entry 4, "mf"; other
// codes give an empty string, not null.
const char* GetDynamicName(int32_t code) {
  return code >= kDirectionFirstDynamic && code <= kDirectionLastDynamic ? kDynamicNames[code - kDirectionFirstDynamic]
                                                                         : "";
}

const char* GlyphDynamicName(int32_t code) {
  for (const CodeText& row : kDynamicGlyphs)
    if (row.code == code) return row.text;
  return "";
}

int32_t CvtConvertedGlyphEnBreakSymbol(int32_t code) {
  return Convert(kBreakSymbols, sizeof kBreakSymbols / sizeof *kBreakSymbols, code);
}

// Symbols of another kind, or without text, give an empty string; with size 0 nothing is written,
// not even the terminator.
void GetDirectionText(const RecSymbol& symbol, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  Handle text = symbol.kind == kSymbolDirection ? symbol.direction.directionText : nullptr;
  if (!text) return;
  // The stored UTF-16 text has no terminator, so its length comes from the handle's size.
  const size_t units = static_cast<size_t>(GetHandleSize(text)) / sizeof(char16_t);
  const char16_t* chars = reinterpret_cast<const char16_t*>(*text);
  size_t n = 0;
  // One place is kept for the terminator: with size 4, "sffz" becomes "sff". A surrogate pair
  // yields two question marks.
  for (size_t i = 0; i < units && n + 1 < size; ++i) out[n++] = chars[i] < 128 ? static_cast<char>(chars[i]) : '?';
  out[n] = 0;
}

// The caller must pass a direction symbol, as the kind is not checked here. If growth fails
// midway, the letters already added stay.
bool AppendDirectionText(RecSymbol* symbol, const char* letters) {
  Handle* text = &symbol->direction.directionText;
  const size_t added = std::strlen(letters);
  if (!*text) {
    *text = NewHandleBudget(0);
    if (!*text) return false;
  }
  for (size_t i = 0; i < added; ++i) {
    // The unsigned cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    const char16_t unit = static_cast<unsigned char>(letters[i]);
    if (PtrAndHandBudget(&unit, *text, sizeof unit) != noErr) return false;
  }
  return true;
}
