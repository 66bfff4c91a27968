// The text-format attributes that every printed MusicXML text shares:
// justification and alignment, font family, size and face, colour and
// rotation.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/import/musicxml/musicxml_texts.h"
#include "toolbox/graphics/fonts.h"

namespace {

// Turns an element's text attributes into an XMLTextFormat, a colour and a rotation.
// ReadTextFormat does the whole reading and calls the helpers, FontFamilyNumber for the font list
// and ParseXMLColor for the colour. Missing or unreadable values end in a default, except the
// colour, which then stays as the caller set it.
int16_t Justification(const char* value, int16_t otherwise) {
  if (!value) return otherwise;
  if (std::strcmp(value, "left") == 0) return 0;
  if (std::strcmp(value, "center") == 0) return 1;
  if (std::strcmp(value, "right") == 0) return -1;
  return otherwise;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace

bool ParseXMLColor(const char* value, RGBColor* colour) {
  if (!value || value[0] != '#') return false;
  const char* digits = value + 1;
  const size_t n = std::strlen(digits);
  if (n != 6 && n != 8) return false;
  if (n == 8) digits += 2;  // the alpha pair
  uint16_t c[3];
  // Times 257 spreads 0 to 255 over the full 0 to 65535: #FF8040 gives 65535, 32896 and 16448. A
  // character that is not a hex digit counts as 0.
  for (int i = 0; i < 3; ++i)
    c[i] = static_cast<uint16_t>((HexDigit(digits[2 * i]) * 16 + HexDigit(digits[2 * i + 1])) * 257);
  colour->red = c[0];
  colour->green = c[1];
  colour->blue = c[2];
  return true;
}

// The first generic or installed name in the list wins: "Nosuch, sans-serif" gives kSansSerifFont
// if Nosuch is not installed. An empty entry ends the search with kSerifFont.
int16_t FontFamilyNumber(const char* families) {
  if (!families) return kSerifFont;
  const std::string list = families;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    const std::string name = Trimmed(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (name.empty()) return kSerifFont;
    if (strcasecmp(name.c_str(), "serif") == 0) return kSerifFont;
    if (strcasecmp(name.c_str(), "sans-serif") == 0) return kSansSerifFont;
    int16_t id = 0;
    if (name.size() < 256 && FindInstalledFontExact(name.c_str(), &id) && id != 0) return id;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return kSerifFont;
}

void ReadTextFormat(const MusicXMLNode* element, XMLTextFormat* format, RGBColor* colour, float* rotation) {
  format->justify = Justification(GetXMLAttr(element, "justify"), 0);
  // Without a usable halign the text aligns the way it is justified.
  format->halign = Justification(GetXMLAttr(element, "halign"), format->justify);
  const char* valign = GetXMLAttr(element, "valign");
  format->valign = 0;
  if (valign) {
    // A present but unknown valign keeps 2, while a missing one gives 0.
    format->valign = 2;
    if (std::strcmp(valign, "top") == 0) format->valign = 0;
    if (std::strcmp(valign, "middle") == 0) format->valign = 1;
    if (std::strcmp(valign, "baseline") == 0) format->valign = 3;
  }
  format->font = FontFamilyNumber(GetXMLAttr(element, "font-family"));
  const char* size = GetXMLAttr(element, "font-size");
  format->size = 8;
  if (size) {
    // Sizes without a leading digit, such as "medium", keep 9; "12.5" reads as 12.
    format->size = 9;
    if (size[0] >= '0' && size[0] <= '9') {
      long v = 0;
      // Stopping once v passes INT16_MAX keeps long digit runs from overflowing; "99999" ends as
      // 32767.
      for (const char* p = size; *p >= '0' && *p <= '9' && v <= INT16_MAX; ++p) v = v * 10 + (*p - '0');
      format->size = static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
    }
  }
  format->face = 0x80;
  const char* style = GetXMLAttr(element, "font-style");
  if (style && std::strcmp(style, "italic") == 0) format->face |= 2;
  const char* weight = GetXMLAttr(element, "font-weight");
  if (weight && std::strcmp(weight, "bold") == 0) format->face |= 1;
  if (colour) ParseXMLColor(GetXMLAttr(element, "color"), colour);
  if (rotation) {
    *rotation = 0;
    const char* r = GetXMLAttr(element, "rotation");
    if (r) {
      char* end = nullptr;
      double v = std::strtod(r, &end);
      // Text without a number, NaN and huge values leave 0. A negative angle gets one turn added:
      // -90 becomes 270.
      if (end != r && v == v && v > -1e6 && v < 1e6) *rotation = static_cast<float>(v < 0 ? v + 360 : v);
    }
  }
}
