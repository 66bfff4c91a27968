#include "engine/files/staff_record.h"

#include <cmath>
#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/chord_lists.h"
#include "engine/files/audio_services.h"
#include "engine/files/effect_records.h"
#include "engine/files/font_specs.h"
#include "engine/files/neck_records.h"
#include "engine/files/object_records.h"
#include "engine/files/singing_blocks.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/harmonica_family.h"
#include "engine/layout/staff_heights.h"
#include "engine/layout/staff_name_measure.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

constexpr uint16_t kWriterExtras = 38448;
constexpr uint16_t kWebExport = 38449;
constexpr uint16_t kStaffChordLists = 0x9701;
constexpr uint16_t kMeasuredNamesVersion = 2320;  // older names were placed without their styles
constexpr int kChangeMapSize = 256;
constexpr int kReservedTail = 26;
constexpr int kSmallestObjet = 8;  // bytes of the shortest object record
constexpr int kObjetBlock = 1024;  // the object table grows in blocks of this many

constexpr char kEndOfFile[] = "Read error: unexpected end of file on ReadPortee";

bool Written() { return !gEngineStream.writeError; }

// The audio-track block belongs to the sound code above this library.
bool ReadTrackBlock(Portee staff, bool* reported) {
  if (gFileAudioServices.ReadStaffDigitalTrack) return gFileAudioServices.ReadStaffDigitalTrack(staff, reported);
  ReportAlert("Read data digital track : audio tracks cannot be read");
  *reported = true;
  return false;
}

bool WriteTrackBlock(Portee staff) {
  if (gFileAudioServices.WriteStaffDigitalTrack) return gFileAudioServices.WriteStaffDigitalTrack(staff);
  ReportAlert("Write error in digital track");
  return false;
}

template <typename Record>
Record* Items(Handle table) {
  return table ? reinterpret_cast<Record*>(*table) : nullptr;
}

// ---- Reading ----

struct StaffReader {
  Partition score;
  Portee staff = nullptr;
  PorteeHeader* h = nullptr;
  uint16_t v = gReadFileVersion;
  bool reported = false;  // the failure was told already
  int16_t storedHeight = 0;  // points; 0 in files that kept none
  int16_t spaceAbove = 0;    // points between the band's top and the staff's top line

  bool Fail() {
    if (!reported) ReportAlert("%s", kEndOfFile);
    if (staff && !score) FreePortee(staff);
    return false;
  }

  bool Ended() const { return StreamReadEnded(); }

  bool Create(int32_t kind, const ClefSpec& clef) {
    if (score) {
      staff = AddPortee(score, kind, static_cast<int16_t>(clef.kind));
      if (staff) ApplyClefToPortee(score, staff, 0, &clef);
    } else {
      staff = AllocPortee();
      if (staff) {
        PorteeRecord& p = **staff;
        p.flag = p.shown = 1;
        p.pan = 64;
        p.volume = 127;
        p.levelFactor = 1.0f;
        p.changeCacheIndex = -2;
        p.firstClef = static_cast<int16_t>(clef.kind);
        SetPorteeKind(kind, staff);
        KeySignature key;
        DefaultKey(&key);
        if (SetPorteeChange(staff, 0, &key, &clef, kChangeClef | kChangeKey | kChangeTime, 0, -1) < 0) {
          FreePortee(staff);
          staff = nullptr;
        }
      }
    }
    if (staff) h = GetPorteeHeader(staff);
    if (!staff || !h) {
      if (staff && !score) FreePortee(staff);
      staff = nullptr;
      ReportAlert("Read portee: Plus de place memoire");
      return false;
    }
    return true;
  }

  void ReadHeadItems() {
    PorteeRecord& p = **staff;
    p.identifier = v >= 2368 ? ReadLong() : 0;
    // Identifiers made later must not meet the one read.
    MusicDocument* document = score ? (*score)->document : nullptr;
    if (document && p.identifier > document->largestId) document->largestId = p.identifier;
    ReadStyledText(p.name, sizeof p.name);
    if (v >= 1552) {
      ReadFontSpec(&h->nameFont);
      h->nameDisplay = static_cast<uint16_t>(ReadShort());
    }
    if (v >= 1920) {
      h->optionWords[1] = ReadShort();
      h->optionWords[2] = ReadShort();
    }
    if (v >= 2336) h->optionWords[3] = ReadShort();
    if (v >= 1936) {
      ReadStyledText(p.abbreviation, sizeof p.abbreviation);
      h->optionWords[4] = ReadShort();
      h->optionWords[5] = ReadShort();
    }
    if (v >= 2336) {
      h->abbreviationDisplay = ReadShort();
      ReadFontSpec(&h->abbreviationFont);
    } else {
      h->abbreviationFont = h->nameFont;
    }
    h->optionBytes[1] = ReadByte();
    h->optionBytes[2] = ReadByte();
    p.instrument = ReadShort();
    if (v >= 2336) h->optionWords[6] = ReadShort();
    if (p.kind == kPorteeTempo) {
      p.instrument = -1;
      h->optionBytes[2] = 1;
    }
    if (v >= 2128) h->collection = ReadCollection();
    if (v >= 515) {
      h->optionFlags[1] = ReadByte() & 1;
      if (v < 2320) {
        uint8_t b = ReadByte();
        h->optionValues[1] = b & 15;
        h->optionValues[2] = b >> 4;
      }
    } else {
      SkipInStream(2);
    }
    h->optionValues[3] = ReadByte();
    h->optionBytes[3] = ReadByte();
    h->optionBytes[4] = ReadByte();
    if (h->optionBytes[4] < 3) h->optionBytes[4] = 3;
  }

