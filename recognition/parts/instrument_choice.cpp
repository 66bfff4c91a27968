// Choosing every part's playback instrument: voices by name or sung range,
// other instruments by name pattern; channels, voice pans and the
// transposition of instruments whose key differs from the others.
#include "recognition/parts/instrument_choice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "recognition/parts/instrument_names.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_utilities.h"

namespace {

struct VoiceName {
  const char* word;  // folded to capitals without accents
  int32_t voice;
};
// Words are looked for anywhere in the name and in this order, so "Mezzo-soprano" gives soprano
// and "Contralto" gives alto.
constexpr VoiceName kVoiceNames[] = {
    {"SOP", kSopranoVoice}, {"CANT", kSopranoVoice}, {"ALT", kAltoVoice},
    {"TEN", kTenorVoice},   {"BAS", kBassVoice},
};
constexpr VoiceName kVoiceInitials[] = {
    {"A", kAltoVoice}, {"B", kBassVoice}, {"S", kSopranoVoice}, {"T", kTenorVoice}};

// The limits use the same pitch numbers as the first byte of each note pair read in VoiceOfRange.
struct VoiceRange {
  int32_t lowest, mean, highest, voice;
};
constexpr VoiceRange kVoiceRanges[] = {
    {58, 67, 76, kSopranoVoice}, {53, 63, 72, kAltoVoice}, {45, 56, 64, kTenorVoice}, {38, 50, 60, kBassVoice}};
constexpr double kFarFromEveryVoice = 30;

// Channel 10 is the percussion's.
constexpr int16_t kMelodicChannels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};

// The remainder of a negative number is negative in C++, so 12 is added before the second
// remainder: -7 gives 5.
int32_t Modulo12(int32_t value) { return ((value % 12) + 12) % 12; }

// A failed conversion gives an empty string, which then matches no voice.
std::string FoldedMacRoman(const char* utf8) {
  int32_t count = 0;
  char* macRoman = Utf8ToMacRoman(utf8, int32_t(std::strlen(utf8)), &count);
  std::string text = macRoman ? std::string(macRoman, size_t(count > 0 ? count : 0)) : std::string();
  if (macRoman) DisposeTempPtr(macRoman);
  for (char& c : text) c = char(UpcaseNoAccent(uint8_t(c)));
  return text;
}

int32_t VoiceOfName(const char* name) {
  if (!name || !*name) return 0;
  const std::string folded = FoldedMacRoman(name);
  for (const VoiceName& v : kVoiceNames)
    if (folded.find(v.word) != std::string::npos) return v.voice;
  // Initials are tried only after every word has failed, so "S. 1" gives soprano and "Baritone",
  // which contains none of the words, gives bass.
  for (const VoiceName& v : kVoiceInitials)
    if (!folded.empty() && folded[0] == v.word[0]) return v.voice;
  return 0;
}

// Notes come as byte pairs of pitch and duration class; those with pitch 0 or a class above 5 are
// left out. A null pointer, or no usable note, gives kUnknownVoice.
int32_t VoiceOfRange(long count, const uint8_t* notes) {
  int32_t lowest = 255, highest = 0;
  long sum = 0, used = 0;
  for (long i = 0; notes && i < count; ++i) {
    const uint8_t pitch = notes[2 * i], durationClass = notes[2 * i + 1];
    if (pitch == 0 || durationClass > 5) continue;
    lowest = std::min<int32_t>(lowest, pitch);
    highest = std::max<int32_t>(highest, pitch);
    sum += pitch;
    ++used;
  }
  if (used == 0) return kUnknownVoice;
  const double mean = double(sum) / double(used);
  int32_t voice = kUnknownVoice;
  double best = kFarFromEveryVoice;
  for (const VoiceRange& range : kVoiceRanges) {
    // Each step outside a voice's range costs 10. Notes from 55 to 72 with mean 66 lie 1 from the
    // soprano's mean, but three steps too low make that 31; the alto, at 3 with no penalty, wins.
    double distance = std::fabs(mean - range.mean);
    if (lowest < range.lowest) distance += 10.0 * (range.lowest - lowest);
    if (highest > range.highest) distance += 10.0 * (highest - range.highest);
    if (distance < best) {
      best = distance;
      voice = range.voice;
    }
  }
  return voice;
}

}  // namespace

