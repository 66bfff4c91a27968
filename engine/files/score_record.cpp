// One score of a native file: its header values, staves, marks, played
// list, accompaniment, instruments, bar table, view record, part groups,
// settings and bar labels, in file order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/files/accompaniment_records.h"
#include "engine/files/bar_table_records.h"
#include "engine/files/byte_stream.h"
#include "engine/files/chord_lists.h"
#include "engine/files/font_specs.h"
#include "engine/files/jump_mark_records.h"
#include "engine/files/native_file.h"
#include "engine/files/native_records.h"
#include "engine/files/page_object_records.h"
#include "engine/files/part_group_records.h"
#include "engine/files/rehearsal_mark_records.h"
#include "engine/files/score_settings_file.h"
#include "engine/files/staff_record.h"
#include "engine/layout/chord_grid.h"
#include "engine/layout/mark_geometry.h"
#include "engine/model/bar_edits.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/score_model.h"
#include "engine/model/time_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"

namespace {

constexpr uint16_t kScoreByte10Version = 0x9701;
// An unused instrument is stored as a single 16-bit zero, the shortest form there is.
constexpr int kSmallestInstrument = 2;

// A staff is kept in the file unless playback generated it.
bool KeptInFile(Portee staff) { return (*staff)->owner == 0 || (*staff)->kind == kPorteeTempo; }

// ReadSettings2 takes these fields back in the same order; the two must change together.
void WriteSettings2(const ScoreSettings2& s) {
  WriteByte(s.byte1);
  WriteShort(s.value1);
  WriteByte(s.byte2);
  WriteFontSpec(&s.font);
  WriteShort(s.value2);
  WriteShort(s.value3);
}

void ReadSettings2(ScoreSettings2* s) {
  s->byte1 = ReadByte();
  s->value1 = static_cast<uint16_t>(ReadShort());
  s->byte2 = ReadByte();
  ReadFontSpec(&s->font);
  s->value2 = static_cast<uint16_t>(ReadShort());
  s->value3 = static_cast<uint16_t>(ReadShort());
}

// Each slot is written, used or not, so that instruments keep their indices in the file. A slot
// that is unused, or that a compressed file leaves out because the score does not use it, becomes
// a 16-bit zero.
void WriteInstruments(Partition score, bool compressed) {
  const int count = (*score)->instrumentCount;
  WriteShort(count);
  for (int i = 0; i < count; ++i) {
    const ScoreInstrument& r = (*score)->instruments[i];
    if (!r.used || (compressed && !IsInstrumentInUse(score, i)))
      WriteShort(0);
    else
      WriteInstrument(&r, compressed);
  }
}

bool ReadInstruments(Partition score) {
  const int count = static_cast<uint16_t>(ReadShort());
  // The count is checked against both the file and the memory budget before the table is
  // allocated, because an instrument takes far more room in memory than its 2-byte minimum in the
  // file may suggest.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(count) * kSmallestInstrument) ||
      !MemoryBudgetHolds(static_cast<uint64_t>(count) * sizeof(ScoreInstrument)))
    return false;
  if (!AllocScoreInstruments(score, count)) {
    ReportAlert("Plus de place memoire");
    return false;
  }
  for (int i = 0; i < count; ++i)
    if (!ReadInstrument(&(*score)->instruments[i])) return false;
  // The metronome's instruments are stored with the others, by name.
  const int bell = FindInstrumentByName(score, kMetronomeBellName);
  const int click = FindInstrumentByName(score, kMetronomeClickName);
  // Both sounds must be found, as a negative index means no instrument of that name. With only one
  // present the score keeps its metronome fields as they were.
  if (bell >= 0 && click >= 0) {
    (*score)->bellInstrument = static_cast<int16_t>(bell);
    (*score)->clickInstrument = static_cast<int16_t>(click);
    (*score)->metronomeCreated = 1;
  }
  return true;
}

void WriteStyleLinks(Partition score) {
  const int count = StylePorteeLinkCount(score);
  WriteShort(count);
  for (int i = 0; i < count; ++i) WriteChordGridPart(&StylePorteeLinksOf(score)[i]);
}

