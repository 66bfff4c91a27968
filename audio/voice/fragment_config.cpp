#include "audio/voice/fragment_config.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/voice/c_locale_numbers.h"
#include "audio/voice/sing_languages.h"
#include "audio/voice/voice_data_text.h"
#include "audio/voice/voice_fragments.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/settings.h"

namespace {

struct LocalisationWord {
  const char* word;
  int32_t type;
};
// In the order they are looked for.
constexpr LocalisationWord kLocalisationWords[] = {
    {"PLOSIVE", 3}, {"PROLONGE", 2}, {"DIPHTONGUE", 4}, {"LONGROLL", 5},   {"SHORTROLL", 6},
    {"DEBUT", 1},   {"SILENCE", 0},  {"GLOTQUIET", 7},  {"ASPIRATION", 8},
};

bool ReadDescriptionKey(const char* key, void* context) {
  FragmentDescription* d = static_cast<FragmentDescription*>(context);
  char token[kCfgTokenMax + 1];
  if (std::strcmp(key, "Nom") == 0) {
    ReadCfgToken(d->name, sizeof d->name);
  } else if (std::strcmp(key, "Alias") == 0) {
    ReadCfgToken(d->alias, sizeof d->alias);
  } else if (std::strcmp(key, "TypeLocalisation") == 0) {
    ReadCfgToken(token, sizeof token);
    d->localisation = FragmentLocalisationType(token, d->localisation);
  } else if (std::strcmp(key, "DisplayName") == 0) {
    ReadCfgString(d->displayName, sizeof d->displayName);
  } else if (std::strcmp(key, "TypeFragment") == 0) {
    d->fragmentType = ReadCfgShort();
  } else if (std::strcmp(key, "Taille") == 0) {
    d->size = ReadCfgShort();
  } else if (std::strcmp(key, "BeginTrans") == 0) {
    d->beginTransition = ReadCfgShort();
  } else if (std::strcmp(key, "EndTrans") == 0) {
    d->endTransition = ReadCfgShort();
  } else if (std::strcmp(key, "Noise") == 0) {
    d->noise = ReadCfgShort();
  } else if (std::strcmp(key, "PowerStart") == 0) {
    d->powerStart = ReadCfgShort();
  } else if (std::strcmp(key, "PowerMax") == 0) {
    d->powerMax = ReadCfgShort();
  } else if (std::strcmp(key, "CloseLips") == 0) {
    d->closeLips = ReadCfgFloat();
  } else if (std::strcmp(key, "LibExemple") == 0) {
    ReadCfgString(d->example, sizeof d->example);
  } else if (std::strcmp(key, "DebutMot") == 0) {
    for (;;) {
      FragmentWord w{};
      if (!ReadCfgToken(w.word, sizeof w.word) || w.word[0] == 0 || strcasecmp(w.word, "FinMot") == 0) break;
      w.value = ReadCfgShort();
      d->words.push_back(w);
    }
  }
  return true;
}

bool ReadConfigToken(const char* token, void* context) {
  if (std::strcmp(token, "DebutFragment") != 0) return true;
  SingLanguage* language = static_cast<SingLanguage*>(context);
  FragmentDescription d{};
  ReadCfgBlock("FinFragment", ReadDescriptionKey, &d);
  if (d.alias[0]) {
    language->fragmentAliases.push_back(d);
  } else {
    FragmentWord q{};
    std::strcpy(q.word, "Q");
    q.value = 500;
    d.words.push_back(q);
    language->fragmentDescriptions.push_back(d);
  }
  return true;
}

struct ListReading {
  Handle fragments;
  bool whole;
};

bool ReadListToken(const char* token, void* context) {
  if (std::strcmp(token, "DebutFragment") != 0) return true;
  ListReading* r = static_cast<ListReading*>(context);
  VoiceFragment f;
  ReadFragmentBlock(&f);
  // The handle holds the record with a spectrum of its own.
  if (AppendFragmentCopy(&f, r->fragments) != 1) r->whole = false;
  FreeFragmentSpectrum(&f);
  return true;
}

Handle ReadTextFile(const char* fileName) {
  FILE* file = OpenFileUtf8(fileName, "rb");
  if (!file) return nullptr;
  Handle text = ReadVoiceDataText(file);
  std::fclose(file);
  return text;
}

}  // namespace

int32_t FragmentLocalisationType(const char* value, int32_t unchanged) {
  for (const LocalisationWord& w : kLocalisationWords)
    if (std::strstr(value, w.word)) return w.type;
  return unchanged;
}

void ReadFragmentConfigText(Handle text, SingLanguage* language) {
  FreeFragmentDescriptions(language);
  WithCfgStream(CfgStream{text, nullptr, 0, 0, 0}, [&] {
    CLocaleNumbers numbers;
    ReadCfgBlock("FinFichier", ReadConfigToken, language);
  });
}

bool LoadFragmentConfig(const char* fileName, SingLanguage* language) {
  Handle text = ReadTextFile(fileName);
  if (!text) {
    ReportAlert("Config file '%s' not found for this language", fileName);
    return false;
  }
  ReadFragmentConfigText(text, language);
  DisposeHandle(text);
  return true;
}

Handle ReadFragmentListBlocks(Handle text) {
  ListReading reading{NewHandle(0), true};
  if (!reading.fragments) return nullptr;
  WithCfgStream(CfgStream{text, nullptr, 0, 0, 0}, [&] {
    CLocaleNumbers numbers;
    while (FindCfgKey("FragmentListStart", nullptr)) ReadCfgBlock("FragmentListEnd", ReadListToken, &reading);
  });
  if (!reading.whole) LogLine("Fragment list: memory short, fragments left out");
  return reading.fragments;
}

bool LoadFragmentList(const char* fileName, SingLanguage* language) {
  Handle text = ReadTextFile(fileName);
  if (!text) return true;
  FreeFragmentHandle(&language->fragmentList);
  language->fragmentList = ReadFragmentListBlocks(text);
  DisposeHandle(text);
  return true;
}

void FreeFragmentDescriptions(SingLanguage* language) {
  language->fragmentDescriptions.clear();
  language->fragmentAliases.clear();
}

void FreeLanguageFragments(SingLanguage* language) {
  FreeFragmentDescriptions(language);
  FreeFragmentHandle(&language->fragmentList);
}

bool CollectLanguageFragments(Handle target) {
  if (!target) return false;
  for (const SingLanguage& language : SingLanguageTable) {
    if (!language.fragmentList) continue;
    if (HandAndHand(language.fragmentList, target) != noErr) return false;
  }
  return true;
}