  void ReadDisplayBlock(int32_t tickBase) {
    if (v >= 1872) {
      ReadBytes(h->optionBytes + 5, 7);
      h->optionWords[7] = ReadShort();
      h->optionWords[8] = ReadShort();
      if (v >= 2128) {
        h->optionBytes[12] = ReadByte();
      } else {
        h->optionWords[8] = static_cast<int16_t>(h->optionWords[8] * 4);
      }
      ReadFontSpec(&h->chordFonts[0]);
      ReadFontSpec(&h->chordFonts[1]);
      h->optionBytes[13] = ReadByte();
      h->optionBytes[14] = ReadByte();
      h->slotDirection = ReadByte();
    } else {
      uint8_t b = ReadByte();
      h->optionBytes[5] = b != 0;
      h->optionBytes[6] = (b >> 1) & 1;
      h->optionBytes[8] = b & 1;
      h->optionBytes[9] = (b >> 2) & 1;
    }
    int32_t slot = static_cast<uint16_t>(ReadShort());
    if (v >= 1872) {
      ReadString(h->optionText1, sizeof h->optionText1);
      if (v < kUtf8TextsVersion) ConvertOldText(h->optionText1, sizeof h->optionText1);
      ReadFontSpec(&h->optionText1Font);
    }
    if (v >= 1297) {
      ReadFontSpec(&h->optionFont);
      h->optionWords[9] = ReadShort();
      uint8_t flags = ReadByte();
      for (int bit = 0; bit < 3; ++bit) h->optionFlags[2 + bit] = (flags >> bit) & 1;
      h->neck = v >= 2336 ? ReadNeckDefinition() : ReadShort();
      h->optionWords[10] = ReadByte();
    }
    // An old slot value counts ticks instead of note values.
    if ((v < 515 || slot > 256) && tickBase > 0 && slot > 0) {
      if (slot < tickBase) {
        slot = tickBase / slot;
        h->slotDirection = 1;
      } else {
        slot /= tickBase;
        h->slotDirection = 0;
      }
    }
    h->slotValue = static_cast<int16_t>(slot < 0 ? 0 : slot > 256 ? 256 : slot);
  }

  void ReadSizes() {
    h->optionWords[11] = ReadShort();
    storedHeight = ReadShort();
    if (v >= 769) {
      spaceAbove = ReadShort();
      h->optionWords[12] = ReadShort();
    }
    int16_t size = ReadShort();
    (*staff)->musicSize = static_cast<int16_t>(v < 1297 ? size * 3 : size);
    if (v >= 515)
      for (int n = 15; n <= 19; ++n) h->optionBytes[n] = ReadByte();
  }

  bool GrowObjets(int32_t wanted) {
    Handle& objects = (*staff)->objects;
    int32_t capacity = objects ? static_cast<int32_t>(GetHandleSize(objects) / static_cast<Size>(sizeof(PorteeObjet))) : 0;
    if (wanted <= capacity) return true;
    int32_t blocks = wanted / kObjetBlock + 1;
    Size size = static_cast<Size>(blocks) * kObjetBlock * static_cast<Size>(sizeof(PorteeObjet));
    if (!objects) {
      objects = NewHandle(size);
      return objects != nullptr;
    }
    SetHandleSize(objects, size);
    return MemError() == noErr;
  }

