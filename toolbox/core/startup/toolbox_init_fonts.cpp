// The symbol-font ids of section "Fontes" of the INI file: a person may
// change them there, and the font table assigns them.
#include <cstdio>
#include <cstring>

#include "toolbox/core/toolbox_init.h"

// The position in this table is the index into gSymbolFontIds, so the two must stay in step.
const SymbolFontDefault kSymbolFontDefaults[kSymbolFontCount] = {
    {"Wingdings", 0xE000},
    {"PT Dingbats 1", 0xE001},
    {"PT Dingbats 2", 0xE002},
    {"Marlett", 0xE003},
    {"Times New Roman", 0xE100},
    {"Symbol", 0xE101},
    {"Arial", 0xE200},
    {"Bermuda Script", 0xE201},
    {"PT Utah Condensed", 0xE202},
    {"Courier New", 0xE300},
    {"Arial Alternative", 0xE301},
    {"Arial Alternative Symbol", 0xE302},
    {"Germany", 0xE400},
    {"San Diego", 0xE500},
    {"US", 0xE501},
    {"Times", 0xE180},
    {"Bookman", 0xE181},
    {"Palatino", 0xE182},
    {"AvantGarde", 0xE280},
    {"Helvetica", 0xE281},
    {"Helvetica-Narrow", 0xE282},
    {"NewCenturySchlbk", 0xE283},
    {"ZapfChancery", 0xE480},
    {"ZapfDingbats", 0xE580},
    {"Brisola", 0xF5FF},
    {"SBrisola", 0xF5FE},
};

uint16_t gSymbolFontIds[kSymbolFontCount];

namespace {

// Four hexadecimal digits at the start of the text; false otherwise.
bool ParseFontId(const char* text, uint16_t* id) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // A closing zero is not a digit, so text that is too short fails here before anything past its
    // end is read.
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return false;
    // "E101" builds up as 0xE, 0xE1, 0xE10, 0xE101. Characters after the fourth are not looked at.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *id = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool InitSymbolFontOffset() {
  for (int i = 0; i < kSymbolFontCount; ++i) {
    const SymbolFontDefault& font = kSymbolFontDefaults[i];
    char value[64];
    GetIniString("Fontes", font.name, "", value, sizeof value);
    // A missing key reads as the empty default and lands here too. The default id is written back,
    // so that the entry is there for a person to edit.
    if (std::strlen(value) < 4) {
      char text[8];
      std::snprintf(text, sizeof text, "%04X", font.id);
      PutIniString("Fontes", font.name, text);
      gSymbolFontIds[i] = font.id;
    } else if (!ParseFontId(value, &gSymbolFontIds[i])) {
      // Text of four or more characters that is not hexadecimal, such as "E10G", gives the default
      // id, but the INI file keeps what the person typed.
      gSymbolFontIds[i] = font.id;
    }
  }
  return true;
}
