// The character set of a MIDI file's texts, which the file does not give:
// every numbered set is tried on a sample of the texts and judged by the
// language it reads as, ties going to the sets such files are written in.
#include <cstdio>
#include <cstring>

#include "engine/model/score_model.h"
#include "formats/import/midi/midi_import.h"
#include "formats/import/midi/midi_reader.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_encoding.h"

namespace {

constexpr int kCharsetCount = 54;
constexpr int16_t kWindows1250 = 11;
constexpr uint32_t kLyricTextTag = 0x6D696474;  // 'midt'

enum class LineEnds { kNone, kLone, kPairs };

// Weight of a set by the line ends of the sample: Macintosh sets write lone
// ends, Windows and MS-DOS ones pairs.
struct CharsetWeight {
  int first, last;
  int8_t usual;    // with the set's own line ends
  int8_t other;
  LineEnds own;
};
constexpr CharsetWeight kCharsetWeights[] = {
    {2, 6, 6, 5, LineEnds::kLone},   {7, 7, 12, 10, LineEnds::kLone}, {8, 9, 6, 5, LineEnds::kLone},
    {11, 12, 6, 5, LineEnds::kPairs}, {13, 13, 13, 11, LineEnds::kPairs}, {14, 19, 6, 5, LineEnds::kPairs},
    {20, 20, 13, 11, LineEnds::kPairs}, {21, 38, 2, 2, LineEnds::kNone},
};

int CharsetWeightOf(int set, bool lone, bool pairs) {
  for (const CharsetWeight& w : kCharsetWeights) {
    if (set < w.first || set > w.last) continue;
    const bool own = (w.own == LineEnds::kLone && lone) || (w.own == LineEnds::kPairs && pairs);
    return own ? w.usual : w.other;
  }
  return 0;
}

void ExamineLineEnds(const std::string& s, bool* lone, bool* pairs) {
  *lone = *pairs = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') *pairs = true;
      else *lone = true;
    } else if (s[i] == '\n') {
      if (i > 0 && s[i - 1] == '\r') *pairs = true;
      else *lone = true;
    }
  }
}

float LanguageScore(int set, const std::string& sample) {
  if (!gMidiImportServices.DetectLyricsLanguage || sample.empty()) return 0;
  int32_t length = 0;
  char* text = CharsetToUtf8(set, sample.data(), static_cast<int32_t>(sample.size()), &length);
  if (!text) return 0;
  float score = 0;
  gMidiImportServices.DetectLyricsLanguage(text, length, &score);
  DisposeTempPtr(text);
  return score;
}

// The text converted into its own field, cut between characters.
void ConvertInPlace(char* field, size_t size, int16_t charset) {
  char* converted = ConvertLyricText(field, charset);
  if (!converted) return;
  const size_t n = Utf8PrefixLength(converted, std::strlen(converted), size - 1);
  std::memcpy(field, converted, n);
  field[n] = 0;
  DisposeTempPtr(converted);
}

}  // namespace

int16_t DetectLyricCharset() {
  if (gMidiImportOptions.lyricCharacterSet >= 0 && gMidiImportOptions.lyricCharacterSet < kCharsetCount)
    return gMidiImportOptions.lyricCharacterSet;
  const std::string& sample = gMidiReader.textSample;
  bool lone, pairs;
  ExamineLineEnds(sample, &lone, &pairs);
  int16_t best = kWindows1250;
  float bestScore = 0;
  int bestWeight = -1;
  for (int set = 0; set < kCharsetCount; ++set) {
    const float score = LanguageScore(set, sample);
    const int weight = CharsetWeightOf(set, lone, pairs);
    if (bestScore != 0 && bestScore > score) continue;
    if (score == bestScore && bestWeight >= weight) continue;
    best = static_cast<int16_t>(set);
    bestScore = score;
    bestWeight = weight;
  }
  return best;
}

char* ConvertLyricText(const char* text, int16_t charset) {
  const size_t length = std::strlen(text);
  int32_t n = 0;
  char* converted = length ? CharsetToUtf8(charset, text, static_cast<int32_t>(length), &n) : nullptr;
  char* out = static_cast<char*>(NewTempPtr(static_cast<Size>(n + 1), kLyricTextTag));
  if (!out) {
    if (converted) DisposeTempPtr(converted);
    return nullptr;
  }
  if (converted) std::memcpy(out, converted, static_cast<size_t>(n));
  out[n] = 0;
  if (converted) DisposeTempPtr(converted);
  return out;
}

void ConvertMidiTrackNames(int16_t charset) {
  for (MidiImportTrack& track : gMidiReader.tracks) {
    ConvertInPlace(track.name, sizeof track.name, charset);
    ConvertInPlace(track.instrumentName, sizeof track.instrumentName, charset);
  }
}

void ConvertImportedTexts(Partition score, int16_t charset) {
  for (char* t : gMidiReader.scoreTexts) ConvertInPlace(t, kMidiScoreTextSize, charset);
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    for (int i = 0; i < TexteCount(staff); ++i) {
      char* converted = ConvertLyricText(TexteString(staff, i), charset);
      if (!converted) continue;
      SetTexteString(staff, i, converted);
      DisposeTempPtr(converted);
    }
  }
}
