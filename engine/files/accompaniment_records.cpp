#include "engine/files/accompaniment_records.h"

#include <cstring>
#include <initializer_list>

#include "engine/files/byte_stream.h"
#include "engine/files/effect_records.h"
#include "engine/files/font_specs.h"
#include "engine/files/object_records.h"
#include "engine/files/staff_record.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

constexpr uint16_t kUseLists = 768;
constexpr uint16_t kStaffPatterns = 2128;
constexpr int16_t kLastBar = 7998;

bool Written() { return !gEngineStream.writeError; }

// A 64-byte name: old files' Mac Roman made UTF-8, at most 63 characters.
void ReadName(char name[64]) {
  ReadString(name, 64);
  if (gReadFileVersion < kUtf8TextsVersion) ConvertOldText(name, 64);
}

void WriteName(const char* name) {
  char copy[64];
  std::memcpy(copy, name, sizeof copy);
  copy[63] = 0;
  WriteString(copy);
}

int32_t ReadTicks() {
  if (gReadFileVersion >= 800) return ReadLong();
  return static_cast<uint16_t>(ReadShort()) * 420;
}

bool AddUseEntry(UseList* list, const UseEntry& entry) {
  if (!AppendRecord(&list->entries, &list->entryCount, &entry, sizeof entry)) {
    ReportMemError();
    return false;
  }
  return true;
}

// Objects of files before 2128, each with its effect record, into a table.
// The table is made for the whole count at once (the caller has checked
// that the bytes left can hold it) and cut to the objects read.
bool ReadOldObjets(int count, Handle* objects, int32_t* objectCount, Handle* effects, int16_t* effectCount) {
  if (count <= 0) return true;
  const int32_t first = *objectCount;
  const Size bytes = static_cast<Size>((static_cast<int64_t>(first) + count) * sizeof(PorteeObjet));
  if (!*objects) *objects = NewHandle(0);
  if (*objects) SetHandleSize(*objects, bytes);
  if (!*objects || MemError() != noErr) {
    ReportMemError();
    return false;
  }
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    PorteeObjet o;
    ok = ReadObjetParamEffet(nullptr, i, &o, effects, effectCount);
    if (ok) reinterpret_cast<PorteeObjet*>(**objects)[(*objectCount)++] = o;
  }
  SetHandleSize(*objects, static_cast<Size>(*objectCount * sizeof(PorteeObjet)));
  return ok;
}

}  // namespace

bool WriteGridPattern(const GridPattern* p) {
  WriteName(p->name);
  WriteLong(p->period);
  WriteLong(p->barLength);
  WriteShort(p->staffKind);
  for (int16_t value : p->values) WriteShort(value);
  if (!p->staff) return false;
  return WritePortee(p->staff) && Written();
}

bool ReadGridPattern(GridPattern* p) {
  const uint16_t v = gReadFileVersion;
  std::memset(p, 0, sizeof *p);
  ReadName(p->name);
  p->period = ReadTicks();
  p->barLength = ReadTicks();
  int16_t kind = ReadShort();
  if (v < 1552) kind = kind == 1 ? kPorteeGrid : 1;
  p->staffKind = kind;
  for (int16_t& value : p->values) value = ReadShort();
  if (StreamReadEnded()) return false;
  if (v >= kStaffPatterns) {
    p->staff = ReadPortee(nullptr, true, 0);
    return p->staff != nullptr;
  }
  p->staff = AllocPortee();
  if (!p->staff) {
    ReportAlert("NewPtr: plus de place memoire");
    return false;
  }
  SetPorteeKind(p->staffKind, p->staff);
  int count = static_cast<uint16_t>(ReadShort());
  PorteeRecord& s = **p->staff;
  int32_t objectCount = 0;
  bool ok = ReadOldObjets(count, &s.objects, &objectCount, &s.paramEffets, &s.paramEffetCount);
  s.objectCount = objectCount;
  return ok && !StreamReadEnded();
}

bool WriteChordGridPart(const ChordGridPart* part) {
  WriteName(part->name);
  WriteShort(part->chordSource);
  WriteShort(part->kind);
  WriteShort(part->pattern ? 1 : 0);
  WriteShort(part->octave);
  WriteByte(part->chordFlag);
  WriteByte(0);
  if (part->pattern && !WriteGridPattern(part->pattern)) return false;
  WriteShort(part->instrument);
  return Written();
}

