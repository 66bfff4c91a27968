// The played-bar sequence: pass numbers and ticks, verse counts, the
// explicit order given as text or as shown bar numbers.
#include "engine/model/played_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/clef_key_changes.h"
#include "engine/model/jump_marks.h"
#include "engine/model/score_model.h"

namespace {

// The longest sequence an unrolling can reach; explicit lists stop there too.
constexpr int kMaxPlayedEntries = 10015;
constexpr int kMaxTokenBytes = 255;

Handle NewSequence(int count) {
  return NewHandleClear(static_cast<Size>(count) * static_cast<Size>(sizeof(PlayedMesure)));
}

int EntriesIn(Handle sequence) {
  return sequence ? GetHandleSize(sequence) / static_cast<int>(sizeof(PlayedMesure)) : 0;
}

// Takes ownership of the handle and frees the one it replaces; passing the handle already
// installed frees nothing. playedCount is 16 bits wide, hence the cap.
void InstallSequence(Partition score, Handle sequence) {
  if ((*score)->playedSequence != sequence) DisposeHandleAndClear(&(*score)->playedSequence);
  (*score)->playedSequence = sequence;
  ClearTempoMaps(score);
  (*score)->playedCount = static_cast<int16_t>(std::min(EntriesIn(sequence), static_cast<int>(INT16_MAX)));
}

}  // namespace

// The pointer leads into the handle's block, so it must be fetched again after the handle is
// resized or replaced.
PlayedMesure* PlayedMesures(Partition score) {
  Handle sequence = score ? (*score)->playedSequence : nullptr;
  return sequence ? reinterpret_cast<PlayedMesure*>(*sequence) : nullptr;
}

int PlayedMesureCount(Partition score) {
  if (!score || !(*score)->playedSequence) return 0;
  // Clamping to what the block holds keeps loops bounded by this result inside it.
  return std::clamp(static_cast<int>((*score)->playedCount), 0, EntriesIn((*score)->playedSequence));
}

// Expects only the bar fields to be set and derives the rest from them. With bars 0, 1, 0 of 100
// ticks each, pass becomes 1, 1, 2 and playedStart 0, 100, 200. An entry outside the score gets
// pass 1.
void FinishPlayedSequence(Partition score, Handle sequence) {
  if (!score || !sequence) return;
  // Times must be current before the loop reads lengths and starts.
  UpdatePartition(score, kUpdateTimes);
  ClearTempoMaps(score);
  int bars = (*score)->barsInUse;
  std::vector<int32_t> seen(std::max(bars, 0), 0);
  auto* entries = reinterpret_cast<PlayedMesure*>(*sequence);
  // Summed in 64 bits and capped on storing, as a long unrolled order can pass the 32-bit range.
  int64_t sum = 0;
  for (int i = 0, n = EntriesIn(sequence); i < n; ++i) {
    PlayedMesure& e = entries[i];
    e.pass = (e.bar >= 0 && e.bar < bars) ? ++seen[e.bar] : 1;
    e.playedStart = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
    sum += GetMesureLength(score, e.bar);
    e.scoreStart = GetMesureStartTime(score, e.bar);
  }
}

bool RebuildPlayedSequence(Partition score) {
  if (!score) return true;
  // Sorting comes first because the unrolling takes the first matching mark in table order.
  if ((*score)->jumpMarks) SortRenvois(score, -1);
  UnrollRepeats(score);
  CheckPlayedSequence(score);
  return true;
}

// Sets verseCount, on staves with lyrics or an audio track, to one more than the highest verse
// index found in the bars.
void CheckPlayedSequence(Partition score) {
  if (!score) return;
  int bars = (*score)->barsInUse;
  const PlayedMesure* entries = PlayedMesures(score);
  int n = PlayedMesureCount(score);
  std::vector<int> occurrences;
  if (entries) {
    occurrences.assign(std::max(bars, 0), 0);
    for (int i = 0; i < n; ++i)
      if (entries[i].bar >= 0 && entries[i].bar < bars) ++occurrences[entries[i].bar];
  }
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    if (!(*staff)->lyricLines && (*staff)->kind != kPorteeAudioTrack) continue;
    // Without a sequence a staff has at least one verse; with one, a staff where no pass yields a
    // verse ends at 0.
    int largest = entries ? -1 : 0;
    for (int b = 0; b < bars; ++b) {
      int v;
      if (entries) {
        // Starts from the bar's last pass and steps back while no verse is found: a bar played
        // three times tries 2, 1, then 0. An unplayed bar gives -1.
        int pass = occurrences[b] - 1;
        v = pass < 0 ? -1 : GetVerseForPass(staff, b, pass);
        while (v < 0 && pass > 0) v = GetVerseForPass(staff, b, --pass);
      } else {
        v = HasVerseTable(staff, b) ? GetVerseForPass(staff, b, 0) : 0;
      }
      largest = std::max(largest, v);
    }
    (*staff)->verseCount = static_cast<int16_t>(1 + largest);
  }
}

