/*
 * Turns sets of MIDI keys into chord names and writes a staff's names as lyric texts, one string
 * per bar. NameChordsOfStaff walks the lyric slots, gathers the notes sounding in each and hands
 * them to a search by key degrees, a search by root, or the button lookup of a fretted staff. Both
 * searches settle on a ChordCandidate, which CandidateName and CandidateKeys turn into text and
 * keys. The settings in the staff header pick the search, and chordNamingDone there keeps a named
 * staff from being named again until it is cleared.
 */
#include "audio/playback/player/chord_naming.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/model/chord_buttons.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/staff_header.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staff_texts.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/text_charsets.h"

namespace {

constexpr int32_t kFrettedFamily = 3000;

constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinorScale[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr int kBaseWithoutNotes = 48;
constexpr int kMaxCandidates = 3 * 7;
// A list of equal candidates stops growing past this many characters.
constexpr size_t kNameListLimit = 25;

// Where the settings live in the staff header.
constexpr int kNamingByte = 6;
constexpr int kOnePerBarByte = 7;
constexpr int kPlaybackByte = 8;
constexpr int kChromaticByte = 9;
constexpr int kSizeByte = 10;
constexpr int kInstrumentWord = 7;
constexpr int kArpeggioWord = 8;

int Mod12(int v) { return ((v % 12) + 12) % 12; }

int ClampSize(int size) { return std::clamp(size, 3, 5); }

int NoteCount(const int* notes) {
  int n = 0;
  while (notes && notes[n] >= 0) ++n;
  return n;
}

// The notes' mean octave, as the base the chord's keys are built on.
int OctaveBase(const int* notes) {
  const int n = NoteCount(notes);
  if (n == 0) return kBaseWithoutNotes;
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += notes[i];
  // The mean is cut to a whole octave: 60, 64 and 67 sum to 191, 191 / 36 gives 5, and the base is
  // 60.
  return static_cast<int>(sum / (n * 12L) * 12);
}

// The candidate's classes made ascending on the base, ended by -1.
void CandidateKeys(const ChordCandidate& c, int base, int* keys) {
  // Each class goes up by octaves until it is no lower than the one before: classes 9, 0, 4 on
  // base 60 give 69, 72, 76. keys needs room for kChordKeyCount entries and the closing -1.
  int previous = -1;
  int k = 0;
  for (; k < kChordKeyCount && c.classes[k] >= 0; ++k) {
    int v = c.classes[k];
    while (previous >= 0 && v < previous) v += 12;
    previous = v;
    keys[k] = std::min(base + v, 127);
  }
  keys[k] = -1;
}

std::string CandidateName(const ChordCandidate& c) {
  int pitches[kChordTones];
  // The keys end early for chords of fewer tones: the rest stays absent.
  int keys[kChordKeyCount + 1] = {-1, -1, -1, -1, -1, -1};
  CandidateKeys(c, 60, keys);
  for (int i = 0; i < kChordTones; ++i) pitches[i] = i < kChordKeyCount ? keys[i] : -1;
  // Keys end at the first -1; the tones after it stay absent.
  for (int i = 0, ended = 0; i < kChordTones; ++i) {
    if (pitches[i] < 0) ended = 1;
    if (ended) pitches[i] = -1;
  }
  ChordShape shape;
  ChordToIntervals(-1, pitches, &shape);
  char name[kChordTextSize];
  FormatChordName(&shape, name);
  return name;
}

void CopyName(const std::string& text, char* name) {
  if (name) std::snprintf(name, kChordNameSize, "%s", text.c_str());
}

}  // namespace

// Starts at 1000, adds 1 per note on the root, takes off 100 per chord tone that no note plays and
// 10 per note outside the chord. Keys 60, 64, 67, 72 score 1002 against C-E-G, but 890 against
// A-C-E, where A is missing and G is foreign.
int ScoreChordCandidate(const int* notes, const ChordCandidate& candidate) {
  int matched[kChordKeyCount] = {};
  int foreign = 0;
  for (int i = 0; notes && notes[i] >= 0; ++i) {
    const int pc = Mod12(notes[i]);
    bool any = false;
    for (int k = 0; k < kChordKeyCount; ++k) {
      if (candidate.classes[k] >= 0 && Mod12(candidate.classes[k]) == pc) {
        ++matched[k];
        any = true;
      }
    }
    if (!any) ++foreign;
  }
  int unmatched = 0;
  for (int k = 0; k < kChordKeyCount; ++k)
    if (candidate.classes[k] >= 0 && matched[k] == 0) ++unmatched;
  return 1000 + matched[0] - 100 * unmatched - 10 * foreign;
}

// Stacks thirds on all seven degrees for each chord size from 3 up to size, at most 21 candidates,
// and keeps the best score. The comparison is strict and triads come first, so on a tie the
// smaller chord, then the lower degree, leads the name.
void ChordFromNotes(int tonic, bool major, int size, const int* notes, char* name, int* keys) {
  size = ClampSize(size);
  const int* intervals = major ? kMajorScale : kMinorScale;
  int scale[7];
  for (int d = 0; d < 7; ++d) scale[d] = Mod12(tonic + intervals[d]);
  ChordCandidate candidates[kMaxCandidates];
  int scores[kMaxCandidates];
  int count = 0;
  for (int s = 3; s <= size; ++s) {
    for (int d = 0; d < 7; ++d) {
      ChordCandidate& c = candidates[count];
      for (int j = 0; j < kChordKeyCount; ++j) c.classes[j] = j < s ? scale[(d + 2 * j) % 7] : -1;
      scores[count++] = ScoreChordCandidate(notes, c);
    }
  }
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (scores[i] > scores[best]) best = i;
  if (NoteCount(notes) == 0) {
    CopyName("??", name);
  } else {
    std::string text = CandidateName(candidates[best]);
    int added = 0;
    // Up to three equal candidates follow the best in brackets. The length is tested before each
    // is added, so the text can pass the limit by one name.
    for (int i = 0; i < count && added < 3 && text.size() <= kNameListLimit; ++i) {
      if (i == best || scores[i] != scores[best]) continue;
      text += (added == 0 ? "(" : ",") + CandidateName(candidates[i]);
      ++added;
    }
    if (added == 3) text += "...";
    if (added > 0) text += ")";
    CopyName(text, name);
  }
  if (keys) CandidateKeys(candidates[best], OctaveBase(notes), keys);
}

// Counts the notes by their distance from each of the twelve roots and adds up weights. For C, E,
// G root 0 gets 20001 + 10000 + 10000 + 70 = 40071, while root 9 finds a third and a fifth but no
// root note and gets 20020. A sounding root thus outweighs a third and fifth together.
void ChordFromNotesByRoot(const int* notes, int size, char* name, int* keys) {
  size = ClampSize(size);
  int bestScore = 0;
  ChordCandidate best{{0, -1, -1, -1, -1}};
  for (int r = 0; r < 12; ++r) {
    int h[12] = {};
    // The 120 keeps the remainder from going negative for low keys.
    for (int i = 0; notes && notes[i] >= 0; ++i) ++h[(notes[i] - r + 120) % 12];
    int score = 0;
    int third = -1, fifth = -1, seventh = -1, ninth = -1;
    if (h[0] > 0) score += 20001;
    if (h[3] != 0 || h[4] != 0) {
      score += 10000;
      // When both thirds sound equally often, the major one is taken.
      third = h[3] > h[4] ? 3 : 4;
    }
    if (h[7] > 0) {
      fifth = 7;
      score += 10000;
    }
    if (size > 3) {
      if (h[10] > 0) {
        seventh = 10;
        score += 3000;
      } else if (h[11] > 0) {
        seventh = 11;
        score += 1000;
      } else if (h[9] > 0) {
        seventh = 9;
        score += 1000;
      }
    }
    if (size > 4 && h[2] > 0) {
      ninth = 14;
      score += 500;
    }
    score += 50 * h[0];
    for (int interval : {third, fifth, seventh, ninth})
      if (interval >= 0) score += 10 * h[interval % 12];
    if (score > bestScore) {
      bestScore = score;
      // A missing fifth or third is filled in after scoring, so it completes the chord but earns
      // no points.
      if (fifth < 0) fifth = 7;
      if (third < 0) third = 4;
      // A ninth is kept only above a seventh, because classes are read up to the first -1.
      best = ChordCandidate{{r, r + third, r + fifth, seventh >= 0 ? r + seventh : -1,
                             seventh >= 0 && ninth >= 0 ? r + ninth : -1}};
    }
  }
  // Any note scores at its own root, so 0 means that no notes came in.
  if (bestScore == 0) best = ChordCandidate{{0, 4, 7, -1, -1}};
  CopyName(bestScore == 0 ? std::string("??") : CandidateName(best), name);
  if (keys) CandidateKeys(best, OctaveBase(notes), keys);
}

ChordLineSettings GetChordLineSettings(Portee staff) {
  ChordLineSettings s{0, 0, 0, 3, 0, 0, 0};
  const PorteeHeader* h = staff && (*staff)->header ? reinterpret_cast<const PorteeHeader*>(*(*staff)->header) : nullptr;
  if (!h) return s;
  s.naming = h->optionBytes[kNamingByte];
  s.onePerBar = h->optionBytes[kOnePerBarByte];
  s.chromatic = h->optionBytes[kChromaticByte];
  s.size = static_cast<uint8_t>(ClampSize(h->optionBytes[kSizeByte]));
  s.playback = h->optionBytes[kPlaybackByte];
  s.instrument = h->optionWords[kInstrumentWord];
  s.arpeggio = h->optionWords[kArpeggioWord];
  return s;
}

bool SetChordLineSettings(Portee staff, const ChordLineSettings& s) {
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return false;
  h->optionBytes[kNamingByte] = s.naming;
  h->optionBytes[kOnePerBarByte] = s.onePerBar;
  h->optionBytes[kChromaticByte] = s.chromatic;
  h->optionBytes[kSizeByte] = static_cast<uint8_t>(ClampSize(s.size));
  h->optionBytes[kPlaybackByte] = s.playback;
  h->optionWords[kInstrumentWord] = s.instrument;
  h->optionWords[kArpeggioWord] = s.arpeggio;
  // Clearing the mark lets the next NameChordsOfStaff rewrite the names under the new settings.
  h->chordNamingDone = 0;
  return true;
}

void NameChordsOfStaff(Partition score, Portee staff) {
  const ChordLineSettings settings = GetChordLineSettings(staff);
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h || !settings.naming || h->chordNamingDone || !IsLyricLineOn(staff, kTexteLyric2)) return;
  // The parsed symbols come from the texts deleted next, so both go together and ParseChordSymbols
  // builds new records from the new names.
  DisposeHandleAndClear(&h->chordSymbols);
  DeleteTextesOfKind(staff, kTexteLyric2);
  // The staff's shift in semitones, read off at key 60. The notes below are transposed before the
  // search, so the key's tonic must move by the same amount.
  const int transposition = AddInstrumentTransposition(score, staff, 60) - 60;
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  const bool fretted = family && family->code == kFrettedFamily;
  MesureSlot slots[kMaxMesureSlots];
  MesureSlot slot{};
  int bar = 0, index = 0;
  int notes[kMaxChordNotes + 1];
  int noteCount = 0;
  int rangeBar = -1;
  std::string pending;  // the names of the current bar, stored when it ends
  int pendingBar = -1;
  auto storeBar = [&]() {
    if (pendingBar >= 0 && pending.find_first_not_of(' ') != std::string::npos) SetLyricText(staff, pendingBar, 0, kTexteLyric2, pending.c_str(), nullptr);
    pending.clear();
  };
  const int count = (*staff)->objectCount;
  int from = 0;
  for (bool more = FindMesureSlot(slots, staff, 0, &slot, &bar, &index); more;
       more = NextMesureSlot(slots, &slot, &bar, &index)) {
    if (bar != pendingBar) {
      storeBar();
      pendingBar = bar;
    }
    // With onePerBar the bar's first slot gathers notes from the whole bar, and its later slots
    // name the same notes without a new scan.
    const bool reuse = settings.onePerBar && bar == rangeBar;
    if (!reuse) {
      // The slot reaches the next slot of its bar, or the bar's end.
      const int32_t barStart = GetMesureStartTime(score, bar);
      int32_t start = settings.onePerBar ? barStart : slot.time;
      int32_t end = GetMesureStartTime(score, bar + 1);
      if (!settings.onePerBar) {
        MesureSlot own[kMaxMesureSlots];
        const LyricLineSettings& line = (*staff)->lyricSettings[1];
        const int barSlots = BuildMesureSlots(own, staff, line.slotMode, line.slotParam, bar, false, true, true);
        if (index + 1 < barSlots) end = barStart + own[index + 1].time;
      }
      rangeBar = bar;
      noteCount = 0;
      int resume = from;
      for (int i = from; i < count && noteCount < kMaxChordNotes; ++i) {
        const int32_t t = GetObjetTime(staff, i);
        // Relies on the objects being in time order: nothing after this one can start inside the
        // range.
        if (t >= end) break;
        const PorteeObjet& o = Objets(staff)[i];
        if (t + o.duration <= end) resume = i + 1;
        if (o.pitch < 0 || t + o.duration <= start) continue;
        notes[noteCount++] = std::clamp(AddInstrumentTransposition(score, staff, o.pitch), 0, 127);
      }
      from = resume;
      notes[noteCount] = -1;
    }
    char name[kChordNameSize] = "";
    if (noteCount > 0) {
      if (fretted) {
        // The button whose notes sound here names the chord.
        char button[kButtonNameSize] = "";
        ChooseButtonChordName(score, staff, slot.time, notes, button);
        std::snprintf(name, sizeof name, "%s", button);
      } else if (settings.chromatic) {
        ChordFromNotesByRoot(notes, settings.size, name, nullptr);
      } else {
        KeySignature key;
        GetKeyAt(staff, bar, &key);
        ChordFromNotes(GetPitchClass(&key) + transposition, key.mode == 1, settings.size, notes, name, nullptr);
      }
      // A MacRoman character can take three bytes in UTF-8, hence the larger buffer.
      char utf8[kChordNameSize * 3];
      std::snprintf(utf8, sizeof utf8, "%s", name);
      MacRomanToUtf8InPlace(utf8);
      pending += utf8;
    }
    pending += ' ';
  }
  // A bar is stored when the next one begins, so the last needs its own call.
  storeBar();
  // Fetched again, since h points into a handle's block, which may move while texts are stored.
  h = GetPorteeHeader(staff);
  if (h) h->chordNamingDone = 1;
}
