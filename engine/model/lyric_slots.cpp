// Lyric slots of a bar, the walk over the second line's slots, and the
// syllable snapshots that carry both lyric lines across structural changes.
#include "engine/model/lyric_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/model/clef_key_changes.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staff_texts.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/text_charsets.h"

namespace {

// Turns a bar into a list of syllable positions and uses that list in two ways. One global walk
// numbers the second line's positions across the score: FindMesureSlot starts it, NextMesureSlot
// advances it, and NextLyricSyllable reads the text at the current number. The snapshot functions
// tie each syllable to the object it stands under, so that after an edit the bar texts can be
// rebuilt from where those objects now are. PreserveLyricSyllables must run before the edit and
// RestoreLyricSyllables after it, which also frees the snapshot.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Positions until the bars have a horizontal layout: proportional to time.
int16_t TimeToXStandIn(int32_t ticks) { return Clamp16(TicksToWidth(ticks)); }

// The object a bar starts with, -1 when the staff has none there.
int ObjetOfBar(Portee staff, int bar) {
  // The lookup result is checked against both ends, so callers can index the object table with any
  // result that is not negative.
  int i = GetObjetAtTime(staff, GetMesureStartTime((*staff)->score, bar));
  return i >= 0 && i < (*staff)->objectCount ? i : -1;
}

// State of the single engine-wide walk: starting a second one replaces the first. barSlots is the
// size of the current bar, so its slots are numbered firstSlot to firstSlot + barSlots - 1.
struct SlotWalk {
  Portee staff = nullptr;
  int32_t lineKind = 0;
  int firstSlot = 0;  // number of the current bar's first slot
  int bar = 0;
  int barSlots = 0;
  int wanted = 0;
  std::string text;  // the current bar's text, pass 0
  bool textValid = false;
};
SlotWalk gWalk;

// Works on the caller's copy of a slot, so the bar's slot list stays relative to the bar. The bar
// may equal barsInUse, which gives the position where the score ends.
void MakeAbsolute(Partition score, int bar, MesureSlot* slot) {
  slot->time += GetMesureStartTime(score, bar);
  int16_t x = TimeToXStandIn(GetMesureStartTime(score, bar));
  slot->x = static_cast<int16_t>(slot->x + x);
  slot->viewX = static_cast<int16_t>(slot->viewX + x);
}

// Moves forward only, bar by bar, until the wanted number falls inside the current bar. With bars
// of 4 and 3 slots and 5 wanted, bar 0 fails (5 < 4), firstSlot becomes 4, and bar 1 matches (5 <
// 7) with index 1. Past the last bar it returns false with out at the score's end; with the line
// off, out is zeroed and outBar and outIndex are left unset.
bool Walk(MesureSlot* slots, MesureSlot* out, int* outBar, int* outIndex) {
  Portee staff = gWalk.staff;
  LyricLineSettings* line = GetLyricLineSettings(staff, gWalk.lineKind);
  if (!line || !IsLyricLineOn(staff, gWalk.lineKind)) {
    *out = {};
    return false;
  }
  Partition score = (*staff)->score;
  const int bars = (*score)->barsInUse;
  while (gWalk.bar < bars) {
    gWalk.barSlots = BuildMesureSlots(slots, staff, line->slotMode, line->slotParam, gWalk.bar, true, true, true);
    if (gWalk.wanted < gWalk.firstSlot + gWalk.barSlots) {
      *outBar = gWalk.bar;
      *outIndex = gWalk.wanted - gWalk.firstSlot;
      *out = slots[*outIndex];
      MakeAbsolute(score, gWalk.bar, out);
      return true;
    }
    gWalk.firstSlot += gWalk.barSlots;
    ++gWalk.bar;
    // The cached text belongs to the bar just left, so NextLyricSyllable has to fetch the new
    // bar's text.
    gWalk.textValid = false;
  }
  *outBar = bars;
  *outIndex = 0;
  *out = {};
  MakeAbsolute(score, bars, out);
  return false;
}

// One syllable with its old place and what it hangs on. anchorObjet is matched against the
// objects' sequence numbers, not their table indexes, which an edit shifts; negative means no
// object, and tick is then used as it stands. newTick is filled in by the restore.
struct SyllableAnchor {
  Portee staff;
  int16_t staffIndex;
  char* text;  // styled, owned (NewPtr)
  int16_t bar;
  int16_t pass;
  int16_t slot;
  int32_t slotTime;
  int32_t tick;
  int32_t anchorObjet;
  int32_t offset;
  int32_t newTick;
  FontSpec font;
};

// The pointer leads into a block that can move when the handle grows, so fetch it again after each
// append.
SyllableAnchor* Anchors(Handle snapshot) { return reinterpret_cast<SyllableAnchor*>(*snapshot); }
int AnchorCount(Handle snapshot) {
  return snapshot ? static_cast<int>(GetHandleSize(snapshot) / static_cast<Size>(sizeof(SyllableAnchor))) : 0;
}

// The snapshot takes ownership of a fresh copy of the text. On failure the copy is freed and the
// handle gains no entry, so no anchor is left half made.
bool AppendAnchor(Handle snapshot, SyllableAnchor anchor, const std::string& text) {
  anchor.text = NewPtr(static_cast<Size>(text.size() + 1));
  if (!anchor.text) return false;
  std::memcpy(anchor.text, text.c_str(), text.size() + 1);
  if (PtrAndHand(&anchor, snapshot, sizeof anchor) != noErr) {
    DisposePtr(anchor.text);
    return false;
  }
  return true;
}

}  // namespace