  bool ReadObjets() {
    int32_t count = ReadShort();
    if (count == -1) count = ReadLong();
    if (Ended() || count < 0 || !StreamCanSupply(static_cast<uint64_t>(count) * kSmallestObjet)) return false;
    PorteeRecord& p = **staff;
    if (p.objects) SetHandleSize(p.objects, 0);
    p.objectCount = 0;
    for (int32_t i = 0; i < count; ++i) {
      PorteeObjet o;
      if (!ReadObjetParamEffet(staff, p.objectCount, &o, &p.paramEffets, &p.paramEffetCount)) return false;
      PorteeObjet* kept = Items<PorteeObjet>(p.objects);
      if ((o.pitch == kOneBarRepeatPitch || o.pitch == kTwoBarRepeatPitch) && p.objectCount > 0) {
        PorteeObjet& previous = kept[p.objectCount - 1];
        if ((previous.flags & kChordNext) && previous.pitch == o.pitch && previous.duration == o.duration) {
          if (previous.paramIndex >= 0) FreeParamEffet(staff, previous.paramIndex);
          previous = o;
          continue;
        }
      }
      if (!GrowObjets(p.objectCount + 1)) {
        ReportMemError();
        if (o.paramIndex >= 0) FreeParamEffet(staff, o.paramIndex);
        continue;
      }
      Items<PorteeObjet>(p.objects)[p.objectCount++] = o;
    }
    PorteeObjet* objects = Items<PorteeObjet>(p.objects);
    for (int32_t i = 0; i < p.objectCount; ++i) {
      PorteeObjet& o = objects[i];
      // Links are found through the owner of each effect record.
      if (ParamEffet* r = PorteeParamEffet(staff, o.paramIndex)) r->owner = i;
      if (p.kind == kPorteeGrid && o.pitch == kFillerPitch) o.pitch = kRestPitch;
      if (v < 2048 && p.kind == kPorteeTempo && o.pitch >= 0 && score) {
        int n = o.pitch == 0 ? 1 : o.pitch;
        float x = 25.0f * std::pow(1.022248561f, static_cast<float>(n - 1)) * static_cast<float>((*score)->tempo) * 0.01f;
        float whole = std::floor(x);
        o.playedLength = static_cast<int16_t>(whole < -32768.0f ? -32768.0f : whole > 32767.0f ? 32767.0f : whole);
        o.startOffset = static_cast<int16_t>((x - whole) * 32000.0f);
      }
    }
    InvalidateObjetTimes(staff, 0);
    p.contentEnd = -1;
    return !Ended();
  }

  void ReadAfterObjets() {
    uint8_t b = ReadByte();
    h->optionFlags[5] = b & 1;
    h->optionBytes[20] = b >> 1;
    if (v >= 1872) {
      ReadString(h->optionText2, sizeof h->optionText2);
      if (v < kUtf8TextsVersion) ConvertOldText(h->optionText2, sizeof h->optionText2);
      ReadFontSpec(&h->optionText2Font);
      h->optionWords[13] = ReadShort();
    }
    if (v >= 2400) {
      ReadBytes(h->optionFlagTable, 7);
      SkipInStream(32);
    } else {
      std::memset(h->optionFlagTable, ReadByte(), sizeof h->optionFlagTable);
    }
  }

  // Lists whose count the file gives: each record is read and kept as it
  // arrives, so a count larger than the data fails at the data's end.
  template <typename Record, typename ReadOne>
  bool ReadList(Handle* table, int16_t* count, ReadOne read) {
    int n = static_cast<uint16_t>(ReadShort());
    if (Ended()) return false;
    for (int i = 0; i < n; ++i) {
      Record r;
      if (!read(&r)) return false;
      if (!AppendRecord(table, count, &r, sizeof r)) ReportMemError();
    }
    return true;
  }

  bool ReadLists(bool graphics) {
    auto freeText = [](TexteRecord* t) { DisposeHandleAndClear(&t->characters); };
    if (!ReadList<TexteRecord>(&(*staff)->texts, &(*staff)->textCount, [&](TexteRecord* t) {
          if (!ReadTexte(t)) return false;
          if ((*staff)->textCount == INT16_MAX) freeText(t);
          return true;
        }))
      return false;
    ReadFontSpec(&h->textFont);
    if (!ReadList<ChordDiagramRecord>(&h->diagrams, &(*staff)->chordDiagramCount, ReadChordDiagram)) return false;
    if (graphics &&
        !ReadList<GraphicObject>(&h->graphics, &(*staff)->graphicCount, [&](GraphicObject* g) {
          if (!ReadGraphicObject(g)) return false;
          if ((*staff)->graphicCount == INT16_MAX) DisposeHandleAndClear(&g->picture);
          return true;
        }))
      return false;
    return !Ended();
  }

  // A table read with its staff serves that staff alone.
  bool ReadFamily() {
    const bool read = ReadFamilyBlock();
    if (h->family) reinterpret_cast<FamilyRecord*>(*h->family)->shared = 0;
    return read;
  }