// The last tick, inclusive, hence the minus one; a sequence without entries gives -1. The score
// must not be null.
int32_t GetPlayedEndTime(Partition score) {
  if (!(*score)->playedSequence) return GetMesureStartTime(score, (*score)->barsInUse) - 1;
  const PlayedMesure* entries = PlayedMesures(score);
  int64_t sum = 0;
  for (int i = 0, n = PlayedMesureCount(score); i < n; ++i)
    if (entries[i].bar >= 0) sum += GetMesureLength(score, entries[i].bar);
  return static_cast<int32_t>(std::min<int64_t>(sum - 1, INT32_MAX));
}

namespace {

bool IsSeparator(unsigned char c) { return c == ',' || c <= 32 || c >= 128; }

// "%hd" as the text form reads it: optional sign, digits; false when absent
// or outside 16 bits.
bool ReadShort(const std::string& token, size_t* at, int* value) {
  size_t i = *at;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  size_t digits = i;
  long v = 0;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') {
    v = v * 10 + (token[i++] - '0');
    // Stopping here keeps v from overflowing on long runs of digits, yet lets 32768 through for
    // -32768.
    if (v > 32768) return false;
  }
  if (i == digits) return false;
  v = negative ? -v : v;
  if (v > INT16_MAX || v < INT16_MIN) return false;
  *value = static_cast<int>(v);
  *at = i;
  return true;
}

}  // namespace

// The whole text is parsed before anything is installed, which keeps the old sequence on bad
// input. Text of separators alone is valid and gives an empty list. playedOrderGiven is left as it
// is; UnrollRepeats keeps a list only while that flag is set.
bool SetPlayedMesuresFromText(const char* text, Partition score, int32_t length) {
  if (!score || !text || length < 0) return false;
  int bars = (*score)->barsInUse;
  std::vector<int32_t> list;
  bool valid = true;
  for (int32_t i = 0; i < length && valid;) {
    while (i < length && IsSeparator(static_cast<unsigned char>(text[i]))) ++i;
    int32_t j = i;
    while (j < length && !IsSeparator(static_cast<unsigned char>(text[j]))) ++j;
    if (j == i) break;
    std::string token(text + i, text + j);
    i = j;
    if (token.size() > kMaxTokenBytes) {
      valid = false;
      break;
    }
    // A hyphen without a second number runs to the last bar: "5-" keeps 9999, which is cut to the
    // bar count below. "3-5" becomes indices 2 to 4, "5" gets a negative end and then takes its
    // start, and "5-3" adds nothing.
    int start = 0, end = token.find('-') != std::string::npos ? 9999 : -1;
    size_t at = 0;
    if (!ReadShort(token, &at, &start)) {
      valid = false;
      break;
    }
    if (at < token.size() && token[at] == '-') {
      ++at;
      int value;
      if (ReadShort(token, &at, &value)) end = value;
    }
    start -= 1;
    end -= 1;
    if (start < 0 || start >= bars) {
      valid = false;
      break;
    }
    if (end < 0) end = start;
    if (end >= bars) end = bars - 1;
    for (int m = start; m <= end && static_cast<int>(list.size()) < kMaxPlayedEntries; ++m) list.push_back(m);
  }
  if (!valid) return false;
  Handle sequence = NewSequence(static_cast<int>(list.size()));
  if (!sequence) {
    ReportMemError();
    return false;
  }
  auto* entries = reinterpret_cast<PlayedMesure*>(*sequence);
  for (size_t k = 0; k < list.size(); ++k) entries[k].bar = list[k];
  FinishPlayedSequence(score, sequence);
  InstallSequence(score, sequence);
  return true;
}

