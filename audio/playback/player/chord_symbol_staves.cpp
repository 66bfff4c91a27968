/*
 * Parses a staff's chord texts into ChordSymbolRecords kept in its header, and plays them through
 * hidden staves added to the score. ParseChordSymbols first lets NameChordsOfStaff refresh the
 * texts, then takes one text per slot, reads its bracketed options and turns the name into keys.
 * GetChordSymbol and FindChordSymbolAt parse on demand when no records exist.
 * BuildChordSymbolStaves parses anew and inserts the notes of the records into a new staff linked
 * to the source.
 */
#include "audio/playback/player/chord_symbol_staves.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/playback/player/chord_naming.h"
#include "engine/model/chord_buttons.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/engine_messages.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/staff_texts.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/log.h"
#include "toolbox/core/text_charsets.h"

namespace {

constexpr int kStartOctave = 4;
constexpr int kMaxOctave = 10;
constexpr int16_t kTrebleClef = 1;
constexpr int kChordNameMessage = 51;
constexpr int kUnknownChordsMessage = 500 + 195;
constexpr size_t kUnknownListLimit = 120;
constexpr int kFrettedFamily = 3000;

PorteeHeader* Header(Portee staff) {
  return staff && (*staff)->header ? reinterpret_cast<PorteeHeader*>(*(*staff)->header) : nullptr;
}

ChordSymbolRecord* Records(Portee staff) {
  PorteeHeader* h = Header(staff);
  return h && h->chordSymbols ? reinterpret_cast<ChordSymbolRecord*>(*h->chordSymbols) : nullptr;
}

// The staff's family table may be its group's shared one.
bool IsFretted(Portee staff) {
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  return family && family->code == kFrettedFamily;
}

// A number after an option letter: blanks allowed, "-" or "=" negative;
// kept within 16 bits.
int ReadOptionNumber(const char** cursor) {
  const char* p = *cursor;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' || *p == '=') {
    negative = true;
    ++p;
  }
  while (*p == ' ') ++p;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Stops at 32767, so long numbers cannot overflow; with no digits the result is 0.
    v = std::min(v * 10 + (*p - '0'), 32767L);
    ++p;
  }
  *cursor = p;
  return static_cast<int>(negative ? -v : v);
}

void TrimChordText(std::string* text) {
  size_t first = 0;
  while (first < text->size() && static_cast<unsigned char>((*text)[first]) < '!') ++first;
  size_t last = text->size();
  while (last > first && static_cast<unsigned char>((*text)[last - 1]) < 33) --last;
  *text = text->substr(first, last - first);
  for (char& c : *text) {
    if (c == '=') c = '-';
    if (c == '\\') c = '/';
  }
}

// The bar's n-th chord text: chord texts are separated by blanks only, as
// a "-" belongs to the chord (G-7, [A-20]).
std::string ChordTextOfSlot(Portee staff, int bar, int n, int* textBar, std::string* text) {
  // The bar's text is fetched once and kept by the caller for the bar's other slots; a textBar of
  // -1 forces the first fetch.
  if (*textBar != bar) {
    *text = GetLyricText(staff, kTexteLyric2, bar, 0);
    *textBar = bar;
  }
  size_t at = 0;
  for (int k = 0;; ++k) {
    while (at < text->size() && static_cast<unsigned char>((*text)[at]) <= ' ') ++at;
    size_t end = at;
    while (end < text->size() && static_cast<unsigned char>((*text)[end]) > ' ') ++end;
    if (at == end) return "";
    if (k == n) return text->substr(at, end - at);
    at = end;
  }
}

// Drops absent tones and sorts the rest, as PlayChord counts on ascending keys with a -1 behind
// the last; keys must have room for that mark.
void SortKeys(ChordSymbolRecord* r, const int tones[kChordTones]) {
  int n = 0;
  for (int i = 0; i < kChordTones; ++i)
    if (tones[i] >= 0) r->keys[n++] = static_cast<int16_t>(tones[i]);
  std::sort(r->keys, r->keys + n);
  r->keys[n] = -1;
}

int KeyCount(const ChordSymbolRecord& r) {
  int n = 0;
  while (n < kChordSymbolKeys && r.keys[n] >= 0) ++n;
  return n;
}

