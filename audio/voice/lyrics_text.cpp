#include "audio/voice/lyrics_text.h"

#include <algorithm>
#include <cstring>

#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/played_order.h"
#include "engine/model/staff_texts.h"
#include "engine/model/time_model.h"
#include "toolbox/appearance/styled_text.h"

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The bars in played order, or every bar once without a played sequence.
std::vector<int> WalkedBars(Partition score) {
  std::vector<int> bars;
  if (const PlayedMesure* entries = PlayedMesures(score)) {
    for (int i = 0, n = PlayedMesureCount(score); i < n; ++i) bars.push_back(entries[i].bar);
  } else {
    for (int b = 0; b < (*score)->barsInUse; ++b) bars.push_back(b);
  }
  return bars;
}

// The plain characters of a text record, "" without one.
const char* RecordText(Portee staff, int index) {
  return index >= 0 ? GetStyledTextPlainText(TexteString(staff, index)) : "";
}

// Length of the editing group at text (a "[...]" or "$(...)" run up to and
// with its closing bracket, or the rest of the text when it never closes);
// 0 when none starts there.
size_t EditingGroupLength(const char* text) {
  char close = 0;
  if (text[0] == '[')
    close = ']';
  else if (text[0] == '$' && text[1] == '(')
    close = ')';
  if (!close) return 0;
  const char* end = std::strchr(text, close);
  return end ? static_cast<size_t>(end - text) + 1 : std::strlen(text);
}

bool IsSyllableEnd(char c) { return c == ' ' || c == '-' || c == '_'; }

// Bytes of the character at text (one UTF-8 sequence).
size_t CharacterLength(const char* text) {
  const auto c = static_cast<unsigned char>(text[0]);
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  for (size_t i = 1; i < n; ++i)
    if (!text[i]) return i;
  return n;
}

}  // namespace

std::string FilterLyricText(const std::string& text, bool keepHyphens) {
  std::string out;
  out.reserve(text.size());
  const char* c = text.c_str();
  while (*c) {
    if (*c == '[' || (*c == '$' && c[1] == '(')) {
      c += EditingGroupLength(c);
      continue;
    }
    switch (*c) {
      case '-':
        if (keepHyphens) out += '-';
        break;
      case '=':
        out += keepHyphens ? '^' : '-';
        break;
      case '^':
      case '_':
        out += ' ';
        break;
      default:
        out += *c;
    }
    ++c;
  }
  return out;
}

std::unique_ptr<LyricTextRecord> BuildStaffLyricsText(int32_t lineKind, Portee staff, bool plainMode,
                                                      bool keepHyphens, LyricBarTable* bars, int verseFilter,
                                                      int firstPlayed, int lastPlayed) {
  if ((lineKind != 1 && lineKind != 2) || !staff || !IsLyricLineOn(staff, lineKind)) return nullptr;
  Partition score = (*staff)->score;
  if (!score) return nullptr;
  SortTextes(staff);
  DeleteEmptyTextes(staff);
  const LyricLineSettings& line = (*staff)->lyricSettings[lineKind - 1];
  auto record = std::make_unique<LyricTextRecord>();
  record->justification = (line.font.style & kStyleFromLine) ? 4 : 2;

  const std::vector<int> walked = WalkedBars(score);
  const int count = static_cast<int>(walked.size());
  const bool ranged = firstPlayed < lastPlayed;
  const int first = std::max(firstPlayed, 0);
  const int last = std::min(lastPlayed, count);
  const bool hasSequence = PlayedMesures(score) != nullptr;
  std::vector<int16_t> passes(static_cast<size_t>(std::max<int>((*score)->barsInUse, 0)), 0);
  bool duplicate = true;
  int32_t tick = 0;
  for (int i = 0; i < count; ++i) {
    const int b = walked[static_cast<size_t>(i)];
    if (b < 0 || b >= static_cast<int>(passes.size())) continue;
    const int v = passes[static_cast<size_t>(b)]++;
    const int32_t length = GetMesureLength(score, b);
    const int32_t barTick = tick;
    tick += length;
    if (verseFilter >= 1 && verseFilter != v + 1) continue;
    if (ranged && (i < first || i > last)) continue;

    int index = FindTexteAt(staff, lineKind, b, v);
    std::string text = RecordText(staff, index);
    FontSpec font = index >= 0 ? Textes(staff)[index].font : line.font;
    if (bars) {
      if (StartsWith(text.c_str(), "[!dup]")) duplicate = true;
      if (StartsWith(text.c_str(), "[!nodup]")) duplicate = false;
    }
    if (text.empty() && duplicate && hasSequence && !plainMode) {
      // A repeated bar without its own verse sings the earlier words.
      for (int k = v - 1; k >= 0 && text.empty(); --k) {
        const int earlier = FindTexteAt(staff, 1, b, k);
        text = RecordText(staff, earlier);
        if (!text.empty()) {
          index = earlier;
          font = Textes(staff)[earlier].font;
        }
      }
    }
    if (bars)
      bars->push_back({static_cast<int16_t>(index), static_cast<int16_t>(i), static_cast<int16_t>(b),
                       static_cast<int32_t>(record->text.size()), barTick, barTick + length - 1});
    const std::string piece = plainMode ? text + "/" : FilterLyricText(text, keepHyphens);
    if (piece.empty()) continue;
    if (record->runs.empty() || !SameFontSpec(record->runs.back().font, font))
      record->runs.push_back({static_cast<int32_t>(record->text.size()), font});
    record->text += piece;
  }
  return record;
}