// A voice is matched by name first and by its notes only if that fails; the instrument name
// patterns are not tried for it.
int32_t GuessInstrument(const char* name, bool isVoice, long count, const uint8_t* notes, bool isTablature) {
  if (isVoice) {
    const int32_t voice = VoiceOfName(name);
    return voice ? voice : VoiceOfRange(count, notes);
  }
  const int32_t named = name && *name ? MatchInstrumentName(name) : -1;
  if (named >= 0) return named;
  return isTablature ? kFrettedInstrument : 0;
}

int16_t PartChannel(long position) {
  constexpr long kCount = long(sizeof kMelodicChannels / sizeof kMelodicChannels[0]);
  // Positions wrap in both directions: 0 gives channel 1, 9 gives 11, 15 gives 1 again and -1
  // gives 16.
  return kMelodicChannels[((position % kCount) + kCount) % kCount];
}

std::vector<int16_t> VoicePans(int32_t voiceCount) {
  std::vector<int16_t> pans;
  if (voiceCount <= 0) return pans;
  if (voiceCount == 1) return {0};
  if (voiceCount == 2) return {90, -90};
  if (voiceCount % 2 == 1) {
    // Five voices give a step of 45 and the pans 0, 45, -45, 90, -90.
    const int32_t step = 90 / (voiceCount / 2);
    pans.push_back(0);
    for (int32_t k = 1; int32_t(pans.size()) < voiceCount; ++k) {
      pans.push_back(int16_t(k * step));
      pans.push_back(int16_t(-k * step));
    }
    return pans;
  }
  // An even count has no centre voice: four voices give a step of 60 and the pans 30, -30, 90,
  // -90.
  const int32_t step = 180 / (voiceCount - 1);
  for (int32_t k = 0; int32_t(pans.size()) < voiceCount; ++k) {
    const int32_t position = step / 2 + k * step;
    pans.push_back(int16_t(position));
    pans.push_back(int16_t(-position));
  }
  return pans;
}

int32_t KeyTranspositionValue(int32_t sharps, int32_t flats) {
  // Two sharps give -14, which becomes 10; one flat gives 7. Sharps decide if both counts are set,
  // and counts above 7 are treated as 7.
  if (sharps > 0) return Modulo12(-7 * std::min(sharps, 7));
  if (flats > 0) return Modulo12(7 * std::min(flats, 7));
  return 0;
}

std::vector<int16_t> PartTranspositions(const std::vector<int32_t>& keyValues) {
  std::vector<int16_t> transpositions(keyValues.size(), 0);
  bool allSame = true;
  int32_t first = kUnknownKeyValue;
  for (int32_t t : keyValues) {
    if (t == kUnknownKeyValue) continue;
    if (first == kUnknownKeyValue) first = t;
    allSame = allSame && Modulo12(t) == Modulo12(first);
  }
  // Parts that agree need no transposition, nor does a list of unknown keys; the zeros are
  // returned.
  if (allSame) return transpositions;
  int32_t bestShift = 0;
  long bestScore = LONG_MIN;
  for (int32_t j = 0; j < 12; ++j) {
    long score = 0;
    for (int32_t t : keyValues) {
      if (t == kUnknownKeyValue) continue;
      // Each of the twelve shifts is scored against the known keys. For values 0, 0 and 10, shift
      // 0 earns 17 + 17 + 15 = 49 and wins; the third part then gets 10 - 12 = -2 semitones.
      const int32_t interval = Modulo12(j - t);
      if (interval == 0) score += j == 0 ? 17 : 16;
      else if (interval == 2 || interval == 3 || interval == 7 || interval == 9) score += 15;
      else score -= 1;
    }
    // Only a higher score replaces the best, so a tie keeps the smaller shift.
    if (score > bestScore) {
      bestScore = score;
      bestShift = j;
    }
  }
  for (size_t i = 0; i < keyValues.size(); ++i) {
    if (keyValues[i] == kUnknownKeyValue) continue;
    const int32_t semitones = Modulo12(keyValues[i] - bestShift);
    // Results lie between -5 and 6: a difference of 7 becomes -5, while 6 stays upward.
    transpositions[i] = int16_t(semitones > 6 ? semitones - 12 : semitones);
  }
  return transpositions;
}