// Joins runs of consecutive bars: 0, 1, 2, 0, 1 gives "1-3,1-2", a form SetPlayedMesuresFromText
// reads back.
Handle PlayedSequenceToText(Partition score) {
  std::string text;
  if (!(*score)->playedSequence) {
    text = "1-" + std::to_string((*score)->barsInUse);
  } else {
    const PlayedMesure* entries = PlayedMesures(score);
    int n = PlayedMesureCount(score);
    for (int i = 0; i < n;) {
      int j = i;
      while (j + 1 < n && entries[j + 1].bar == entries[j].bar + 1) ++j;
      if (!text.empty()) text += ',';
      text += std::to_string(entries[i].bar + 1);
      if (j > i) text += "-" + std::to_string(entries[j].bar + 1);
      i = j + 1;
    }
  }
  Handle out = NewHandle(static_cast<Size>(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(*out, text.c_str(), text.size() + 1);
  return out;
}

// Changes explicit orders only. With first 2 and n 2, the bars 0, 2, 3, 5 become 0, 3. The new
// indices are used at once to look up lengths, so the bars must already be gone from the score.
void RemoveMesuresFromPlayedList(MusicDocument* document, int first, int n) {
  Partition score = document ? document->currentScore : nullptr;
  if (!score || !(*score)->playedOrderGiven) return;
  const PlayedMesure* entries = PlayedMesures(score);
  std::vector<int32_t> kept;
  for (int i = 0, count = PlayedMesureCount(score); i < count; ++i) {
    int32_t bar = entries[i].bar;
    if (bar < 0 || (bar >= first && bar < first + n)) continue;
    kept.push_back(bar >= first + n ? bar - n : bar);
  }
  Handle sequence = NewSequence(static_cast<int>(kept.size()));
  if (!sequence) {
    ReportMemError();
    return;
  }
  auto* out = reinterpret_cast<PlayedMesure*>(*sequence);
  for (size_t k = 0; k < kept.size(); ++k) out[k].bar = kept[k];
  InstallSequence(score, sequence);
  FinishPlayedSequence(score, sequence);
}

// Maps bar indices to displayNumber - 1 and drops bars numbered 0: with display numbers 1, 0, 2
// the bars 0, 1, 2 become 0, 1. The input handle is neither changed nor freed.
Handle PlayedListToShownNumbers(Partition score, Handle sequence) {
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int count = std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0]));
  std::vector<int32_t> shown;
  const auto* entries = sequence ? reinterpret_cast<const PlayedMesure*>(*sequence) : nullptr;
  for (int i = 0, n = EntriesIn(sequence); i < n; ++i) {
    int bar = entries[i].bar;
    if (bar < 0 || bar >= count || bars[bar].displayNumber == 0) continue;
    shown.push_back(bars[bar].displayNumber - 1);
  }
  Handle out = NewSequence(static_cast<int>(shown.size()));
  if (!out) return nullptr;
  auto* o = reinterpret_cast<PlayedMesure*>(*out);
  for (size_t k = 0; k < shown.size(); ++k) o[k].bar = shown[k];
  FinishPlayedSequence(score, out);
  return out;
}

// The reverse mapping, returned as a new handle and not installed. Numbers that match no bar are
// dropped, and of several bars with the same number the first is taken.
Handle SetPlayedSequenceFromList(Partition score, Handle list) {
  UpdatePartition(score, kUpdateMesures | kUpdateTimes);
  const MesureRecord* bars = MesureTable((*score)->barTables[0]);
  int count = std::min<int>((*score)->barTableCount, MesureTableCount((*score)->barTables[0]));
  std::vector<int32_t> result;
  const auto* entries = list ? reinterpret_cast<const PlayedMesure*>(*list) : nullptr;
  for (int i = 0, n = EntriesIn(list); i < n && static_cast<int>(result.size()) < kMaxPlayedEntries; ++i) {
    int b = 0;
    while (b < count && bars[b].displayNumber - 1 != entries[i].bar) ++b;
    if (b >= count) continue;
    result.push_back(b);
    // Bars numbered 0 go with the numbered bar before them: with display numbers 1, 0, 2 the list
    // 0, 1 becomes bars 0, 1, 2.
    for (++b; b < count && bars[b].displayNumber == 0; ++b) result.push_back(b);
  }
  Handle out = NewSequence(static_cast<int>(result.size()));
  if (!out) return nullptr;
  auto* o = reinterpret_cast<PlayedMesure*>(*out);
  for (size_t k = 0; k < result.size(); ++k) o[k].bar = result[k];
  FinishPlayedSequence(score, out);
  return out;
}

// UnrollRepeats leaves no sequence for a score without marks or a given order, so the plain order
// is built here. Once converted, the installed entries hold shown numbers less one in bar, not bar
// indices.
void EnsurePlayedSequence(Partition score) {
  UnrollRepeats(score);
  if (!(*score)->playedSequence) {
    int n = (*score)->barsInUse;
    Handle sequence = NewSequence(n);
    if (!sequence) return;
    auto* entries = reinterpret_cast<PlayedMesure*>(*sequence);
    for (int i = 0; i < n; ++i) entries[i].bar = i;
    InstallSequence(score, sequence);
  }
  Handle shown = PlayedListToShownNumbers(score, (*score)->playedSequence);
  if (shown) InstallSequence(score, shown);
}