// The link is added to the score first and then filled in place, since its reader also needs its
// index and the score's style ranges. A failure part way leaves the links already added in the
// score.
bool ReadStyleLinks(Partition score) {
  const int count = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(count) * 16)) return false;
  for (int i = 0; i < count; ++i) {
    const int index = AddStylePorteeLink(score);
    if (index < 0) return false;
    if (!ReadChordGridPart(&StylePorteeLinksOf(score)[index], (*score)->styleRanges, index)) return false;
  }
  return true;
}

// Brings the played bars up to the length of the bar table and never below 1, with kMaxMesures as
// the ceiling. With 10 bars in use and a table of 24 the result is 24; with 30 in use and the same
// table it stays 30. Updates are requested only when the number changes.
void RaisePlayedCount(Partition score) {
  PartitionRecord& s = **score;
  const int bars = std::clamp<int>(s.barTableCount, 1, kMaxMesures);
  const int count = std::min<int>(std::max<int>(s.barsInUse, bars), kMaxMesures);
  if (count != s.barsInUse) {
    s.barsInUse = static_cast<int16_t>(count);
    RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  }
}

// Only the times are recalculated at once. The played count is raised afterwards, from the bar
// table as that update leaves it.
void UpdatePlayedBars(Partition score) {
  RequestUpdate(score, kUpdateMesures | kUpdateTimes);
  UpdatePartition(score, kUpdateTimes);
  RaisePlayedCount(score);
}