int FindLyricBarByNumber(const LyricBarTable& bars, int playedBar) {
  auto after = std::upper_bound(bars.begin(), bars.end(), playedBar,
                                [](int n, const LyricBarRecord& r) { return n < r.playedBar; });
  return static_cast<int>(after - bars.begin()) - 1;
}

int FindLyricBarAtTick(int32_t tick, const LyricBarTable& bars) {
  auto after = std::upper_bound(bars.begin(), bars.end(), tick,
                                [](int32_t t, const LyricBarRecord& r) { return t < r.firstTick; });
  if (after == bars.begin()) return -1;
  const int i = static_cast<int>(after - bars.begin()) - 1;
  return tick <= bars[static_cast<size_t>(i)].lastTick ? i : -1;
}

int32_t GetLyricSyllableAt(Portee staff, int32_t tick, int32_t* length, const LyricBarTable& bars) {
  *length = 0;
  const int i = FindLyricBarAtTick(tick, bars);
  if (i < 0 || !staff) return -1;
  const LyricBarRecord& span = bars[static_cast<size_t>(i)];
  if (span.textIndex < 0 || span.textIndex >= TexteCount(staff)) return -1;
  const LyricLineSettings& line = (*staff)->lyricSettings[0];
  MesureSlot slots[kMaxMesureSlots];
  const int count = BuildMesureSlots(slots, staff, line.slotMode, line.slotParam, span.bar, false, true, true);
  if (count <= 0) return -1;
  const int32_t offset = tick - span.firstTick;
  // Walk the record's own text as the filter reads it: editing groups are
  // left out and hyphens add nothing to the built text.
  const char* raw = RecordText(staff, span.textIndex);
  int32_t position = span.offset;
  int slot = 0;
  while (*raw && slot + 1 < count && offset >= slots[slot + 1].time) {
    if (size_t group = EditingGroupLength(raw)) {
      raw += group;
      continue;
    }
    const size_t n = CharacterLength(raw);
    if (*raw != '-') position += static_cast<int32_t>(n);
    const bool ends = IsSyllableEnd(*raw);
    raw += n;
    if (ends) ++slot;
  }
  if (offset < slots[slot].time || !*raw) return -1;
  const bool lastSlot = slot + 1 >= count;
  int32_t measured = 0;
  while (*raw) {
    if (size_t group = EditingGroupLength(raw)) {
      raw += group;
      continue;
    }
    if (*raw == '-' && !lastSlot) break;
    const size_t n = CharacterLength(raw);
    if (*raw != '-') measured += static_cast<int32_t>(n);
    if (!lastSlot && (*raw == ' ' || *raw == '_')) break;
    raw += n;
  }
  *length = measured;
  return measured > 0 ? position : -1;
}