bool ReadChordGridPart(ChordGridPart* part, UseList* gridUse, int index) {
  const uint16_t v = gReadFileVersion;
  std::memset(part, 0, sizeof *part);
  part->generatedStaff = -1;
  ReadName(part->name);
  bool deleted = false;
  if (v < kUseLists) deleted = ReadByte() == 0;
  part->chordSource = ReadShort();
  part->kind = ReadShort();
  bool patterned = ReadShort() == 1;
  part->octave = ReadShort();
  part->chordFlag = ReadByte();
  ReadByte();
  if (patterned) {
    auto* pattern = reinterpret_cast<GridPattern*>(NewPtrClear(sizeof(GridPattern)));
    if (!pattern) {
      ReportAlert("NewPtr: plus de place memoire");
      return false;
    }
    part->pattern = pattern;
    if (!ReadGridPattern(pattern)) return false;
  }
  if (v >= kUseLists) {
    part->instrument = ReadShort();
    return !StreamReadEnded();
  }
  SkipInStream(6 + 2);
  part->instrument = ReadShort();
  SkipInStream(10);
  int ranges = static_cast<uint16_t>(ReadShort());
  for (int i = 0; i < ranges && !StreamReadEnded(); ++i) {
    UseEntry entry{};
    entry.owner = static_cast<int16_t>(index);
    entry.index = static_cast<int16_t>(index);
    entry.firstBar = ReadShort();
    entry.lastBar = ReadShort();
    if (entry.lastBar > kLastBar) entry.lastBar = kLastBar;
    if (entry.lastBar >= entry.firstBar && !StreamReadEnded()) AddUseEntry(gridUse, entry);
  }
  SkipInStream(6);
  // Only the owners the flags cover can be marked.
  if (deleted && index >= 0 && index < kUseListOwners) gridUse->deleted[index] = 1;
  DeleteEmptyRanges(gridUse);
  return !StreamReadEnded();
}

bool WriteUseList(const UseList* list) {
  WriteShort(list->values[1]);
  WriteShort(list->values[2]);
  WriteByte(list->listByte);
  WriteBytes(list->deleted, kUseListOwners);
  int16_t largest = 0;
  const UseEntry* entries = list->entries ? reinterpret_cast<const UseEntry*>(*list->entries) : nullptr;
  for (int i = 0; i < list->entryCount; ++i)
    if (entries[i].lastBar > largest) largest = entries[i].lastBar;
  WriteShort(largest);
  for (int n = 4; n <= 8; ++n) WriteShort(list->values[n]);
  WriteShort(list->entryCount);
  for (int i = 0; i < list->entryCount; ++i) {
    const UseEntry& e = entries[i];
    for (int16_t value : {e.owner, e.firstBar, e.lastBar, e.startOffset, e.index, e.value6, e.value7}) WriteShort(value);
  }
  WriteEffetList(list->effets, list->effetCount);
  return Written();
}

namespace {

bool RefuseUseList(UseList* read, UseList* list, const char* why) {
  ReportAlert("ReadUseList: %s", why);
  FreeUseList(read);
  *list = *read;
  return false;
}

}  // namespace

bool ReadUseList(UseList* list) {
  // The list is filled only once it has read whole; a failing one is empty.
  UseList read;
  InitUseList(&read);
  read.values[1] = ReadShort();
  read.values[2] = ReadShort();
  read.listByte = ReadByte();
  ReadBytes(read.deleted, kUseListOwners);
  for (int n = 3; n <= 8; ++n) read.values[n] = ReadShort();
  int count = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded()) return RefuseUseList(&read, list, "the file ends inside the ranges");
  if (!StreamCanSupply(static_cast<uint64_t>(count) * 14)) return RefuseUseList(&read, list, "more ranges than the file holds");
  for (int i = 0; i < count; ++i) {
    UseEntry e{};
    e.owner = ReadShort();
    e.firstBar = ReadShort();
    e.lastBar = ReadShort();
    e.startOffset = ReadShort();
    e.index = ReadShort();
    e.value6 = ReadShort();
    e.value7 = ReadShort();
    if (StreamReadEnded()) return RefuseUseList(&read, list, "the file ends inside the ranges");
    if (!AddUseEntry(&read, e)) return RefuseUseList(&read, list, "no memory for the ranges");
  }
  if (gReadFileVersion >= 1584 && !ReadEffetList(&read.effets, &read.effetCount))
    return RefuseUseList(&read, list, "the file ends inside the effects");
  if (StreamReadEnded()) return RefuseUseList(&read, list, "the file ends inside the ranges");
  *list = read;
  return true;
}

bool ReadOldPatternRanges(UseList* list) {
  int count = static_cast<uint16_t>(ReadShort());
  for (int i = 0; i < count && !StreamReadEnded(); ++i) {
    UseEntry e{};
    e.firstBar = ReadShort();
    e.lastBar = ReadShort();
    e.index = ReadShort();
    if (!StreamReadEnded()) AddUseEntry(list, e);
  }
  DeleteEmptyRanges(list);
  return !StreamReadEnded();
}