bool AppendRecord(Portee staff, const ChordSymbolRecord& r) {
  PorteeHeader* h = GetPorteeHeader(staff);
  return h && PtrAndHand(&r, h->chordSymbols, sizeof r) == noErr;
}

// All notes enter at the record's time, and the arpeggio only sets startOffset. Keys 60, 64, 67
// with an arpeggio of 30 get offsets 0, 30 and 60; with -30 the order turns round and 67 comes
// first. The offset is capped at 32767 to fit 16 bits.
void PlayChord(Portee target, const ChordSymbolRecord& r, int32_t duration) {
  const int n = KeyCount(r);
  for (int k = 0; k < n; ++k) {
    const int key = r.arpeggio < 0 ? r.keys[n - 1 - k] : r.keys[k];
    PorteeObjet o;
    InitObjet(&o, key, duration);
    o.velocity = 64;
    o.playedLength = 100;
    o.paramIndex = -1;
    o.startOffset = static_cast<int16_t>(std::min(std::abs(static_cast<int>(r.arpeggio)) * k, 32767));
    InsertObjetAtTime(target, &o, r.time);
  }
}

}  // namespace

// Cuts bracketed groups out of the text and reads letter-number pairs from them: "G7[A-20I1]"
// leaves "G7", arpeggio -20 and inversion 1. Options not named keep the caller's values, unknown
// letters are skipped, and a "[" without a "]" stays as text.
void ReadChordTextOptions(char* text, int* arpeggio, int* inversion, int* octave) {
  std::string out;
  for (const char* p = text; *p;) {
    const char* close = *p == '[' ? std::strchr(p, ']') : nullptr;
    if (!close) {
      out += *p++;
      continue;
    }
    for (const char* q = p + 1; q < close;) {
      const char letter = *q++;
      int* target = nullptr;
      if (letter == 'A' || letter == 'a') target = arpeggio;
      if (letter == 'I' || letter == 'i' || letter == 'R' || letter == 'r') target = inversion;
      if (letter == 'O' || letter == 'o') target = octave;
      if (!target) continue;
      const char* number = q;
      const int v = ReadOptionNumber(&number);
      if (number <= close) {
        *target = v;
        q = number;
      }
    }
    p = close + 1;
  }
  // The result is never longer than the input, so it fits the caller's buffer.
  std::memcpy(text, out.c_str(), out.size() + 1);
}

void ParseChordSymbols(Portee staff) {
  if (!staff) return;
  Partition score = (*staff)->score;
  // Comes first, because naming can replace the texts read below and dispose of the old records.
  if (score) NameChordsOfStaff(score, staff);
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return;
  DisposeHandleAndClear(&h->chordSymbols);
  h->chordSymbols = NewHandle(0);
  if (!h->chordSymbols) return;
  const ChordLineSettings settings = GetChordLineSettings(staff);
  const bool fretted = IsFretted(staff);
  // Set once outside the loop, so an option written at one chord holds for the chords after it
  // until changed.
  int arpeggio = settings.arpeggio, inversion = 0, octave = kStartOctave;
  std::string unknown;
  MesureSlot slots[kMaxMesureSlots];
  MesureSlot slot{};
  int bar = 0, index = 0;
  int textBar = -1;
  std::string barText;
  for (bool more = score && FindMesureSlot(slots, staff, 0, &slot, &bar, &index); more;
       more = NextMesureSlot(slots, &slot, &bar, &index)) {
    std::string syllable = ChordTextOfSlot(staff, bar, index, &textBar, &barText);
    TrimChordText(&syllable);
    if (syllable.empty()) continue;
    std::vector<char> text(syllable.begin(), syllable.end());
    text.push_back(0);
    Utf8ToMacRomanInPlace(text.data());
    ReadChordTextOptions(text.data(), &arpeggio, &inversion, &octave);
    ChordSymbolRecord r{};
    r.time = slot.time;
    r.bar = static_cast<int16_t>(std::min(bar, 32767));
    // A text that gives no keys still gets a record, with its text kept and nothing to play.
    r.keys[0] = -1;
    ChordShape shape;
    if (fretted) {
      // The instrument's own button of that name gives the keys.
      int values[kMaxNoteList + 1];
      const int n = std::min(GetButtonNotes(staff, text.data(), values), kChordSymbolKeys - 1);
      for (int k = 0; k < n; ++k) r.keys[k] = static_cast<int16_t>(std::clamp(values[k], 0, 127));
      std::sort(r.keys, r.keys + n);
      r.keys[n] = -1;
      // Unknown names are gathered for one report after the loop; none is added once the list
      // reaches the limit.
      if (n == 0 && unknown.size() < kUnknownListLimit) {
        std::string entry = std::string(text.data()) + ",";
        if (unknown.find(entry) == std::string::npos) unknown += entry;
      }
    } else if (ParseChordName(text.data(), &shape)) {
      shape.octave = static_cast<uint8_t>(std::clamp(octave, 0, kMaxOctave));
      shape.bass = static_cast<uint8_t>(std::clamp(inversion, 0, 4));
      int tones[kChordTones];
      IntervalsToChord(&shape, tones, true);
      SortKeys(&r, tones);
      r.chord = shape;
    }
    // Written after r.chord = shape, which would otherwise overwrite it.
    std::snprintf(r.chord.text, sizeof r.chord.text, "%s", text.data());
    r.inversion = static_cast<int16_t>(inversion);
    r.arpeggio = static_cast<int16_t>(fretted ? 0 : arpeggio);
    if (!AppendRecord(staff, r)) break;
  }
  if (!unknown.empty()) ReportError(GetMessageCString(kUnknownChordsMessage), unknown.c_str());
}