// Files before use lists may name bars the score does not play, or the
// second zone of bars from 8001 on: the played bars cover the chord grid and
// the ranges are cut to them.
void ClipOldRangesToPlayedBars(Partition score) {
  PartitionRecord& s = **score;
  // The larger of the two counts wins: 16 bars in use and 20 grid lines give 20 played bars.
  const int played = std::clamp<int>(std::max<int>(s.barsInUse, s.gridLineCount), 1, kMaxMesures);
  if (played != s.barsInUse) {
    s.barsInUse = static_cast<int16_t>(played);
    RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
    // The score is brought up to date before the ranges are cut, so that they are cut to bars it
    // really has.
    UpdatePartition(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  }
  if (s.styleRanges) ClipRangeListToBars(s.styleRanges, played);
  if (s.gridStyle) ClipRangeListToBars(s.gridStyle, played);
}

// The chord grid's lines go to the score, whose played bars cover them; the
// rhythm patterns to its pattern table, which then plays, and their bar
// ranges to its pattern-use list.
bool ReadGridAndPatterns(Partition score, uint16_t v) {
  Handle lines = nullptr;
  int16_t lineCount = 0;
  FontSpec font{};
  if (!ReadChordGrid(&lines, &lineCount, &font)) return false;
  // The old grid is dropped only after the new one was read without error.
  FreeChordGrid(score);
  if (lines) {
    (*score)->gridLines = lines;
    (*score)->gridLineCount = lineCount;
    // The grid can only raise the number of played bars, and never beyond the largest score.
    if (lineCount > (*score)->barsInUse) (*score)->barsInUse = std::min<int16_t>(lineCount, kMaxMesures);
  }
  // Before 768 the style ranges came with the style links and may reach past the last bar, so they
  // are cut here, once the grid has had its say on the played bars.
  if (v < 768 && (*score)->styleRanges) {
    ClipGridRangesToBars((*score)->styleRanges, (*score)->barsInUse);
    UpdatePlayedBars(score);
  }
  DeleteAccompanimentPatterns(score);
  const int patterns = static_cast<uint16_t>(ReadShort());
  // Eight bytes is taken as the least a pattern needs, so an absurd count fails here instead of in
  // the loop.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(patterns) * 8)) return false;
  for (int i = 0; i < patterns; ++i) {
    RhythmPattern pattern{};
    const bool read = ReadRhythmPattern(&pattern);
    const int index = read ? NewAccompanimentPattern(score) : -1;
    // Covers both a pattern that could not be read and a table that could not grow. Either way the
    // local pattern still owns its memory and is freed here; once copied into the table, it
    // belongs to the score.
    if (index < 0) {
      FreeRhythmPattern(&pattern);
      return false;
    }
    AccompanimentPatternsOf(score)[index] = pattern;
  }
  (*score)->patternsPlay = patterns > 0 ? 1 : 0;
  if (!(*score)->gridStyle) (*score)->gridStyle = NewGridStyle();
  UseList* uses = (*score)->gridStyle;
  if (!uses) return false;
  if (v < 768) return ReadOldPatternRanges(uses);
  // The list's kind is not taken from the file: it is saved before the record is replaced and put
  // back afterwards, even when the read fails.
  const int32_t kind = uses->kind;
  FreeUseList(uses);  // the list read replaces the record whole
  const bool ok = ReadUseList(uses);
  uses->kind = kind;
  return ok;
}

void WritePatterns(Partition score) {
  const int count = AccompanimentPatternCount(score);
  WriteShort(count);
  for (int i = 0; i < count; ++i) WriteRhythmPattern(&AccompanimentPatternsOf(score)[i]);
  if ((*score)->gridStyle) {
    WriteUseList((*score)->gridStyle);
    return;
  }
  // The reader expects a use list after the patterns in any case, so a score without one writes an
  // empty list to keep the sections in step.
  UseList none;
  InitUseList(&none);
  WriteUseList(&none);
}

// A single 0 byte stands for a score without a given order; otherwise a 1 is followed by the count
// and the bar of each entry. Nothing else of an entry is stored.
void WritePlayedList(Partition score) {
  const PlayedMesure* entries = PlayedMesures(score);
  const int count = (*score)->playedOrderGiven && entries ? PlayedMesureCount(score) : 0;
  WriteByte(count > 0 ? 1 : 0);
  if (count == 0) return;
  WriteShort(count);
  for (int i = 0; i < count; ++i) WriteShort(entries[i].bar);
}

bool ReadPlayedList(Partition score) {
  if (ReadByte() == 0) return !StreamReadEnded();
  const int count = static_cast<uint16_t>(ReadShort());
  // A repeated bar appears once for each time it is played, so the list may be longer than the
  // score, up to 16 times the largest one.
  if (StreamReadEnded() || count > kMaxMesures * 16 || !StreamCanSupply(static_cast<uint64_t>(count) * 2))
    return false;
  // Cleared memory matters here, since only the bar of each entry comes from the file.
  Handle sequence = count > 0 ? NewHandleClear(static_cast<Size>(count) * sizeof(PlayedMesure)) : nullptr;
  if (count > 0 && !sequence) return false;
  for (int i = 0; i < count; ++i) reinterpret_cast<PlayedMesure*>(*sequence)[i].bar = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded()) {
    if (sequence) DisposeHandle(sequence);
    return false;
  }
  // A flag of 1 with a count of 0 leaves the score without a given order.
  if (sequence) {
    (*score)->playedOrderGiven = 1;
    FinishPlayedSequence(score, sequence);
  }
  return true;
}

// The bar table read replaces the score's.
bool ReadBarTable(Partition score) {
  const int count = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded()) return false;
  bool failed = false;
  // A null table alone is no error; the separate flag tells a failed read from an empty one.
  Handle table = ReadMesures(count, &failed);
  if (failed || StreamReadEnded()) {
    if (table) DisposeHandle(table);
    return false;
  }
  // An empty table in the file leaves the score's present one in place.
  if (!table) return true;
  // The old table is released only now that its replacement is complete, so a damaged file cannot
  // leave the score pointing at freed memory.
  DisposeHandleAndClear(&(*score)->barTables[0]);
  (*score)->barTables[0] = table;
  (*score)->barTableCount = static_cast<int16_t>(count);
  (*score)->barsInUse = static_cast<int16_t>(std::clamp(count, 1, static_cast<int>(kMaxMesures)));
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  // Bar numbers belong to the old table until this runs over the new one.
  NumberMesures(score);
  return true;
}