// Follows repeat signs backwards until a bar holds its own notes; each step lowers the bar number,
// and bar 0 ends the search. With a two-bar sign at bar 4, bar 4 leads to 2 and bar 5 to 3.
int GetRepeatSourceBar(Portee staff, int n) {
  if (n <= 0) return n;
  for (;;) {
    if (n <= 0) return 0;
    int before = ObjetOfBar(staff, n - 1);
    // A two-bar sign stands in the first bar of its pair, so the second bar is recognised only by
    // looking at the bar before it.
    if (before >= 0 && Objets(staff)[before].pitch == kTwoBarRepeatPitch) n -= 2;
    if (n <= 0) return 0;
    int i = ObjetOfBar(staff, n);
    if (i < 0) return n;
    int8_t pitch = Objets(staff)[i].pitch;
    if (pitch == kOneBarRepeatPitch)
      n -= 1;
    else if (pitch == kTwoBarRepeatPitch)
      n -= 2;
    else
      return n;
  }
}

// Tries real note onsets first and, when there are none and fill is set, generates positions from
// the mode. Times are relative to the bar start. At most kMaxMesureSlots are written, so the
// caller's array must have that room.
int BuildMesureSlots(MesureSlot* slots, Portee staff, int32_t mode, int p, int bar, bool withX, bool withTimes,
                     bool fill) {
  Partition score = (*staff)->score;
  const int32_t length = GetMesureLength(score, bar);
  int16_t notesWidth = 0;
  if (withX) notesWidth = TimeToXStandIn(GetMesureLength(score, std::min(bar, (*score)->barsInUse - 1)));
  int n = 0;
  int source = GetRepeatSourceBar(staff, bar);
  const int count = (*staff)->objectCount;
  if ((*staff)->kind == kPorteeVoice) {
    n = CollectPlainchantLyricSlots(slots, staff, bar, withX, withTimes);
  } else if (mode == kSlotsAtNotes && (*staff)->kind != 3 && count > 0) {
    // The notes are read from the source bar, but the times are taken relative to its start, so
    // they apply unchanged to the bar that repeats it.
    const int32_t sourceStart = GetMesureStartTime(score, source);
    const int32_t sourceEnd = sourceStart + GetMesureLength(score, source);
    int o = GetObjetAtTime(staff, sourceStart);
    if (o >= 0 && o < count && Objets(staff)[o].pitch != kFillerPitch) {
      int32_t t = GetObjetTime(staff, o);
      while (o < count && t < sourceEnd && n < kMaxMesureSlots) {
        const PorteeObjet* objects = Objets(staff);
        int last = ChordLastMember(objects, o, count);
        bool hasNote = false;
        for (int k = o; k <= last; ++k) hasNote |= objects[k].pitch >= 0;
        // Runs before a slot is added for this object, so n - 1 is still the preceding note's
        // slot.
        if (objects[last].pitch < 0 && n > 0) slots[n - 1].kind = kSlotNoteThenRest;
        // A chord gets a single slot, and rests get none.
        if (hasNote) {
          MesureSlot& s = slots[n++];
          s = {};
          s.time = t - sourceStart;
          // Converts 1/256 quarters to ticks, rounding halves upwards: 64 gives 10080, 1 gives 158
          // and -1 gives -157.
          s.soundOffset = static_cast<int32_t>(std::floor(objects[o].startOffset * 40320.0 / 256 + 0.5));
          s.kind = kSlotNote;
          s.crossesBar = static_cast<int64_t>(t) + objects[last].duration > sourceEnd;
          if (withX) s.x = s.viewX = TimeToXStandIn(s.time);
        }
        // Only the last member's duration moves time on; adding every member's would count a chord
        // several times.
        t += objects[last].duration;
        o = last + 1;
      }
    }
  }
  // A bar holding only rests also comes here, so in note mode it falls back to one slot per beat
  // group.
  if (n == 0 && fill) {
    auto add = [&](int64_t time) {
      if (n >= kMaxMesureSlots) return;
      MesureSlot& s = slots[n++];
      s = {};
      s.time = static_cast<int32_t>(time);
      s.kind = kSlotGenerated;
      if (withX) s.x = s.viewX = TimeToXStandIn(s.time);
    };
    if (mode == kSlotsEveryPBars) {
      // The zero test guards the modulo. With p = 4, bars 0, 4 and 8 get one slot each and the
      // bars between get none.
      if (p != 0 && bar % p == 0) add(0);
    } else if (mode == kSlotsPPerBar) {
      // A p of zero or less runs no iteration, so the division is not reached. With p = 3 and a
      // length of 161280 the times are 0, 53760 and 107520.
      for (int m = 0; m < std::min(p, kMaxMesureSlots); ++m) add(static_cast<int64_t>(m) * length / p);
    } else if (mode == kSlotsPerBeat || mode == kSlotsAtNotes) {
      int g = GetMesureBeatGrouping(score, bar);
      for (int m = 0; m < std::min(g, kMaxMesureSlots); ++m) add(MulDivRound(m, length, g));
    } else if (mode == kSlotsPerNumeratorUnit) {
      TimeSignature sig{};
      GetMesureInfo(score, bar, &sig);
      int numerator = sig.numerator;
      // The product is widened before dividing so that it cannot overflow. A numerator of 6 over
      // 120960 ticks puts the slots 20160 apart.
      for (int m = 0; m < std::min(numerator, kMaxMesureSlots); ++m) add(static_cast<int64_t>(length) * m / numerator);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (withX) {
      // The last slot reaches to the end of the bar's notes, since no slot follows it.
      int16_t next = i + 1 < n ? slots[i + 1].x : notesWidth;
      slots[i].dx = slots[i].viewDx = static_cast<int16_t>(next - slots[i].x);
    }
    // Times are cleared only here because the x positions above were derived from them.
    if (!withTimes) slots[i].time = 0;
  }
  return n;
}

// Discards any walk in progress. The staff is remembered even when its line is off, so a following
// NextMesureSlot just returns false.
bool FindMesureSlot(MesureSlot* slots, Portee staff, int n, MesureSlot* out, int* outBar, int* outIndex) {
  gWalk = SlotWalk{};
  gWalk.staff = staff;
  gWalk.lineKind = kTexteLyric2;
  gWalk.wanted = n;
  if (!IsLyricLineOn(staff, kTexteLyric2)) {
    *out = {};
    return false;
  }
  return Walk(slots, out, outBar, outIndex);
}

bool NextMesureSlot(MesureSlot* slots, MesureSlot* out, int* outBar, int* outIndex) {
  if (!gWalk.staff) {
    *out = {};
    return false;
  }
  // Only the wanted number changes; Walk resumes at the bar it stopped in and rebuilds that bar's
  // slots into the caller's array.
  ++gWalk.wanted;
  return Walk(slots, out, outBar, outIndex);
}

// Reads without advancing, so repeated calls give the same syllable. The bar's text is fetched
// once and kept until the walk enters another bar.
std::string NextLyricSyllable() {
  if (!gWalk.staff) return "";
  if (!gWalk.textValid) {
    gWalk.text = GetLyricText(gWalk.staff, gWalk.lineKind, gWalk.bar, 0);
    gWalk.textValid = true;
  }
  int32_t start, end;
  if (!LocateLyricSyllable(gWalk.text.c_str(), gWalk.wanted - gWalk.firstSlot, &start, &end, nullptr)) return "";
  // The located range includes the syllable's own separator, which is cut here. In "glo-ri-a"
  // syllable 1 spans offsets 4 to 7, "ri-", and comes back as "ri". A range of separators alone
  // gives an empty string.
  while (end > start && (gWalk.text[end - 1] == ' ' || gWalk.text[end - 1] == '-' || gWalk.text[end - 1] == '_'))
    --end;
  return gWalk.text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// Counts the slots at or before t, so a slot exactly at t is already passed. With two bars of
// 161280 ticks and slots every 40320, t = 201600 lies 40320 into bar 1: 4 + 2 gives 6. A null
// staff or a line switched off gives 0.
int GetSlotNumberAtTime(Portee staff, int32_t t) {
  if (!staff || !IsLyricLineOn(staff, kTexteLyric2)) return 0;
  Partition score = (*staff)->score;
  const LyricLineSettings& line = (*staff)->lyricSettings[1];
  int b = std::min(GetMesureAtTime(score, t), static_cast<int>((*score)->barsInUse));
  int32_t r = t - GetMesureStartTime(score, b);
  MesureSlot slots[kMaxMesureSlots];
  int sum = 0;
  for (int bar = 0; bar < b; ++bar) sum += BuildMesureSlots(slots, staff, line.slotMode, line.slotParam, bar, false, false, true);
  int count = BuildMesureSlots(slots, staff, line.slotMode, line.slotParam, b, false, true, true);
  int passed = 0;
  while (passed < count && r >= slots[passed].time) ++passed;
  return sum + passed;
}

// Returns null when the handle cannot be made, which the collecting, restoring and freeing
// functions accept. The first line is always cut at note onsets; the second uses its own slot
// settings.
Handle PreserveLyricSyllables(Partition score, int32_t lineKind) {
  Handle snapshot = NewHandle(0);
  if (!snapshot) return nullptr;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    const LyricLineSettings& second = (*staff)->lyricSettings[1];
    if (lineKind == kTexteLyric1)
      CollectStaffSyllables(staff, lineKind, kSlotsAtNotes, 0, snapshot);
    else
      CollectStaffSyllables(staff, lineKind, second.slotMode, second.slotParam, snapshot);
  }
  SyllableAnchor* anchors = Anchors(snapshot);
  // The restore relies on this order: a staff's anchors in one run, then by pass, then by time.
  // The slot number settles equal ticks, keeping a remainder behind the last slot's syllable.
  std::stable_sort(anchors, anchors + AnchorCount(snapshot), [](const SyllableAnchor& a, const SyllableAnchor& b) {
    if (a.staffIndex != b.staffIndex) return a.staffIndex < b.staffIndex;
    if (a.pass != b.pass) return a.pass < b.pass;
    if (a.tick != b.tick) return a.tick < b.tick;
    return a.slot < b.slot;
  });
  return snapshot;
}

// Cuts each bar text into one piece per slot and appends the pieces in styled form, separators
// included, so they can be joined again later.
void CollectStaffSyllables(Portee staff, int32_t lineKind, int32_t mode, int p, Handle snapshot) {
  if (!snapshot || !IsLyricLineOn(staff, lineKind)) return;
  Partition score = (*staff)->score;
  const int bars = (*score)->barsInUse;
  // The texts of the line by the bar their start falls in, so that a bar
  // without any is passed over at once.
  std::vector<std::vector<int>> textsOfBar(static_cast<size_t>(std::max(bars, 0)));
  for (int i = 0; i < TexteCount(staff); ++i) {
    if (Textes(staff)[i].lineKind != lineKind) continue;
    int bar = GetMesureAtTime(score, Textes(staff)[i].start);
    if (bar >= 0 && bar < bars) textsOfBar[static_cast<size_t>(bar)].push_back(i);
  }
  // Without room for every anchor, the staff takes none: it then keeps its
  // texts where they stand instead of losing the syllables left out.
  const int before = AnchorCount(snapshot);
  auto dropOwn = [&]() {
    for (int k = before; k < AnchorCount(snapshot); ++k) {
      SyllableAnchor& a = Anchors(snapshot)[k];
      DisposePtr(a.text);
      a = {};  // belongs to no staff
      a.staffIndex = -1;
    }
  };
  MesureSlot slots[kMaxMesureSlots];
  for (int b = 0; b < bars; ++b) {
    if (textsOfBar[static_cast<size_t>(b)].empty()) continue;
    int count = BuildMesureSlots(slots, staff, mode, p, b, false, true, true);
    if (count == 0) continue;
    const int32_t barStart = GetMesureStartTime(score, b);
    for (int f = 0; f < kVerseTableSize; ++f) {
      int index = FindTexteAt(staff, lineKind, b, f);
      if (index < 0) continue;
      const std::string text = TexteString(staff, index);
      const FontSpec font = Textes(staff)[index].font;
      int32_t length = GetStyledTextPlainLength(text.c_str());
      if (length == 0) continue;
      int32_t from = 0;
      // The extra round at j == count collects text beyond the last slot. "a b c d" over 3 slots
      // gives "a ", "b ", "c " and then "d", which shares the third slot's time.
      for (int j = 0; j <= count && from < length; ++j) {
        int32_t start = from, end = length;
        if (j < count && !LocateLyricSyllable(text.c_str(), j, &start, &end, nullptr)) break;
        if (j == count) start = from;
        from = end;
        std::string piece = CopyStyledTextRange(text.c_str(), start, end, nullptr);
        if (piece.empty()) continue;
        SyllableAnchor a{};
        a.staff = staff;
        a.staffIndex = (*staff)->index;
        a.bar = static_cast<int16_t>(b);
        a.pass = static_cast<int16_t>(f);
        a.slot = static_cast<int16_t>(j);
        // The remainder stays behind the last slot's syllable.
        a.slotTime = slots[std::min(j, count - 1)].time;
        a.tick = barStart + a.slotTime;
        a.newTick = -1;
        a.font = font;
        // Records the position as an object plus a distance from it, which still holds after bars
        // or notes have been inserted before it.
        AnchorAtTime(staff, a.tick, &a.anchorObjet, &a.offset);
        if (!AppendAnchor(snapshot, a, piece)) {
          dropOwn();
          return;
        }
      }
    }
  }
}

// Consumes the snapshot even when the score is null, so the caller must not use or free it
// afterwards. lineKind must be one of the two lyric lines, as its settings are read without a
// check.
void RestoreLyricSyllables(Partition score, int32_t lineKind, Handle snapshot) {
  for (int s = 0; score && snapshot && s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    RestoreStaffSyllables(staff, lineKind, &GetLyricLineSettings(staff, lineKind)->font, snapshot);
  }
  FreeSyllableSnapshot(snapshot);
}

// Rebuilds one staff's bar texts from its anchors, which must be in the order
// PreserveLyricSyllables sorts them. It does not free the snapshot.
void RestoreStaffSyllables(Portee staff, int32_t lineKind, const FontSpec* font, Handle snapshot) {
  const int total = AnchorCount(snapshot);
  int first = 0;
  while (first < total && Anchors(snapshot)[first].staff != staff) ++first;
  int end = first;
  while (end < total && Anchors(snapshot)[end].staff == staff) ++end;
  // A staff without anchors is left before anything is deleted, so its texts stay as they are.
  if (first == end) return;
  // The bar texts go through a buffer of the lyric limit, taken before any
  // text is deleted: a staff that cannot have it keeps the texts it had.
  Ptr buffer = NewPtr(kLyricTextLimit + 1);
  if (!buffer) return;

  // Maps each sequence number to its object's present time, once for all anchors. If a number
  // occurs twice, emplace keeps the first object.
  std::unordered_map<int32_t, int32_t> tickOfSequence;
  for (int j = 0; j < (*staff)->objectCount; ++j)
    if (Objets(staff)[j].sequence >= 0) tickOfSequence.emplace(Objets(staff)[j].sequence, GetObjetTime(staff, j));
  for (int k = first; k < end; ++k) {
    SyllableAnchor& a = Anchors(snapshot)[k];
    if (a.anchorObjet < 0) {
      a.newTick = a.tick;
    } else {
      auto found = tickOfSequence.find(a.anchorObjet);
      // A vanished object gives -1, which lies before every bar, so its syllable is dropped below.
      // Otherwise the syllable moves with its object: one anchored at offset 0 to a note now at
      // 80640 gets tick 80640.
      a.newTick = found == tickOfSequence.end()
                      ? -1
                      : static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(found->second) + a.offset, 0, INT32_MAX));
    }
  }
  // From here the snapshot holds the only copy of these syllables.
  DeleteTextesOfKind(staff, lineKind);

  Partition score = (*staff)->score;
  const int bars = (*score)->barsInUse;
  auto store = [&](int bar, int pass, const std::string& text, const FontSpec& spec) {
    if (GetStyledTextPlainLength(text.c_str()) == 0) return;
    size_t header = static_cast<size_t>(GetStyledTextHeaderLength(text.c_str()));
    // The limit counts plain bytes only, so the style header comes on top: a 12-byte header with
    // 600 ASCII characters keeps 12 + 511 bytes.
    size_t plain = Utf8PrefixLength(text.c_str() + header, text.size() - header, kLyricTextLimit);
    std::string kept = text.substr(0, header + plain);
    SetLyricText(staff, bar, pass, lineKind, kept.c_str(), &spec);
  };
  int k = first;
  for (int pass = 0; pass < kVerseTableSize && k < end; ++pass) {
    while (k < end && Anchors(snapshot)[k].pass < pass) ++k;
    int bar = 0;
    std::string text;
    FontSpec spec = *font;
    // Reaching the last bar ends the pass; syllables now beyond the score's end are dropped.
    while (k < end && Anchors(snapshot)[k].pass == pass && bar < bars) {
      const SyllableAnchor a = Anchors(snapshot)[k];
      // The syllable belongs to a later bar: the finished text is stored and the same anchor is
      // looked at again, since k has not moved.
      if (a.newTick >= GetMesureStartTime(score, bar + 1)) {
        store(bar, pass, text, spec);
        text.clear();
        spec = *font;
        // Going on by at least one bar guarantees that the loop ends.
        bar = std::max(bar + 1, GetMesureAtTime(score, a.newTick));
        continue;
      }
      ++k;
      // Anchors are sorted by their old ticks, so an object moved back in time can turn up after
      // its new bar has been stored.
      if (a.newTick < GetMesureStartTime(score, bar)) continue;  // fell before the bar being filled
      if (text.empty()) {
        // The first syllable supplies the bar's style header and font; later ones add only their
        // plain characters.
        text = a.text;
        spec = a.font;
        continue;
      }
      int32_t plainLength = GetStyledTextPlainLength(text.c_str());
      char lastChar = text.back();
      // Syllables from different old bars may meet here without a separator. A space keeps "a" and
      // "Ky-" apart as "a Ky-", where they would otherwise merge into one syllable.
      if (plainLength > 0 && lastChar != ' ' && lastChar != '-' && lastChar != '_')
        {
        text = InsertStyledText(" ", 1, text.c_str(), plainLength, plainLength);
        ++plainLength;
      }
      const char* syllable = GetStyledTextPlainText(a.text);
      text = InsertStyledText(syllable, static_cast<int32_t>(std::strlen(syllable)), text.c_str(), plainLength, plainLength);
    }
    // Stores the bar still being filled when the anchors ran out; the loop stores a bar only on
    // leaving it.
    if (bar < bars) store(bar, pass, text, spec);
  }
  DisposePtr(buffer);
  UpdateLyricTextLines(staff);
}

void FreeSyllableSnapshot(Handle snapshot) {
  if (!snapshot) return;
  // The text pointers live inside the handle, so they have to be released before it.
  for (int k = 0; k < AnchorCount(snapshot); ++k) DisposePtr(Anchors(snapshot)[k].text);
  DisposeHandle(snapshot);
}