  bool ReadFamilyBlock() {
    FamilyRecord f;
    std::memset(&f, 0, sizeof f);
    if (!ReadFamilyRecord(&f)) return !Ended();
    int32_t kind = (*staff)->kind;
    if (f.code == 3000) ReportMessageByCode(438);
    const char* fault = f.code == kHarmonicaFamily ? HarmonicaSettingsFault(f.harmonica) : nullptr;
    if (fault) LogLine("Staff %d: its harmonica family is not installed: %s", (*staff)->index, fault);
    if (kind == 2 || kind == 3 || f.code == 3000 || fault) {
      DisposeHandleAndClear(&f.strings);
      return true;
    }
    if (h->family) {
      FamilyRecord* old = reinterpret_cast<FamilyRecord*>(*h->family);
      DisposeHandleAndClear(&old->strings);
      DisposeHandleAndClear(&old->buttons);
    } else {
      h->family = NewHandleClear(sizeof f);
      if (!h->family) {
        DisposeHandleAndClear(&f.strings);
        ReportMemError();
        return true;
      }
    }
    f.familyFlag = 1;
    std::memcpy(*h->family, &f, sizeof f);
    SetPorteeFamily(staff, f.code);
    return true;
  }

  void ReadLyricItems() {
    PorteeRecord& p = **staff;
    p.lyricLines = ReadByte();
    TexteRecord* texts = Textes(staff);
    for (int i = 0; i < TexteCount(staff); ++i) {
      if (!p.lyricLines) {
        if (texts[i].lineKind == 1) texts[i].lineKind = 0;
      } else if (v < 1298) {
        texts[i].lineKind = 1;
        if (texts[i].characters)
          for (char* c = *texts[i].characters; *c; ++c)
            if (*c == '_') *c = '^';
      }
    }
    if (v >= 1298) {
      ReadFontSpec(&p.lyricSettings[0].font);
      if (v >= 1872) ReadFontSpec(&p.lyricSettings[1].font);
    } else {
      p.lyricSettings[0].font = p.lyricSettings[1].font = h->textFont;
    }
    if (v >= 1536) h->optionBytes[21] = ReadByte();
    h->optionBytes[22] = ReadByte();
    ReadShort();  // the space below the lines: the height less the bottom-line offset
  }

  bool ReadSoundsAndDynamics() {
    if (v >= 1536 && !ReadList<PorteeSoundRecord>(&h->sounds, &h->soundCount, [&](PorteeSoundRecord* r) {
          return ReadSoundRecord(staff, r);
        }))
      return false;
    if (v >= 1552 && !ReadDynamics()) return false;
    if (v >= 1584 && !ReadEffetList(&(*staff)->effets, &(*staff)->effetCount)) return false;
    return true;
  }

  bool ReadDynamics() {
    int n = static_cast<uint16_t>(ReadShort());
    if (Ended()) return false;
    const float size = static_cast<float>((*staff)->musicSize) / 72.0f;
    for (int i = 0; i < n; ++i) {
      DynamicRecord d;
      if (!ReadDynamic(&d)) return false;
      if (v <= 2403) {
        // The top and bottom become relative to the staff's size.
        int32_t top = TruncatedValue(static_cast<float>(d.top) * size);
        d.bottom = TruncatedValue((static_cast<float>(d.bottom) - static_cast<float>(d.top)) * size +
                                  static_cast<float>(top));
        d.top = top;
      }
      int index = NewDynamic(staff);
      if (index < 0) {
        ReportMemError();
        continue;
      }
      Dynamics(staff)[index] = d;
    }
    return true;
  }

