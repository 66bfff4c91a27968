#include "engine/layout/volta_labels.h"

#include <cstdio>

#include "engine/model/jump_marks.h"
#include "toolbox/core/text_charsets.h"

namespace {

struct LanguageLabels {
  int16_t language;
  const char* first;  // after pass 1
  const char* other;
};

// English, and any language not listed, takes the ordinal suffixes below.
constexpr LanguageLabels kLabels[] = {
    {0, "ere fois", "eme fois"},
    {2, "\xA1 volte", "\xA1 volte"},
    {3, ".te", ".te"},
    {4, "o veces", "o veces"},
    {5, "", ""},
    {6, "\xBB vez", "\xBB vez"},
    {7, "e keer", "e keer"},
};

const char* EnglishLabel(int pass) {
  int n = pass % 100;
  if (n > 20) n %= 10;
  switch (n) {
    case 1: return "st time";
    case 2: return "nd time";
    case 3: return "rd time";
    default: return "th time";
  }
}

}  // namespace

void GetVoltaLabel(char label[kVoltaLabelSize], int pass) {
  const char* text = "";
  if (pass != 0) {
    text = EnglishLabel(pass);
    for (const LanguageLabels& l : kLabels)
      if (l.language == InterfaceLanguage) text = pass == 1 ? l.first : l.other;
  }
  std::snprintf(label, kVoltaLabelSize, "%s", text);
}

void BuildPassList(const char* separator, const RenvoiRecord* mark, std::string* out) {
  bool first = true;
  for (int k = 0; k < 16; ++k) {
    if (!mark->passFlags[k]) continue;
    if (!first) *out += separator;
    *out += std::to_string(k + 1);
    first = false;
  }
}