int ChordSymbolCount(Portee staff) {
  PorteeHeader* h = Header(staff);
  return h && h->chordSymbols ? static_cast<int>(GetHandleSize(h->chordSymbols) / Size(sizeof(ChordSymbolRecord))) : 0;
}

// The pointer leads into the staff's handle and holds only until the records are parsed again or
// disposed of; copy the record to keep it.
const ChordSymbolRecord* GetChordSymbol(Portee staff, int index) {
  if (!Records(staff)) ParseChordSymbols(staff);
  if (index < 0 || index >= ChordSymbolCount(staff)) return nullptr;
  return Records(staff) + index;
}

// Gives the first symbol at or after time, not the one sounding then, and relies on the records
// being in slot order. With symbols at 0 and 480, time 100 gives the one at 480.
const ChordSymbolRecord* FindChordSymbolAt(Portee staff, int32_t time) {
  if (!Records(staff)) ParseChordSymbols(staff);
  const int n = ChordSymbolCount(staff);
  for (int i = 0; i < n; ++i)
    if (Records(staff)[i].time >= time) return Records(staff) + i;
  return nullptr;
}

void BuildChordSymbolStaves(Partition score) {
  if (!score) return;
  // Counted before the loop, so the staves added below are not visited.
  const int staves = (*score)->porteeCount;
  for (int s = 0; s < staves; ++s) {
    Portee staff = (*score)->portees[s];
    if ((*staff)->owner != 0 || !GetChordLineSettings(staff).playback) continue;
    ParseChordSymbols(staff);
    const int n = ChordSymbolCount(staff);
    if (n == 0) continue;
    // Saved so that whatever AddPortee does to pending is undone right after the call.
    const uint16_t pending = (*score)->pending;
    Portee target = AddPortee(score, kPorteeNormal, kTrebleClef);
    (*score)->pending = pending;
    if (!target) continue;
    char name[256];
    GetPorteeName(staff, name);
    char full[600];
    std::snprintf(full, sizeof full, "%s (%s)", name, GetMessageCString(kChordNameMessage));
    full[255] = 0;
    SetPorteeName(target, full);
    (*target)->shown = 0;
    (*target)->displayed = 0;
    (*target)->owner = kOwnerChordSymbols;
    (*target)->generatorIndex = -1;
    (*target)->linkIndex = static_cast<int16_t>(FollowPorteeLink(score, staff));
    (*target)->instrument = GetChordLineSettings(staff).instrument;
    // Each chord lasts until the next, and the last repeats the length before it: symbols at 0,
    // 480 and 1440 last 480, 960 and 960 ticks. A lone chord lasts a whole note.
    int32_t duration = TICKS_PER_WHOLE;
    for (int i = 0; i < n; ++i) {
      // Copied by value, so the record does not depend on the handle's block staying in place
      // while notes are inserted.
      const ChordSymbolRecord r = Records(staff)[i];
      if (i + 1 < n) duration = Records(staff)[i + 1].time - r.time;
      if (duration > 0) PlayChord(target, r, duration);
    }
  }
}