  bool ReadChanges() {
    int n = static_cast<uint16_t>(ReadShort());
    if (Ended()) return false;
    DisposePorteeChanges(staff);
    PorteeRecord& p = **staff;
    for (int i = 0; i < n; ++i) {
      PorteeChange c;
      std::memset(&c, 0, sizeof c);
      c.bar = ReadShort();
      c.clef.kind = ReadByte();
      c.clef.line = static_cast<int8_t>(ReadByte());
      c.clef.octave = static_cast<int8_t>(ReadByte());
      c.clef.referencePitch = ReadByte();
      if (v >= 2048) c.clef.size = ReadByte();
      if (v >= 2128) c.clef.hidden = ReadByte();
      c.shownFlags = ReadByte();
      if (v >= 2368) c.changeFlags = ReadByte();
      c.changeValue = ReadByte();
      ReadBytes(c.key.accidentals, 7);
      c.key.tonicStep = ReadByte();
      c.key.tonicAccidental = ReadByte();
      c.key.mode = ReadByte();
      c.key.cancelStyle = ReadByte();
      c.attachment = -1;
      if (v >= 2400) {
        if (ReadByte() == 1) {
          ParamEffet effect;
          if (!ReadParamEffet(staff, &effect)) return false;
          int slot = NewParamEffet(&p.paramEffetCount, &p.paramEffets);
          if (slot >= 0) {
            Items<ParamEffet>(p.paramEffets)[slot] = effect;
            c.attachment = static_cast<int16_t>(slot);
          } else {
            FreeParamEffetSymbols(&effect);
            ReportMemError();
          }
        }
        for (int16_t& entry : c.verseOfPass) entry = ReadShort();
      } else {
        for (int k = 0; k < kChangeMapSize; ++k) c.verseOfPass[k] = static_cast<int16_t>(k);
      }
      if (Ended()) {
        if (c.attachment >= 0) FreeParamEffet(staff, c.attachment);
        return false;
      }
      if (!AppendRecord(&p.changes, &p.changeCount, &c, sizeof c)) {
        if (c.attachment >= 0) FreeParamEffet(staff, c.attachment);
        ReportMemError();
      }
    }
    // A bar holds one change: a later record at the same bar is dropped.
    for (int i = 1; i < p.changeCount;) {
      PorteeChange* changes = PorteeChanges(staff);
      if (changes[i].bar != changes[i - 1].bar) {
        ++i;
        continue;
      }
      if (changes[i].attachment >= 0) FreeParamEffet(staff, changes[i].attachment);
      std::memmove(changes + i, changes + i + 1, (p.changeCount - i - 1) * sizeof(PorteeChange));
      --p.changeCount;
    }
    p.changeCacheIndex = -2;
    return true;
  }

  void ReadGroupItems() {
    h->optionWords[14] = ReadShort();
    if (h->optionWords[14] < 1) h->optionWords[14] = 1;
    h->optionWords[15] = ReadShort();
    h->optionBytes[23] = ReadByte();
    h->optionBytes[24] = ReadByte();
    h->optionWords[16] = ReadShort();
    if (h->optionWords[16] < 0) h->optionWords[16] = 0;
    (*staff)->groupRole = ReadByte();
    h->groupLink = ReadByte();
  }

  void ReadDrawingItems() {
    if (v >= 1873) {
      // The lines -5 to 10 that are drawn, then the first and the last.
      ReadBytes(h->linesShown, 16);
      h->firstLine = ReadShort();
      h->lastLine = ReadShort();
    }
    h->optionFlags[8] = 1;
    if (v >= 1904) {
      uint8_t b = ReadByte();
      h->optionFlags[6] = b & 1;
      h->optionFlags[7] = (b >> 1) & 1;
      h->optionBytes[25] = ReadByte();
      if (v >= 2128) {
        uint8_t m = ReadByte();
        h->optionFlags[8] = m & 1;
        if (v > 2400) {
          h->optionFlags[9] = (m >> 2) & 1;
          h->optionFlags[10] = (m >> 3) & 1;
          h->optionFlags[11] = (m >> 4) & 1;
        } else {
          if (m & 2) h->optionValues[4] = 2;
          h->optionFlags[9] = (m >> 2) & 1;
          h->optionFlags[10] = (m >> 3) & 1;
        }
      }
      h->optionWords[19] = ReadByte();
      h->optionBytes[26] = ReadByte();
      h->optionBytes[27] = ReadByte();
    }
  }

  bool ReadLateItems() {
    if (v >= 2048) {
      h->optionBytes[28] = ReadByte();
      ReadString(h->charsetName, sizeof h->charsetName);
      if (!ReadPorteeParamCurves(&h->curveCount, &h->curves)) return false;
    }
    uint8_t b = ReadByte();
    h->optionFlags[12] = b & 1;
    h->optionFlags[13] = !(b & 2);
    b = ReadByte();
    h->optionFlags[14] = b & 1;
    h->optionBytes[29] = (b >> 1) & 3;
    h->optionBytes[30] = ReadByte();
    h->optionBytes[31] = ReadByte();
    int byte32 = ReadByte() - 1;
    h->optionBytes[32] = static_cast<uint8_t>(byte32 < 0 ? 25 : byte32);
    b = ReadByte();
    h->optionBytes[33] = b == 0 ? 12 : b & 31;
    h->optionBytes[34] = b == 0 ? 6 : b >> 5;
    if (v >= 1840) {
      if (!ReadSingingBlock(staff)) return false;
    } else {
      int32_t kind = (*staff)->kind;
      bool lyric = (*staff)->lyricLines || h->optionWords[10];
      (*staff)->singing = ((kind == kPorteeNormal || kind == kPorteeTablature) && lyric) || kind == kPorteeVoice ||
                (kind == 3 && (*staff)->lyricLines);
    }
    if (v >= 2320) h->breakMarks = ReadBreakMarks();
    if (v >= 2368) {
      h->optionBytes[35] = static_cast<uint8_t>(ReadShort());
      h->optionBytes[36] = static_cast<uint8_t>(ReadShort());
    }
    return !Ended();
  }