bool WriteGridLine(const GridLine* line) {
  int count = line->chordCount < 1 ? 1 : line->chordCount > kGridLineChords ? kGridLineChords : line->chordCount;
  WriteByte(count);
  for (int i = 0; i < count; ++i) WriteChordShape(&line->chords[i]);
  return Written();
}

bool ReadGrilleAccordPartition(GridLine* line) {
  std::memset(line, 0, sizeof *line);
  int count = ReadByte();
  if (StreamReadEnded()) return false;
  if (count == 0 || count > kGridLineChords) {
    ReportAlert("ReadGrilleAccordPartition: Bad division number");
    // The stated shapes are read into the first slot, to stay in step.
    for (int i = 0; i < count; ++i)
      if (!ReadChordShape(&line->chords[0])) break;
    line->chordCount = 1;
    return !StreamReadEnded();
  }
  line->chordCount = static_cast<uint8_t>(count);
  for (int i = 0; i < count; ++i)
    if (!ReadChordShape(&line->chords[i])) break;  // the line ends at a failing shape
  return !StreamReadEnded();
}

bool WriteChordGrid(Handle lines, int count, const FontSpec* font) {
  WriteShort(count);
  for (int i = 0; i < count; ++i) WriteGridLine(reinterpret_cast<const GridLine*>(*lines) + i);
  WriteFontSpec(font);
  return Written();
}

bool ReadChordGrid(Handle* lines, int16_t* count, FontSpec* font) {
  *lines = nullptr;
  *count = 0;
  int n = static_cast<uint16_t>(ReadShort());
  // A line takes at least its chord count byte.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(n))) return false;
  for (int i = 0; i < n; ++i) {
    GridLine line;
    if (!ReadGrilleAccordPartition(&line)) {
      DisposeHandleAndClear(lines);
      *count = 0;
      return false;
    }
    if (!AppendRecord(lines, count, &line, sizeof line)) ReportMemError();
  }
  if (gReadFileVersion >= kStaffPatterns) ReadFontSpec(font);
  return !StreamReadEnded();
}

bool WriteRhythmPattern(const RhythmPattern* p) {
  WriteByte(p->patternByte);
  WriteName(p->name);
  WriteShort(p->length);
  WriteShort(p->numerator);
  WriteShort(p->denominator);
  WriteShort(p->trackCount);
  for (int t = 0; t < p->trackCount; ++t) {
    const PatternTrack& track = reinterpret_cast<const PatternTrack*>(*p->tracks)[t];
    WriteName(track.name);
    WriteShort(track.instrument);
    // The count is read as 32 bits: a track of more than 65535 objects
    // keeps them all.
    WriteLong(track.objectCount);
    for (int32_t i = 0; i < track.objectCount; ++i)
      WriteObjet(reinterpret_cast<const PorteeObjet*>(*track.objects) + i, track.effects, track.effectCount);
  }
  return Written();
}

bool ReadRhythmPattern(RhythmPattern* p) {
  const uint16_t v = gReadFileVersion;
  std::memset(p, 0, sizeof *p);
  if (v >= kStaffPatterns) p->patternByte = ReadByte();
  ReadName(p->name);
  p->length = ReadShort();
  p->numerator = ReadShort();
  p->denominator = ReadShort();
  if (p->numerator == 0) p->numerator = 4;
  if (p->denominator == 0) p->denominator = 4;
  int tracks = static_cast<uint16_t>(ReadShort());
  for (int t = 0; t < tracks; ++t) {
    PatternTrack track{};
    ReadName(track.name);
    track.instrument = ReadShort();
    uint32_t count = static_cast<uint32_t>(ReadLong());
    // Every object takes at least eight bytes.
    if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(count) * 8)) return false;
    bool ok;
    if (v >= kStaffPatterns) {
      ok = ReadOldObjets(static_cast<int>(count), &track.objects, &track.objectCount, &track.effects,
                         &track.effectCount);
    } else {
      // Old objects come with a scratch effect record that is not kept.
      int16_t scratchCount = 0;
      Handle scratch = nullptr;
      ok = ReadOldObjets(static_cast<int>(count), &track.objects, &track.objectCount, &scratch, &scratchCount);
      for (int32_t i = 0; i < track.objectCount; ++i) reinterpret_cast<PorteeObjet*>(*track.objects)[i].paramIndex = -1;
      FreeParamEffetSymbolLists(scratch, scratchCount);
    }
    if (!ok || !AppendRecord(&p->tracks, &p->trackCount, &track, sizeof track)) {
      DisposeHandleAndClear(&track.objects);
      FreeParamEffetSymbolLists(track.effects, track.effectCount);
      return false;
    }
  }
  return !StreamReadEnded();
}
