// The information fields of an ABC tune ("X:", "T:", "K:" ...), the tune
// records and the parts that hold a tune's music as text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/import/abc/abc_reader.h"

ABCReaderState gABCReader;

namespace {

constexpr char kFieldLetters[] = "ABCDEFGHIKLMNOPQRSTVWwXZ";
constexpr size_t kFieldTextLimit = 1021;
constexpr size_t kTagValueMax = 254;

struct InfoField {
  char letter;
  ABCInfo info;
};
constexpr InfoField kInfoFields[] = {
    {'A', kInfoArea},   {'B', kInfoBook},        {'C', kInfoComposer}, {'D', kInfoDiscography},
    {'E', kInfoE},      {'G', kInfoGroup},       {'I', kInfoInformation}, {'N', kInfoNotes},
    {'O', kInfoOrigin}, {'R', kInfoRhythm},      {'S', kInfoSource},   {'Z', kInfoTranscription},
};

ABCTune* EnsureTune(MusicDocument* document, ABCTune* tune) { return tune ? tune : NewABCTune(document); }

}  // namespace

bool IsABCFieldLine(const char* line) {
  return line[0] && line[1] == ':' && line[0] != '|' && std::strchr(kFieldLetters, line[0]) != nullptr;
}

const char* ABCTitle(const ABCTune* tune) { return tune && !tune->title.empty() ? tune->title.c_str() : ""; }

ABCTune* NewABCTune(MusicDocument* document) {
  auto tune = std::make_unique<ABCTune>();
  tune->document = document;
  tune->currentPart = -1;
  tune->staffIndex = 0;
  tune->unit = kABCEighth;
  tune->tempo = 120;
  tune->slurCounter = 1;
  tune->tupletRatio = kABCNoTuplet;
  for (int32_t& t : tune->ties) t = -1;
  gABCReader.tunes.push_back(std::move(tune));
  return gABCReader.tunes.back().get();
}

void LibereDataPartie() {
  gABCReader.tunes.clear();
  gABCReader.currentKey = "C";
  gABCReader.currentMeter = "4/4";
  gABCReader.currentUnitLength.clear();
}

int FindABCPart(const ABCTune* tune, int letter) {
  for (size_t i = 0; i < tune->parts.size(); ++i)
    if (tune->parts[i].letter == letter) return static_cast<int>(i);
  return -1;
}

int DefineABCPart(ABCTune* tune, int letter) {
  if (FindABCPart(tune, letter) >= 0) {
    ReportError("Error : Part '%c' defined twice in music '%s'.", letter, ABCTitle(tune));
    return -1;
  }
  tune->parts.push_back(ABCPart{static_cast<int16_t>(letter), std::string()});
  tune->currentPart = static_cast<int16_t>(tune->parts.size() - 1);
  AppendABCTag(tune, "KEY", gABCReader.currentKey.c_str());
  AppendABCTag(tune, "DIV", gABCReader.currentMeter.c_str());
  // The unit length in force holds in every later part too.
  if (!gABCReader.currentUnitLength.empty()) AppendABCTag(tune, "NLG", gABCReader.currentUnitLength.c_str());
  return tune->currentPart;
}

void AppendABCPartText(ABCTune* tune, const char* text) {
  if (tune->currentPart < 0 && DefineABCPart(tune, '?') < 0) return;
  tune->parts[tune->currentPart].text += text;
}

void AppendABCTag(ABCTune* tune, const char* name, const char* value) {
  std::string tag = "@";
  tag += name;
  for (const char* p = value; *p && static_cast<size_t>(p - value) < kTagValueMax; ++p) tag += *p == '@' ? '=' : *p;
  tag += '@';
  AppendABCPartText(tune, tag.c_str());
}

void AppendABCFieldText(std::string* text, const char* value) {
  const std::string converted = ConvertABCText(value);
  if (text->size() + converted.size() > kFieldTextLimit) return;
  if (!text->empty()) *text += '\r';
  *text += converted;
}

ABCTune* ReadABCField(MusicDocument* document, ABCTune* tune, const char* line) {
  const char letter = line[0];
  const char* value = line + 2;
  for (const InfoField& f : kInfoFields)
    if (f.letter == letter) {
      if (tune) AppendABCFieldText(&tune->info[f.info], value);
      return tune;
    }
  switch (letter) {
    case 'X': {
      if (!tune || tune->number != 0) tune = NewABCTune(document);
      tune->number = static_cast<int16_t>(std::strtol(value, nullptr, 10));
      return tune;
    }
    case 'T':
      tune = EnsureTune(document, tune);
      AppendABCFieldText(&tune->title, value);
      return tune;
    case 'F':
    case 'H':
      return tune;
    case 'K':
      gABCReader.currentKey = value;
      tune = EnsureTune(document, tune);
      if (tune->key.empty()) tune->key = value;
      AppendABCTag(tune, "KEY", value);
      return tune;
    case 'L':
      gABCReader.currentUnitLength = value;
      tune = EnsureTune(document, tune);
      tune->unitLength = value;
      AppendABCTag(tune, "NLG", value);
      return tune;
    case 'M':
      gABCReader.currentMeter = value;
      if (tune) {
        tune->meter = value;
        if (tune->firstMeter.empty()) tune->firstMeter = value;
        AppendABCTag(tune, "DIV", value);
      }
      return tune;
    case 'P': {
      if (!tune) return tune;
      const char* p = value;
      while (*p == ' ') ++p;
      if (std::strlen(p) > 1) {
        AppendABCFieldText(&tune->playOrder, value);
      } else if (*p) {
        DefineABCPart(tune, static_cast<uint8_t>(*p));
      }
      return tune;
    }
    case 'Q':
      if (tune) {
        tune->tempoText = value;
        AppendABCTag(tune, "TMP", value);
      }
      return tune;
    case 'V':
      if (tune) AppendABCTag(tune, "NPO", value);
      return tune;
    case 'W':
    case 'w':
      if (tune) AppendABCTag(tune, "LYR", value[0] == ' ' ? value + 1 : value);
      return tune;
    default:
      ReportError("I don't understand '%c:%s'. File will be truncated.", letter, value);
      return tune;
  }
}