  bool ReadTail() {
    h->optionValues[5] = ReadLong();
    uint8_t b = ReadByte();
    if (v > 2400) h->optionValues[4] = b;
    if (v >= kWebExport) {
      h->webExport = ReadByte();
      h->optionBytes[37] = ReadByte();
    } else {
      SkipInStream(2);
    }
    if (v > kCurrentFileVersion) h->optionBytes[38] = ReadByte();
    if (ReadByte()) {
      Handle records = nullptr;
      int16_t count = 0;
      if (!ReadChordList(&records, &count) && Ended()) return false;
      if (v >= kStaffChordLists) {
        h->chordRecords = records;
        h->chordRecordCount = count;
      } else {
        DisposeHandleAndClear(&records);
      }
    }
    h->optionBytes[39] = ReadByte();
    h->optionBytes[40] = ReadByte();
    SkipInStream(kReservedTail);
    return !Ended();
  }
};

// Each diagram names the document's chord record with its identifier; a
// diagram whose record is not there brings one made from its own shape.
void LinkChordDiagrams(Portee staff) {
  for (int i = 0; i < (*staff)->chordDiagramCount; ++i) {
    ChordDiagramRecord d = ChordDiagrams(staff)[i];
    int found = -1;
    for (int k = 0; k < CountChordDiagramDefs(gChordDiagramDefs) && found < 0; ++k)
      if (Items<ChordDiagramDef>(gChordDiagramDefs)[k].id == d.id) found = k;
    if (found < 0) {
      found = NewChordDiagramDef();
      if (found < 0) {
        ReportMemError();
        return;
      }
      ChordDiagramDef& made = Items<ChordDiagramDef>(gChordDiagramDefs)[found];
      made.chord = d.chord;
      std::memcpy(made.fingers, d.fingers, sizeof made.fingers);
      made.firstFret = d.firstFret;
      made.dotCount = static_cast<uint8_t>(d.dotCount < kMaxDiagramDots ? d.dotCount : kMaxDiagramDots);
      std::memcpy(made.dots, d.dots, static_cast<size_t>(made.dotCount) * 3);
      // The record answers to the diagram's identifier; files without one
      // name it by its shape.
      made.id = d.id != 0 ? d.id : HashChordDiagramDef(&made);
      d.id = made.id;
    }
    d.defIndex = static_cast<int16_t>(found);
    ChordDiagrams(staff)[i] = d;
  }
}

// ---- Writing ----

void WriteOptionBytes(const PorteeHeader* h, int first, int last) {
  for (int n = first; n <= last; ++n) WriteByte(h->optionBytes[n]);
}

void WriteChanges(Portee staff) {
  const int count = PorteeChangeCount(staff);
  WriteShort(count);
  const PorteeRecord& p = **staff;
  for (int i = 0; i < count; ++i) {
    const PorteeChange& c = PorteeChanges(staff)[i];
    WriteShort(c.bar);
    WriteByte(c.clef.kind);
    WriteByte(c.clef.line);
    WriteByte(c.clef.octave);
    WriteByte(c.clef.referencePitch);
    WriteByte(c.clef.size);
    WriteByte(c.clef.hidden);
    WriteByte(c.shownFlags);
    WriteByte(c.changeFlags);
    WriteByte(c.changeValue);
    WriteBytes(c.key.accidentals, 7);
    WriteByte(c.key.tonicStep);
    WriteByte(c.key.tonicAccidental);
    WriteByte(c.key.mode);
    WriteByte(c.key.cancelStyle);
    const bool attached = c.attachment >= 0 && c.attachment < p.paramEffetCount;
    WriteByte(attached ? 1 : 0);
    if (attached) WriteParamEffet(Items<ParamEffet>(p.paramEffets) + c.attachment);
    for (int16_t entry : c.verseOfPass) WriteShort(entry);
  }
}

}  // namespace