// Before 1552 a score kept one key and time signature for all its staves:
// the first in its header, the changes in a list after the accompaniment.
constexpr uint16_t kStaffKeysVersion = 1552;
constexpr int kOldTimeChangeFlag = 4;
constexpr int kOldKeyCount = 15;  // C, 1 to 7 sharps, 1 to 7 flats

void ApplyOldKey(Partition score, int bar, int index) {
  KeySignature key;
  // An index outside 0 to 14 falls back to 0, C. Index 3 is three sharps and index 9 two flats, as
  // the flats start at 8.
  GetPresetKey(index >= 0 && index < kOldKeyCount ? index : 0, 1, &key);
  ApplyChangeToPortees(score, nullptr, bar, &key, 0);
}

void ApplyOldTime(Partition score, int bar, int numerator, int denominator) {
  // A signature with a zero or negative part is ignored, and the bar keeps the time it had.
  if (numerator > 0 && denominator > 0) SetSimpleTimeSignature(score, bar, numerator, denominator);
}

bool ReadOldKeyAndTimeChanges(Partition score, uint16_t v, int key, int numerator, int denominator) {
  // The header's key and time go in at bar 0 first, so that they hold for the score up to the
  // first change in the list.
  ApplyOldKey(score, 0, key);
  ApplyOldTime(score, 0, numerator, denominator);
  const int count = static_cast<uint16_t>(ReadShort());
  const uint64_t changeBytes = v >= 800 ? 11 : v >= 515 ? 10 : 6;
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(count) * changeBytes)) return false;
  for (int i = 0; i < count; ++i) {
    const int bar = static_cast<uint16_t>(ReadShort());
    const int index = ReadShort();
    SkipInStream(2);
    // Changes from before 515 carry no time signature of their own, so they fall back on the one
    // in the header.
    int n = numerator, d = denominator;
    if (v >= 515) {
      SkipInStream(2);
      n = ReadShort();
      d = ReadShort();
    }
    const int flags = v >= 800 ? ReadByte() : 7;
    if (StreamReadEnded()) return false;
    // The test comes after all fields of the change were read, so skipping one does not shift
    // those that follow.
    if (bar >= kMaxMesures) continue;  // past the largest score
    ApplyOldKey(score, bar, index);
    if (flags & kOldTimeChangeFlag) ApplyOldTime(score, bar, n, d);
  }
  return true;
}

// The old bar table: the bars' first values, then (from 800) their first
// flags; the bars keep the time signatures the change list gave them.
bool ReadOldBarTable(Partition score, uint16_t v) {
  const int count = static_cast<uint16_t>(ReadShort());
  // Two bytes for a bar's value, and one more for its flag from 800 on.
  const uint64_t barBytes = v >= 800 ? 3 : 2;
  if (StreamReadEnded() || count > kMaxMesures || !StreamCanSupply(static_cast<uint64_t>(count) * barBytes))
    return false;
  // Everything is read into local lists first; a file that ends early then fails before the
  // score's bar table has been touched.
  std::vector<int16_t> values(static_cast<size_t>(count));
  std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
  for (int16_t& value : values) value = ReadShort();
  if (v >= 800)
    for (uint8_t& flag : flags) flag = ReadByte();
  if (StreamReadEnded()) return false;
  if (count == 0) return true;
  PartitionRecord& s = **score;
  // The table is brought to the stored length without being replaced, because its bars already
  // hold the time signatures from the change list. Missing bars are inserted and surplus ones cut
  // from the end: 40 bars against a stored 32 lose the last 8.
  if (count > s.barTableCount) {
    if (!InsertMesures(score, count - s.barTableCount)) return false;
  } else if (count < s.barTableCount) {
    SetHandleSize((*score)->barTables[0], static_cast<Size>(count) * static_cast<Size>(sizeof(MesureRecord)));
    (*score)->barTableCount = static_cast<int16_t>(count);
  }
  // Inserting or resizing may have moved the table, so its address is taken only now.
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  if (!bars || MesureTableCount((*score)->barTables[0]) < count) return false;
  for (int i = 0; i < count; ++i) {
    bars[i].widthPerMille = values[static_cast<size_t>(i)];
    // Any nonzero flag counts as 1. Files before 800 have no flags, and their bars get 0.
    bars[i].systemBreak = flags[static_cast<size_t>(i)] != 0 ? 1 : 0;
  }
  (*score)->barTableCount = static_cast<int16_t>(count);
  (*score)->barsInUse = static_cast<int16_t>(count);
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  NumberMesures(score);
  return true;
}

