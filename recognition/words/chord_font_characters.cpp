// Chord fonts that draw the suffixes and accidentals of chord names (and
// the letters of dynamics) as private-use characters: each such character
// is read as the text it shows, so that "F" + U+E181 + U+E197 reads "Fmi7"
// as the chord reader expects it, and U+E522 + U+E520 reads "fp".
#include <cctype>
#include <cstring>

#include "pdfcapture/fonts/document_fonts.h"
#include "recognition/words/words.h"

namespace {

struct ChordFontCharacter {
  int32_t code;
  const char16_t* text;
};

// MuseScore's chord font "MuseJazz Text": its chord description files give
// these code points the names ma, mi, s11, s13, sdim, sus, +, degree, sb,
// s#, triangle, sadd, sadd11, sus4, circle, oslash and s0 to s9 (an "s"
// marks a glyph already raised as a superscript). The triangle is the major
// seventh's sign and reads as "maj"; the slashed circle is half-diminished.
constexpr ChordFontCharacter kMuseJazzText[] = {
    {0xE180, u"ma"},  {0xE181, u"mi"},    {0xE182, u"11"},   {0xE183, u"13"}, {0xE184, u"dim"},
    {0xE185, u"sus"}, {0xE186, u"+"},     {0xE187, u"\u00B0"}, {0xE188, u"b"},  {0xE189, u"#"},
    {0xE18A, u"maj"}, {0xE18B, u"add"},   {0xE18C, u"add11"}, {0xE18D, u"sus4"}, {0xE18E, u"\u00B0"},
    {0xE18F, u"m7b5"}, {0xE190, u"0"},    {0xE191, u"1"},    {0xE192, u"2"},  {0xE193, u"3"},
    {0xE194, u"4"},   {0xE195, u"5"},     {0xE196, u"6"},    {0xE197, u"7"},  {0xE198, u"8"},
    {0xE199, u"9"},
    // Its dynamics, at their standard code points: the letters and the
    // joined forms read as the dynamics text they show.
    {0xE520, u"p"},   {0xE521, u"m"},     {0xE522, u"f"},    {0xE523, u"r"},  {0xE524, u"s"},
    {0xE525, u"z"},   {0xE529, u"pppp"},  {0xE52A, u"ppp"},  {0xE52B, u"pp"}, {0xE52C, u"mp"},
    {0xE52D, u"mf"},  {0xE52F, u"ff"},    {0xE530, u"fff"},  {0xE531, u"ffff"}, {0xE534, u"fp"},
    {0xE535, u"fz"},  {0xE536, u"sf"},    {0xE537, u"sfp"},  {0xE538, u"sfpp"}, {0xE539, u"sfz"},
    {0xE53B, u"sffz"},
};

struct ChordFont {
  const char* family;  // letters and digits of the family name only
  const ChordFontCharacter* characters;
  size_t count;
};

constexpr ChordFont kChordFonts[] = {
    {"musejazztext", kMuseJazzText, sizeof kMuseJazzText / sizeof kMuseJazzText[0]},
};

// The family name as compared: letters and digits, lower case
// ("MuseJazz Text", "MuseJazzText" and "ABCDEF+MuseJazz-Text" agree).
void FoldFamily(const char* name, char* out, size_t size) {
  char family[kRecFontNameSize];
  GetFontFamilyName(name, family);
  size_t n = 0;
  for (const char* p = family; *p && n + 1 < size; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) out[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  out[n] = 0;
}

const ChordFont* FindChordFont(PDFDocument* document, int32_t font) {
  if (font < 0) return nullptr;
  const RecFont* record = GetFontRecord(document, font);
  if (!record) return nullptr;
  char family[kRecFontNameSize];
  FoldFamily(record->fontName, family, sizeof family);
  for (const ChordFont& chordFont : kChordFonts)
    if (std::strcmp(family, chordFont.family) == 0) return &chordFont;
  return nullptr;
}

}  // namespace

const char16_t* ChordFontText(PDFDocument* document, int32_t font, int32_t code) {
  if (code < 0xE000 || code > 0xF8FF) return nullptr;
  const ChordFont* chordFont = FindChordFont(document, font);
  if (!chordFont) return nullptr;
  for (size_t i = 0; i < chordFont->count; ++i)
    if (chordFont->characters[i].code == code) return chordFont->characters[i].text;
  return nullptr;
}

bool ReadsAsChordName(PDFDocument* document, int32_t font, int32_t code) {
  // The font's dynamics (U+E520 on) are marks of their own, not suffixes.
  return (code < 0xE520 || code > 0xE53F) && FindChordFont(document, font) != nullptr;
}