Portee ReadPortee(Partition score, bool graphics, int32_t tickBase) {
  ClearStreamReadEnd();
  StaffReader r{score};
  const uint16_t v = r.v;
  int32_t kind = static_cast<uint16_t>(ReadShort());
  if (r.Ended()) {
    r.Fail();
    return nullptr;
  }
  ClefSpec clef;
  DefaultClef(&clef);
  clef.kind = kClefG;
  clef.octave = 0;
  if (v < 1552 && (kind == 1 || kind == 5 || kind == 6)) {
    clef.kind = kind == 1 ? kClefF : kClefC;
    if (kind == 6) clef.octave = 1;
    kind = kPorteeNormal;
  }
  clef.referencePitch = static_cast<uint8_t>(GetClefReferencePitch(&clef));
  if (!r.Create(kind, clef)) return nullptr;
  Portee staff = r.staff;
  r.ReadHeadItems();
  r.ReadDisplayBlock(tickBase);
  // The display block's first byte says whether the chord-symbol line is on.
  (*staff)->lyricLines2 = r.h->optionBytes[5] != 0;
  r.ReadSizes();
  if (r.Ended() || !r.ReadObjets()) return r.Fail(), nullptr;
  r.ReadAfterObjets();
  if (r.Ended() || !r.ReadLists(graphics) || !r.ReadFamily()) return r.Fail(), nullptr;
  r.h->layoutState[0] = 0;
  r.h->layoutState[1] = 1;
  r.h->layoutState[2] = 0;
  if (v < 1280) {
    if (r.Ended()) return r.Fail(), nullptr;
    RestoreStoredPorteeHeights(staff, r.storedHeight, r.spaceAbove);
    LinkChordDiagrams(staff);
    MeasurePorteeName(staff);
    return staff;
  }
  r.ReadLyricItems();
  if (r.Ended() || !r.ReadSoundsAndDynamics()) return r.Fail(), nullptr;
  if (v >= 1552 && !r.ReadChanges()) return r.Fail(), nullptr;
  r.ReadGroupItems();
  if (kind == kPorteeAudioTrack && v >= 1792 && !ReadTrackBlock(staff, &r.reported)) return r.Fail(), nullptr;
  r.ReadDrawingItems();
  if (!r.ReadLateItems()) return r.Fail(), nullptr;
  if (v >= 2400 && !r.ReadTail()) return r.Fail(), nullptr;
  if (r.Ended()) return r.Fail(), nullptr;
  // The bottom line and the text offsets follow from the stored height and
  // room above the lines, once the staff's size and lyric lines are known.
  RestoreStoredPorteeHeights(staff, r.storedHeight, r.spaceAbove);
  LinkChordDiagrams(staff);
  if (v < kMeasuredNamesVersion) MeasurePorteeName(staff);
  return staff;
}