// Files before 1856 stored bar widths on another scale: w x scale / 10,
// halves rounded up.
void RescaleOldBarWidths(Partition score, int scale) {
  MesureRecord* bars = MesureTable((*score)->barTables[0]);
  const int count = MesureTableCount((*score)->barTables[0]);
  for (int i = 0; i < count; ++i) {
    // Adding 5 and then dividing downwards rounds to the nearest, halves up. Width 33 at scale 15
    // gives 495 + 5 = 500, so 50; width -33 gives -490, so -49. The 64-bit product cannot
    // overflow.
    const int64_t scaled = static_cast<int64_t>(bars[i].widthPerMille) * scale + 5;
    // Division in C++ cuts towards zero, so negative values are turned positive and divided
    // upwards to get the same downward rounding.
    const int64_t rounded = scaled >= 0 ? scaled / 10 : -((-scaled + 9) / 10);
    // The result returns to a 16-bit field, so large products stop at its limits instead of
    // wrapping.
    bars[i].widthPerMille = static_cast<int16_t>(std::clamp<int64_t>(rounded, INT16_MIN, INT16_MAX));
  }
}

// The verses of the first lyric line stand one line height apart, the
// height they were laid out with, which a measure in today's fonts need not
// give again: the saved texts keep it as their own height.
void KeepPlacedVerseHeight(Portee staff) {
  for (int i = 0; i < TexteCount(staff); ++i) {
    const TexteRecord& t = Textes(staff)[i];
    // The first usable text decides. Texts of other kinds, those above position 0, and heights of
    // 1 or less or too large for the 16-bit field are passed over; a text from 100 to 114 gives a
    // line height of 14.
    if (t.lineKind != kTexteLyric1 || t.top < 0 || t.bottom - t.top <= 1 || t.bottom - t.top > INT16_MAX) continue;
    (*staff)->lyricSettings[0].lineHeight = static_cast<int16_t>(t.bottom - t.top);
    return;
  }
}

}  // namespace

