#include "recognition/recognition_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolbox/core/settings.h"

PrmCalcul prmBatchProcess = {};
PrmCalcul prmDefaultDoc = {};
uint8_t OnlyFirstPage = 0;
uint8_t ErrorBarSymbol = 0;

namespace {

constexpr char kMatchLevelKey[] = "niveauSuiviPortee";
constexpr char kHighDefinitionKey[] = "HauteDefinition";

// The switches in the order the block lists them (indexes into the switch
// table); the level and the high-definition setting follow.
constexpr int kBlockOrder[kRecognitionSwitchCount] = {0,  10, 11, 1,  2,  3,  4,  5,
                                                      7,  8,  12, 13, 14, 15, 6,  16,
                                                      17, 18, 19, 20, 21, 22, 9};

// The next token as a decimal 16-bit number; false when it is none (the
// whole token must be the number) or there is no token.
bool ReadShortValue(int16_t* value) {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token) || !token[0]) return false;
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(token, &end, 10);
  if (errno != 0 || *end != 0 || number < INT16_MIN || number > INT16_MAX) return false;
  *value = static_cast<int16_t>(number);
  return true;
}

void ReadByteField(uint8_t* field) {
  int16_t value;
  if (ReadShortValue(&value) && value >= 0 && value <= 255) *field = static_cast<uint8_t>(value);
}

}  // namespace

bool WriteRecognitionOptions(const char* blockKey, const PrmCalcul* options) {
  bool ok = WriteCfgKey(blockKey);
  for (int index : kBlockOrder) {
    const RecognitionSwitch& entry = kRecognitionSwitches[index];
    ok = WriteCfgKeyShort(entry.key, options->*entry.field) && ok;
  }
  ok = WriteCfgKeyShort(kMatchLevelKey, options->matchLevel) && ok;
  ok = WriteCfgKeyShort(kHighDefinitionKey, options->highDefinition) && ok;
  return WriteCfgKey(kRecognitionBlockEnd) && ok;
}

bool ReadRecognitionOption(const char* key, void* context) {
  PrmCalcul* options = static_cast<PrmCalcul*>(context);
  for (const RecognitionSwitch& entry : kRecognitionSwitches) {
    if (std::strcmp(key, entry.key) == 0) {
      ReadByteField(&(options->*entry.field));
      return true;
    }
  }
  if (std::strcmp(key, kMatchLevelKey) == 0) {
    int16_t level;
    if (ReadShortValue(&level)) options->matchLevel = level;
  } else if (std::strcmp(key, kHighDefinitionKey) == 0) {
    ReadByteField(&options->highDefinition);
  }
  return true;
}

bool ReadRecognitionOptions(PrmCalcul* options) {
  return ReadCfgBlock(kRecognitionBlockEnd, ReadRecognitionOption, options);
}