bool WritePortee(Portee staff) {
  const uint16_t v = gWriteFileVersion;
  PorteeHeader* h = GetPorteeHeader(staff);
  if (!h) return false;
  const PorteeRecord& p = **staff;
  WriteShort(p.kind);
  WriteLong(p.identifier);
  WriteString(p.name);
  WriteFontSpec(&h->nameFont);
  WriteShort(h->nameDisplay);
  WriteShort(h->optionWords[1]);
  WriteShort(h->optionWords[2]);
  WriteShort(h->optionWords[3]);
  WriteString(p.abbreviation);
  WriteShort(h->optionWords[4]);
  WriteShort(h->optionWords[5]);
  WriteShort(h->abbreviationDisplay);
  WriteFontSpec(&h->abbreviationFont);
  WriteOptionBytes(h, 1, 2);
  WriteShort(p.instrument);
  WriteShort(h->optionWords[6]);
  WriteCollection(h->collection);
  WriteByte(h->optionFlags[1] & 1);
  WriteByte(h->optionValues[3]);
  WriteOptionBytes(h, 3, 4);
  h->optionBytes[5] = p.lyricLines2 != 0;
  WriteOptionBytes(h, 5, 11);
  WriteShort(h->optionWords[7]);
  WriteShort(h->optionWords[8]);
  WriteByte(h->optionBytes[12]);
  WriteFontSpec(&h->chordFonts[0]);
  WriteFontSpec(&h->chordFonts[1]);
  WriteOptionBytes(h, 13, 14);
  WriteByte(h->slotDirection);
  WriteShort(h->slotValue);
  WriteString(h->optionText1);
  WriteFontSpec(&h->optionText1Font);
  WriteFontSpec(&h->optionFont);
  WriteShort(h->optionWords[9]);
  WriteByte((h->optionFlags[2] & 1) | (h->optionFlags[3] & 1) << 1 | (h->optionFlags[4] & 1) << 2);
  WriteNeckDefinition(h->neck);
  WriteByte(h->optionWords[10]);
  WriteShort(h->optionWords[11]);
  WriteShort(p.metrics.height.nominal);
  WriteShort(GetPorteeSpaceAbove(staff));
  WriteShort(h->optionWords[12]);
  WriteShort(p.musicSize);
  WriteOptionBytes(h, 15, 19);
  if (p.objectCount <= INT16_MAX) {
    WriteShort(p.objectCount);
  } else {
    WriteShort(-1);
    WriteLong(p.objectCount);
  }
  for (int32_t i = 0; i < p.objectCount; ++i)
    WriteObjet(Items<PorteeObjet>(p.objects) + i, p.paramEffets, p.paramEffetCount);
  WriteByte((h->optionFlags[5] & 1) | h->optionBytes[20] << 1);
  WriteString(h->optionText2);
  WriteFontSpec(&h->optionText2Font);
  WriteShort(h->optionWords[13]);
  WriteBytes(h->optionFlagTable, 7);
  uint8_t reserved[32] = {};
  if (v >= kWriterExtras) reserved[0] = static_cast<uint8_t>(h->optionValues[4]);
  WriteBytes(reserved, sizeof reserved);
  WriteShort(TexteCount(staff));
  for (int i = 0; i < TexteCount(staff); ++i) WriteTexte(Textes(staff) + i);
  WriteFontSpec(&h->textFont);
  WriteShort(p.chordDiagramCount);
  for (int i = 0; i < p.chordDiagramCount; ++i) WriteChordDiagram(Items<ChordDiagramRecord>(h->diagrams) + i);
  WriteShort(p.graphicCount);
  for (int i = 0; i < p.graphicCount; ++i) WriteGraphicObject(Items<GraphicObject>(h->graphics) + i);
  WriteFamilyRecord(h->family ? reinterpret_cast<const FamilyRecord*>(*h->family) : nullptr);
  WriteByte(p.lyricLines);
  WriteFontSpec(&p.lyricSettings[0].font);
  WriteFontSpec(&p.lyricSettings[1].font);
  WriteOptionBytes(h, 21, 22);
  WriteShort(GetPorteeSpaceBelow(staff));
  WriteShort(h->soundCount);
  for (int i = 0; i < h->soundCount; ++i) WriteSoundRecord(Items<PorteeSoundRecord>(h->sounds) + i);
  WriteShort(DynamicCount(staff));
  for (int i = 0; i < DynamicCount(staff); ++i) WriteDynamic(Dynamics(staff) + i, p.musicSize);
  WriteEffetList(p.effets, EffetCount(staff));
  WriteChanges(staff);
  WriteShort(h->optionWords[14]);
  WriteShort(h->optionWords[15]);
  WriteOptionBytes(h, 23, 24);
  WriteShort(h->optionWords[16]);
  WriteByte(p.groupRole);
  WriteByte(h->groupLink);
  const bool written = p.kind != kPorteeAudioTrack || WriteTrackBlock(staff);
  WriteBytes(h->linesShown, 16);
  WriteShort(h->firstLine);
  WriteShort(h->lastLine);
  WriteByte((h->optionFlags[6] & 1) | (h->optionFlags[7] & 1) << 1);
  WriteByte(h->optionBytes[25]);
  WriteByte((h->optionFlags[8] & 1) | (h->optionFlags[9] & 1) << 2 | (h->optionFlags[10] & 1) << 3 |
            (h->optionFlags[11] & 1) << 4);
  WriteByte(h->optionWords[19]);
  WriteOptionBytes(h, 26, 27);
  WriteByte(h->optionBytes[28]);
  WriteString(h->charsetName);
  WritePorteeParamCurves(h->curves, h->curveCount);
  WriteByte((h->optionFlags[12] & 1) | (h->optionFlags[13] ? 0 : 2));
  WriteByte((h->optionFlags[14] & 1) | (h->optionBytes[29] & 3) << 1);
  WriteOptionBytes(h, 30, 31);
  WriteByte(h->optionBytes[32] + 1);
  WriteByte((h->optionBytes[33] & 31) | h->optionBytes[34] << 5);
  WriteSingingBlock(staff);
  WriteBreakMarks(h->breakMarks);
  WriteShort(h->optionBytes[35]);
  WriteShort(h->optionBytes[36]);
  if (v >= 2400) {
    WriteLong(h->optionValues[5]);
    WriteByte(v > 2400 ? h->optionValues[4] : 0);
    WriteByte(h->webExport);
    WriteByte(h->optionBytes[37]);
    if (v >= kStaffChordLists) WriteByte(h->optionBytes[38]);
    if (v >= kStaffChordLists && h->chordRecordCount > 0) {
      WriteByte(1);
      WriteChordList(h->chordRecords, h->chordRecordCount);
    } else {
      WriteByte(0);
    }
    WriteOptionBytes(h, 39, 40);
    const uint8_t zeros[kReservedTail] = {};
    WriteBytes(zeros, sizeof zeros);
  }
  return written && Written();
}