// The order of writes is the file format, and ReadScoreRecord must take the same sections in the
// same order. The layout is that of current files whatever the write version, save for the tests
// made here and in the section writers. Zero bytes stand where the reader skips or ignores a
// value, so they cannot be dropped.
bool WriteScoreRecord(Partition score, bool compressed) {
  const uint16_t v = gWriteFileVersion;
  PartitionRecord& s = **score;
  const ScoreFileFields& f = s.file;
  WriteShort(s.hResolution);
  WriteByte(s.viewMode);
  WriteByte(0);
  WriteShort(static_cast<int32_t>(s.pageZoom));
  WriteShort(f.value1);
  WriteZeroBytes(8);
  WriteShort(s.tempo);
  WriteLong(s.tempoFraction);
  // Holds the place of the bar width scale, which the reader uses only for files before 1856.
  WriteShort(0);
  WriteByte(f.byte1);
  WriteShort(f.values2[0]);
  WriteShort(f.values2[1]);
  WriteByte(f.byte2);
  WriteShort(f.value4);
  WriteByte(f.byte3);
  WriteByte(f.byte4);
  WriteByte(f.gridPlays);
  WriteByte(f.flag1 & 1);
  WriteBytes(f.bytes5, 2);
  WriteByte(f.byte7);
  WriteByte(f.byte8);
  WriteByte(f.byte9);
  if (v >= kScoreByte10Version) WriteByte(f.byte10);
  WriteLong(static_cast<int32_t>(f.value5));
  WriteShort(f.value6);
  int kept = 0;
  // The count precedes the staves, so it is made in a pass of its own. It must use the same test
  // as the loop that writes them, or the reader would take too many or too few.
  for (int i = 0; i < s.porteeCount; ++i) kept += KeptInFile(s.portees[i]) ? 1 : 0;
  WriteShort(kept);
  bool ok = true;
  for (int i = 0; ok && i < (*score)->porteeCount; ++i)
    if (KeptInFile((*score)->portees[i])) ok = WritePortee((*score)->portees[i]);
  if (!ok) return false;
  const int marks = RenvoiCount(score);
  WriteShort(marks);
  // The reader sets the number of played bars from this value, ahead of the bar table.
  WriteShort((*score)->lastMarkBar);
  for (int i = 0; i < marks; ++i) WriteRenvoi(&Renvois(score)[i]);
  WritePlayedList(score);
  WriteStyleLinks(score);
  WriteUseList((*score)->styleRanges);
  WriteInstruments(score, compressed);
  WriteChordGrid((*score)->gridLines, (*score)->gridLineCount, &(*score)->file.settings2.font);
  WritePatterns(score);
  WriteByte(0);
  const MusicDocument* document = (*score)->document;
  WriteByte(document ? document->file.scoreSetting : 0);
  WriteByte((*score)->file.byte11);
  WriteZeroBytes(3);
  WriteByte((*score)->file.byte12);
  WriteCollection((*score)->collection);
  // A score without a table stores a count of 0, whatever its bar count says.
  const int bars = (*score)->barTables[0] ? (*score)->barTableCount : 0;
  WriteMesures((*score)->barTables[0], bars);
  WriteByte((*score)->file.byte13);
  WriteScoreLayoutDefaults(&(*score)->layoutDefaults);
  WritePageObjects(score);
  WritePartGroups((*score)->partGroups);
  WriteScoreSettings(&(*score)->settings);
  WriteRehearsalMarks((*score)->rehearsalMarks);
  WriteSettings2((*score)->file.settings2);
  WriteByte(0);  // no chord-diagram list: this engine keeps the diagrams on the staves
  WriteZeroBytes(63);
  return !gEngineStream.writeError;
}

// Reads the sections in file order, each version test matching a change in the layout, and stops
// at the first failure with the score filled only up to there. Values that old files keep in the
// header, such as key, time and bar scale, are held in locals until the bars or staves they apply
// to exist. What is not stored is worked out at the end.
bool ReadScoreRecord(MusicDocument* document) {
  const uint16_t v = gReadFileVersion;
  Partition score = AllocPartition(document);
  if (!score) {
    ReportAlert("Plus de place memoire");
    return false;
  }
  ScoreFileFields& f = (*score)->file;
  if (v >= 1793) {
    int resolution = ReadShort();
    // A resolution of 0 would be unusable, so 72 takes its place.
    if (resolution == 0) resolution = 72;
    (*score)->hResolution = static_cast<int16_t>(resolution);
    (*score)->vResolution = static_cast<int16_t>(resolution);
    const uint8_t mode = ReadByte();
    if (v >= 1872) {
      (*score)->viewMode = mode == 0 ? 0 : 1;
      // Keeps the document's current variant in step with the view mode. Mode 1 without a current
      // variant takes up the saved one; mode 0 with variant 2 current saves the 2 and sets the
      // current one to -1.
      if ((*score)->viewMode == 1 && document->currentVariant < 0) {
        document->currentVariant = document->savedVariant;
      } else if ((*score)->viewMode == 0 && document->currentVariant >= 0) {
        document->savedVariant = document->currentVariant;
        document->currentVariant = -1;
      }
    }
    ReadByte();
  } else {
    // The older header has the same four bytes here, but none of them are used.
    SkipInStream(4);
  }
  const int16_t zoom = ReadShort();
  // A stored zoom of 0 means the score's resolution. Before 1872 the value is read only to get
  // past it.
  if (v >= 1872) (*score)->pageZoom = zoom != 0 ? zoom : (*score)->hResolution;
  f.value1 = static_cast<uint16_t>(ReadShort());
  SkipInStream(8);
  int32_t tickBase = TICKS_PER_WHOLE;
  int16_t oldKey = 0;
  if (v < kStaffKeysVersion) {
    oldKey = ReadShort();
    // Before 800 the base is a 16-bit number in units of 420 ticks: a stored 4 gives 1680. It is
    // handed to the staves below as the scale of their times.
    tickBase = v >= 800 ? ReadLong() : ReadShort() * 420;
  }
  (*score)->tempo = ReadShort();
  int16_t oldNumerator = 4, oldDenominator = 4;
  if (v < kStaffKeysVersion) {
    oldNumerator = ReadShort();
    oldDenominator = ReadShort();
  }
  (*score)->tempoFraction = v >= 1584 ? ReadLong() : 0;
  // Read from files of any version to stay in step, though it is applied only to those before
  // 1856.
  const int16_t oldBarScale = ReadShort();
  f.byte1 = ReadByte();
  f.values2[0] = static_cast<uint16_t>(ReadShort());
  f.values2[1] = static_cast<uint16_t>(ReadShort());
  if (v < kStaffKeysVersion) ReadByte();
  f.byte2 = ReadByte();
  f.value4 = static_cast<uint16_t>(ReadShort());
  f.byte3 = ReadByte();
  f.byte4 = ReadByte();
  f.gridPlays = ReadByte();
  f.flag1 = ReadByte() & 1;
  ReadBytes(f.bytes5, 2);
  if (v >= 2368) f.byte7 = ReadByte();
  f.byte8 = ReadByte();
  if (v >= 1824) f.byte9 = ReadByte();
  if (v >= kScoreByte10Version) f.byte10 = ReadByte();
  // Where the value has 16 bits in the file it is widened with its sign, so 0xFFFF becomes
  // 0xFFFFFFFF.
  if (v >= 2336)
    f.value5 = static_cast<uint32_t>(ReadLong());
  else if (v >= 1297)
    f.value5 = static_cast<uint32_t>(static_cast<int32_t>(ReadShort()));
  if (v >= 769) f.value6 = static_cast<uint16_t>(ReadShort());
  if (v >= 2128 && v < 2320) {
    const uint8_t flags = ReadByte();
    f.flags2[0] = flags & 1;
    // This flag is stored inverted, unlike its two neighbours: a byte of 5 sets all three and a
    // byte of 2 clears all three.
    f.flags2[1] = (flags & 2) ? 0 : 1;
    f.flags2[2] = (flags >> 2) & 1;
  }
  (*score)->barsInUse = 1;
  if (StreamReadEnded()) return false;

  // Staves.
  const int staves = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(staves) * 8)) return false;
  // The lock is held while the staves are added and given back before the result is tested, so a
  // failed staff cannot leave the score locked.
  ++(*score)->lock;
  bool ok = true;
  for (int i = 0; ok && i < staves; ++i) {
    Portee staff = ReadPortee(score, v >= 514, tickBase);
    ok = staff != nullptr;
  }
  --(*score)->lock;
  if (!ok) return false;
  // Ids can only be compared once all staves of the score are there.
  DedupPorteeIds(document);
  UpdatePorteesLayout(score);

  // Marks and the played list.
  const int marks = static_cast<uint16_t>(ReadShort());
  const int markValue = ReadShort();
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(marks) * 8)) return false;
  (*score)->lastMarkBar = static_cast<int16_t>(markValue);
  (*score)->barsInUse = static_cast<int16_t>(std::clamp(markValue + 1, 1, static_cast<int>(kMaxMesures)));
  for (int i = 0; i < marks; ++i) {
    RenvoiRecord mark{};
    const bool read = v >= 1856 ? ReadRenvoi(&mark) : ReadOldRenvoi(&mark);
    if (StreamReadEnded()) return false;
    // A mark its reader turns down is left out and the rest still load; only the end of the stream
    // fails the score.
    if (!read) continue;
    const int index = NewRenvoi(score);
    if (index < 0) return false;
    Renvois(score)[index] = mark;
    if (v < 1856) PlaceVoltas(score, index);
  }
  if (v >= 2336 && !ReadPlayedList(score)) return false;
  // Runs before the accompaniment is read, since old chord grids cut their ranges to the played
  // bars.
  UpdatePlayedBars(score);

  // Accompaniment and instruments.
  if (!ReadStyleLinks(score)) return false;
  if (v >= 768 && !ReadUseList((*score)->styleRanges)) return false;
  if (!ReadInstruments(score)) return false;
  if (!ReadGridAndPatterns(score, v)) return false;
  // Has to come before the old bar table, which keeps the time signatures these changes give to
  // the bars.
  if (v < kStaffKeysVersion && !ReadOldKeyAndTimeChanges(score, v, oldKey, oldNumerator, oldDenominator))
    return false;
  SkipInStream(1);
  const uint8_t setting = ReadByte();
  if (document) document->file.scoreSetting = setting;
  f.byte11 = ReadByte();
  SkipInStream(3);
  if (v >= 2336) f.byte12 = ReadByte();
  if (v >= 2128) {
    // The new collection takes the place of any present one, so that one is released first.
    if ((*score)->collection) ReleaseCollection((*score)->collection);
    (*score)->collection = ReadCollection();
  }
  if (v >= kStaffKeysVersion) {
    if (!ReadBarTable(score)) return false;
  } else if (v >= 515) {
    if (!ReadOldBarTable(score, v)) return false;
  } else {
    // Files before 515 have no bar table, only one byte to step over.
    SkipInStream(1);
  }
  // Only possible after the bar table is in place, because the widths are changed where they
  // stand.
  if (v < 1856) RescaleOldBarWidths(score, oldBarScale);
  f.byte13 = ReadByte();
  if (v >= 1920 && !ReadScoreLayoutDefaults(&(*score)->layoutDefaults)) return false;
  if (!ReadPageObjects(score)) return false;
  if (v >= 2320) {
    bool failed = false;
    DisposeHandleAndClear(&(*score)->partGroups);
    (*score)->partGroups = ReadPartGroups(&failed);
    // The failed reader returned null, so the score holds no groups when the load stops here.
    if (failed) return false;
  }
  if (v >= 2336) {
    if (!ReadScoreSettings(&(*score)->settings)) return false;
    bool failed = false;
    DisposeHandleAndClear(&(*score)->rehearsalMarks);
    (*score)->rehearsalMarks = ReadRehearsalMarks(&failed);
    if (failed) return false;
  }
  if (v >= 2352) {
    ReadSettings2(&f.settings2);
    // A chord list may be present in the file. It must be read to find where the next bytes begin,
    // and its records are then freed unused.
    if (ReadByte() != 0) {
      Handle records = nullptr;
      int16_t count = 0;
      ReadChordList(&records, &count);
      if (records) DisposeHandle(records);
    }
    SkipInStream(63);
  }
  if (StreamReadEnded()) return false;

  // What the score model derives from what was read.
  RequestUpdate(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  // Bars, pages and times are settled first, as the steps below work from them.
  UpdatePartition(score, kUpdateMesures | kUpdatePages | kUpdateTimes);
  if (v < 768) ClipOldRangesToPlayedBars(score);
  // Sorting precedes the unrolling of repeats, so that the repeats are followed with the marks in
  // their final order.
  if (RenvoiCount(score) > 0) SortRenvois(score, -1);
  UnrollRepeats(score);
  CheckPlayedSequence(score);
  for (int i = 0; i < (*score)->porteeCount; ++i)
    if (PorteeHeader* h = GetPorteeHeader((*score)->portees[i])) ReportStaffCharset(h->charsetName);
  // Comes after the repeats are unrolled and the played order is checked, so the map is built on
  // the final sequence.
  RebuildTempoMap(score);
  for (int i = 0; i < (*score)->porteeCount; ++i) {
    // Line heights are not stored: the verses of the lyrics follow from them.
    Portee staff = (*score)->portees[i];
    MeasureLyricLine(staff, kTexteLyric1);
    MeasureLyricLine(staff, kTexteLyric2);
    // The order matters: the height of the saved texts replaces the one just measured for the
    // first lyric line, and the text lines are updated last, from the final heights.
    KeepPlacedVerseHeight(staff);
    UpdateLyricTextLines(staff);
  }
  return true;
}
