/*
 * Moves the small records of a staff between memory and the native file stream, one reader and one
 * writer for most kinds. Readers take fields strictly in file order and branch on
 * gReadFileVersion, so a field added by a later version is either read at its place or given a
 * default. Writers put out the newest layout, apart from a few fields that depend on
 * gWriteFileVersion. Stream errors are gathered in the shared stream state: a run of reads or
 * writes goes ahead unchecked and the outcome is tested afterwards. Readers that allocate a handle
 * hand it over on success and dispose of it when the record is cut short.
 */
#include "engine/files/staff_sub_records.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/files/harmonica_block.h"
#include "engine/layout/family_handlers.h"
#include "engine/files/neck_records.h"
#include "engine/files/object_records.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/engine_messages.h"
#include "engine/model/time_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/colors.h"

namespace {

// Compared with the read version for the longer tuning entries, full colours and extra fonts, and
// with the write version for captions and the newer dynamics layout.
constexpr uint16_t kWriterExtras = 38448;

// The error flag is not cleared here, so a writer can ignore the result of its single calls and
// ask once at the end. An error left by an earlier record makes it false too.
bool Written() { return !gEngineStream.writeError; }

// The four values share one LongRect in the file; callers pass them as start, end, top and bottom,
// and WriteTimes must keep the same order.
void ReadTimes(int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  LongRect r;
  ReadLongRect(&r);
  *a = r.a;
  *b = r.b;
  *c = r.c;
  *d = r.d;
}

void WriteTimes(int32_t a, int32_t b, int32_t c, int32_t d) {
  const LongRect r{a, b, c, d};
  WriteLongRect(&r);
}

// Old files counted times in units of 420 ticks, or of 32 for some records.
void ScaleOldTimes(int32_t* start, int32_t* end, uint8_t unitByte) {
  const uint16_t v = gReadFileVersion;
  // The unit byte picks the old unit: with 0, a start of 2 in a version 600 file becomes 840; with
  // any other value it becomes 64. From version 800 a zero unit byte means the times are already
  // in ticks.
  int32_t factor = unitByte == 0 ? (v < 800 ? 420 : 1) : (v < 1297 ? 32 : 1);
  *start = ScaledTime(*start, factor);
  *end = ScaledTime(*end, factor);
}

// The neck grew from nothing, through a short number, to a full definition, so the bytes taken
// here depend on the version. A wrong branch would shift everything read after it.
void ReadNeck(int32_t* neck) {
  const uint16_t v = gReadFileVersion;
  if (v < 1297) *neck = 0;
  else if (v < 2336) *neck = ReadShort();
  else *neck = ReadNeckDefinition();
}

// Indexes outside 1 to 255 fall back to palette entry 1, so a zero byte in the file still gives a
// colour.
void PaletteColour(int index, RGBColor* colour) { GetStandardPaletteEntry(index <= 0 || index > 255 ? 1 : index, colour); }

// Each size is the limit handed to ReadString and must not exceed the 256-byte buffer. The texts
// are dropped; the calls serve to move the stream on.
void SkipStrings(std::initializer_list<int> sizes) {
  char buffer[256];
  for (int size : sizes) ReadString(buffer, size);
}

// The fingering block of a fretted family that this engine does not install.
void SkipFamily3000Block() {
  ReadShort();
  ReadByte();
  ReadByte();
  ReadShort();
  SkipStrings({64, 64, 255, 32, 32, 255});
  ReadShort();
  int pairs = static_cast<uint16_t>(ReadShort());
  int entries = static_cast<uint16_t>(ReadShort());
  SkipStrings({32, 32, 32});
  // Sixteen rows of four bytes a pair, then eight groups of four strings an entry: 2 entries make
  // 16 groups. Both counts come from the file and can reach 65535, so the end test stops the loops
  // early on a truncated stream.
  for (int row = 0; row < 16 && !StreamReadEnded(); ++row) SkipInStream(pairs * 4);
  for (int group = 0; group < 8 * entries && !StreamReadEnded(); ++group) SkipStrings({12, 36, 12, 36});
}

// Needs f->code set beforehand, because the string count check at the end treats the harmonica
// differently.
void ReadTuning(FamilyRecord* f) {
  const uint16_t v = gReadFileVersion;
  f->tuningWord1 = ReadShort();
  f->tuningWord2 = ReadShort();
  f->capo = ReadShort();
  f->tuningByte1 = ReadByte();
  f->tuningFlags = ReadByte() & 0x1F;
  f->tuningBytes2to7[0] = ReadByte();
  f->tuningBytes2to7[1] = ReadByte();
  // A first word of -1 announces a tuning spelled out in full. With any other value the block ends
  // here, and WriteTuning stops at the same place.
  if (f->tuningWord1 != -1) return;
  ReadString(f->tuningName, sizeof f->tuningName);
  f->tuningBytes2to7[2] = ReadByte();
  if (v >= kWriterExtras) f->tuningBytes2to7[3] = ReadByte();
  f->tuningBytes2to7[4] = ReadByte();
  f->tuningBytes2to7[5] = ReadByte();
  int used = 0;
  for (TuningEntry& e : f->tuning) {
    e.a = ReadByte();
    e.b = ReadByte();
    SkipInStream(2);
    // An entry takes 4 bytes before version 1872, 8 from there on, and 13 once the five extra
    // bytes are stored.
    if (v >= 1872) {
      e.c = ReadByte();
      e.d = ReadByte();
      SkipInStream(2);
    }
    if (v >= kWriterExtras) ReadBytes(e.extra, 5);
    // An entry counts as used when one of its four main bytes is non-zero; the extra bytes do not
    // matter.
    if (e.a || e.b || e.c || e.d) ++used;
  }
  // The names count from 2, as the array's own name does, so byte 6 is element 4. When the used
  // count matches byte 6 but not byte 7 the two are exchanged: with 6 entries used, a stored 6 and
  // 4 become 4 and 6, which leaves the used count in byte 7.
  uint8_t& byte6 = f->tuningBytes2to7[4];
  uint8_t& byte7 = f->tuningBytes2to7[5];
  // A harmonica keeps its keys in these bytes, not string counts.
  if (f->code != kHarmonicaFamily && used == byte6 && used != byte7) {
    uint8_t swap = byte6;
    byte6 = byte7;
    byte7 = swap;
  }
}

// Mirrors ReadTuning in its 13-byte entry form, with zeros in the four bytes an entry that the
// reader skips.
void WriteTuning(const FamilyRecord* f) {
  WriteShort(f->tuningWord1);
  WriteShort(f->tuningWord2);
  WriteShort(f->capo);
  WriteByte(f->tuningByte1);
  WriteByte(f->tuningFlags);
  WriteByte(f->tuningBytes2to7[0]);
  WriteByte(f->tuningBytes2to7[1]);
  if (f->tuningWord1 != -1) return;
  WriteString(f->tuningName);
  for (int i = 2; i < 6; ++i) WriteByte(f->tuningBytes2to7[i]);
  for (const TuningEntry& e : f->tuning) {
    const uint8_t bytes[8] = {e.a, e.b, 0, 0, e.c, e.d, 0, 0};
    WriteBytes(bytes, 8);
    WriteBytes(e.extra, 5);
  }
}

}  // namespace

// On success the record owns a new zero-terminated handle in characters, which the caller must
// dispose of. On failure no handle is left behind.
bool ReadTexte(TexteRecord* t) {
  const uint16_t v = gReadFileVersion;
  std::memset(t, 0, sizeof *t);
  ReadTimes(&t->start, &t->end, &t->top, &t->bottom);
  // Clamping comes before scaling, so the end cannot lie before the start once both are
  // multiplied.
  if (t->start < 0) t->start = 0;
  if (t->end < t->start) t->end = t->start;
  if (v < 800) {
    t->start = ScaledTime(t->start, 420);
    t->end = ScaledTime(t->end, 420);
  }
  // A negative top with a bottom at most one above it marks a text without a position: -1 and 0
  // qualify, -5 and 3 do not.
  if (t->top < 0 && static_cast<int64_t>(t->top) + 1 >= t->bottom) t->unplaced = 1;
  if (v >= 2048) {
    t->xOffset[0] = ReadShort();
    t->xOffset[1] = ReadShort();
  }
  ReadFontSpec(&t->font);
  int n = static_cast<uint16_t>(ReadShort());
  // The length comes from the file, up to 65535, and is checked against the stream before memory
  // is taken for it.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(n))) return false;
  Handle chars = NewHandle(n + 1);
  if (!chars) return false;
  char* text = *chars;
  if (!ReadBytes(text, n)) {
    DisposeHandle(chars);
    return false;
  }
  text[n] = 0;
  for (int i = 0; i < n; ++i) {
    // Before version 1824 square brackets are turned into round ones. This runs on the single-byte
    // text, ahead of the UTF-8 conversion.
    if (v < 1824 && (text[i] == '[' || text[i] == ']')) text[i] = text[i] == '[' ? '(' : ')';
  }
  if (v < kUtf8TextsVersion && n > 0) {
    // Mac Roman takes at most three UTF-8 bytes a character.
    SetHandleSize(chars, n * 3 + 1);
    // If the block could not grow, the text stays in its old encoding instead of being converted
    // without room. The pointer is fetched again afterwards because resizing can move the block.
    if (MemError() == noErr) ConvertOldText(*chars, n * 3 + 1);
    text = *chars;
    // Codes 1 to 8 become spaces. The scan ends at the first zero byte, even if the stored length
    // was greater.
    for (char* c = text; *c; ++c)
      if (static_cast<uint8_t>(*c) < 9) *c = ' ';
  }
  if (v >= 1872) {
    t->lineKind = ReadByte();
  } else if (v >= 1298) {
    uint8_t b = ReadByte();
    // In these versions any non-zero byte gives line kind 1, but the value 1 itself also asks for
    // underscores to become carets; a 2 leaves the text alone.
    t->lineKind = b == 0 ? 0 : 1;
    if (b == 1)
      for (char* c = *chars; *c; ++c)
        if (*c == '_') *c = '^';
  }
  if (v >= 2336) t->extraValue = ReadShort();
  t->owner = v >= 2368 ? ReadLong() : -2;
  if (StreamReadEnded()) {
    DisposeHandle(chars);
    return false;
  }
  // The anchors are not part of the file, so they start at -1.
  t->anchorObjet = -1;
  t->anchorOffset = -1;
  t->characters = chars;
  return true;
}

bool WriteTexte(const TexteRecord* t) {
  WriteTimes(t->start, t->end, t->top, t->bottom);
  WriteShort(t->xOffset[0]);
  WriteShort(t->xOffset[1]);
  WriteFontSpec(&t->font);
  // The length is bounded by the handle's size, so a text without a closing zero is not read
  // beyond its block. It is then cut to 65535, the most the 16-bit count can hold.
  size_t n = t->characters ? strnlen(*t->characters, static_cast<size_t>(GetHandleSize(t->characters))) : 0;
  if (n > 0xFFFF) n = 0xFFFF;
  WriteShort(static_cast<int32_t>(n));
  if (n) WriteBytes(*t->characters, static_cast<int32_t>(n));
  WriteByte(static_cast<uint8_t>(t->lineKind));
  WriteShort(t->extraValue);
  WriteLong(t->owner);
  return Written();
}

bool ReadChordShape(ChordShape* s) {
  std::memset(s, 0, sizeof *s);
  ReadNeck(&s->neckId);
  s->root = static_cast<int8_t>(ReadByte());
  s->accidental = ReadByte();
  // The bytes are signed: 0xFF widens to -1, not 255. The writer narrows them back to the same
  // byte.
  for (int16_t* v : {&s->third, &s->seventh, &s->fifth, &s->ninth}) *v = static_cast<int8_t>(ReadByte());
  // Bit 0 says whether the chord is text and the upper seven bits hold the bass: 11 gives isText 1
  // and bass 5, which WriteChordShape packs as 11 again.
  uint8_t flag = ReadByte();
  s->isText = flag & 1;
  s->bass = flag >> 1;
  s->octave = ReadByte();
  if (s->octave < 1) s->octave = 4;
  ReadString(s->text, sizeof s->text);
  if (gReadFileVersion < kUtf8TextsVersion) ConvertOldText(s->text, sizeof s->text);
  return !StreamReadEnded();
}

bool WriteChordShape(const ChordShape* s) {
  WriteNeckDefinition(s->neckId);
  WriteByte(static_cast<uint8_t>(s->root));
  WriteByte(s->accidental);
  for (int16_t v : {s->third, s->seventh, s->fifth, s->ninth}) WriteByte(static_cast<uint8_t>(v));
  WriteByte((s->isText & 1) | s->bass << 1);
  WriteByte(s->octave);
  // A text that fills its field may lack a closing zero, so a copy is terminated and written,
  // leaving the const record alone. The other writers in this file do the same with their names
  // and captions.
  char name[sizeof s->text];
  std::memcpy(name, s->text, sizeof name);
  name[sizeof name - 1] = 0;
  WriteString(name);
  return Written();
}

bool ReadChordDiagram(ChordDiagramRecord* d) {
  const uint16_t v = gReadFileVersion;
  std::memset(d, 0, sizeof *d);
  if (!ReadChordShape(&d->chord)) return false;
  ReadTimes(&d->position, &d->extent, &d->vertical, &d->height);
  if (v >= 2048) {
    d->layoutA = ReadShort();
    d->layoutB = ReadShort();
  }
  d->word3 = ReadShort();
  d->byte4 = ReadByte();
  if (v >= 515) {
    ReadBytes(d->bytes5to8, 4);
    // The last of the four bytes is the time unit, so they must be read before the times can be
    // scaled.
    if (v < 1297) ScaleOldTimes(&d->position, &d->extent, d->bytes5to8[3]);
  }
  if (v >= 1872) d->id = ReadLong();
  if (v >= 2336) {
    ReadBytes(d->fingers, 6);
    d->firstFret = ReadByte();
    d->dotCount = ReadByte();
    ReadBytes(d->dots, d->dotCount * 3);
  }
  return !StreamReadEnded();
}

bool WriteChordDiagram(const ChordDiagramRecord* d) {
  WriteChordShape(&d->chord);
  WriteTimes(d->position, d->extent, d->vertical, d->height);
  WriteShort(d->layoutA);
  WriteShort(d->layoutB);
  WriteShort(d->word3);
  WriteByte(d->byte4);
  WriteBytes(d->bytes5to8, 4);
  WriteLong(d->id);
  WriteBytes(d->fingers, 6);
  WriteByte(d->firstFret);
  WriteByte(d->dotCount);
  WriteBytes(d->dots, d->dotCount * 3);
  return Written();
}

bool ReadGraphicObject(GraphicObject* g) {
  const uint16_t v = gReadFileVersion;
  std::memset(g, 0, sizeof *g);
  if (v >= 515) {
    g->byte1 = ReadByte();
    g->pictureKind = ReadByte();
    // The picture size is tested against the stream before it is allocated; a size of 0 leaves the
    // handle null.
    uint32_t n = static_cast<uint32_t>(ReadLong());
    if (StreamReadEnded() || !StreamCanSupply(n)) return false;
    if (n > 0) {
      g->picture = NewHandle(static_cast<Size>(n));
      if (!g->picture) return false;
      if (!ReadBytes(*g->picture, static_cast<int32_t>(n))) {
        DisposeHandleAndClear(&g->picture);
        return false;
      }
    }
  } else {
    // The oldest files hold a string where later ones have the picture; it is read past to keep
    // the stream in step.
    SkipStrings({255});
  }
  g->resourceId = static_cast<uint16_t>(ReadShort());
  // Old files numbered these resources 10000 lower: a stored 128 becomes 10128, while numbers from
  // 10000 up are kept.
  if (v < 2320 && g->resourceId < 10000) g->resourceId = static_cast<uint16_t>(g->resourceId + 10000);
  ReadTimes(&g->start, &g->end, &g->top, &g->bottom);
  if (v >= 2048) {
    g->word2 = ReadShort();
    g->word3 = ReadShort();
  }
  if (v >= 515) {
    g->byte4 = ReadByte();
    g->xPosition = ReadByte();
    // In old files this byte doubles as the time unit, as the last of bytes5to8 does for a chord
    // diagram.
    if (v < 1297) ScaleOldTimes(&g->start, &g->end, g->xPosition);
  }
  if (v >= 2320) {
    for (int32_t& value : g->values6to8) value = ReadShort();
    for (int16_t& word : g->words9to14) word = ReadShort();
  }
  if (v >= 2400) {
    g->symbolId = ReadLong();
    if (v >= 2403) ReadStyledText(g->caption, sizeof g->caption);
    g->word16 = ReadShort();
    SkipInStream(14);
  }
  // Reads after the picture are not checked one by one, so a record cut short anywhere gives the
  // picture back here.
  if (StreamReadEnded()) {
    DisposeHandleAndClear(&g->picture);
    return false;
  }
  return true;
}

bool WriteGraphicObject(const GraphicObject* g) {
  WriteByte(g->byte1);
  WriteByte(g->pictureKind);
  Size n = g->picture ? GetHandleSize(g->picture) : 0;
  WriteLong(static_cast<int32_t>(n));
  if (n > 0) WriteBytes(*g->picture, static_cast<int32_t>(n));
  WriteShort(g->resourceId);
  WriteTimes(g->start, g->end, g->top, g->bottom);
  WriteShort(g->word2);
  WriteShort(g->word3);
  WriteByte(g->byte4);
  WriteByte(g->xPosition);
  for (int32_t value : g->values6to8) WriteShort(value);
  for (int16_t word : g->words9to14) WriteShort(word);
  WriteLong(g->symbolId);
  if (gWriteFileVersion >= kWriterExtras) {
    char caption[sizeof g->caption];
    std::memcpy(caption, g->caption, sizeof caption);
    caption[sizeof caption - 1] = 0;
    WriteString(caption);
  }
  WriteShort(g->word16);
  // Fills the 14 bytes that ReadGraphicObject skips at the end of the record.
  const uint8_t reserved[14] = {};
  WriteBytes(reserved, sizeof reserved);
  return Written();
}

// The record is not cleared here, unlike in the other readers: fields that an older version does
// not store keep what the caller put there. False covers both a staff without a family and a
// failed read.
bool ReadFamilyRecord(FamilyRecord* f) {
  const uint16_t v = gReadFileVersion;
  uint8_t marker = ReadByte();
  if (StreamReadEnded()) return false;
  // A zero marker means no family and nothing follows it, except in versions 769 to 1871, where
  // the record is read whatever the marker says.
  if (marker == 0 && !(v >= 769 && v < 1872)) return false;
  f->code = v >= 2336 ? ReadLong() : ReadShort();
  int n = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(n) * 2)) return false;
  // A neck has at most 16 strings: the others are read past.
  const int kept = std::min(n, kMaxFamilyStrings);
  // The block is cleared because the layout before version 1552 has no third field, which then
  // stays 0.
  f->strings = NewHandleClear(static_cast<Size>(kept * sizeof(FamilyString)));
  if (!f->strings) return false;
  FamilyString* strings = reinterpret_cast<FamilyString*>(*f->strings);
  FamilyString ignored{};
  if (v >= 1552) {
    for (int i = 0; i < n; ++i) {
      FamilyString& s = i < kept ? strings[i] : ignored;
      s.field2 = ReadShort();
      s.field1 = ReadShort();
      s.field3 = ReadShort();
    }
    f->byte1 = ReadByte();
    f->byte2 = ReadByte();
  } else {
    // The older layout stores one value for the whole neck, copied to field2 of each string,
    // followed by a single short a string.
    int16_t common = ReadShort();
    for (int i = 0; i < n; ++i) {
      FamilyString& s = i < kept ? strings[i] : ignored;
      s.field2 = common;
      s.field1 = ReadShort();
    }
  }
  for (int16_t& field : f->entry17) field = ReadShort();
  f->entry18[0] = ReadShort();
  f->entry18[2] = ReadShort();
  FontSpec& first = f->fonts[0];
  first.size = ReadShort();
  first.style = static_cast<uint8_t>(ReadShort());
  f->byte5 = ReadByte();
  if (v >= 515) {
    f->byte6 = ReadByte();
    PaletteColour(ReadByte(), &first.color);
  }
  f->markOffset = static_cast<int8_t>(ReadByte());
  if (v >= 769) {
    f->areaOffset = ReadShort();
    f->displayMode = ReadByte();
    uint8_t flags = ReadByte();
    // Bit 0 is stored directly and bit 1 inverted: a byte of 0 clears flags[1] and sets flags[2].
    // WriteFamilyRecord inverts it back.
    f->flags[1] = flags & 1;
    f->flags[2] = !(flags & 2);
  } else {
    SkipInStream(4);
  }
  f->entry18[1] = ReadShort();
  if (v >= 802) {
    ReadTuning(f);
    // Must follow ReadTuning, since the harmonica's data is taken out of the tuning fields just
    // filled.
    if (f->code == kHarmonicaFamily) TakeHarmonicaFromTuning(f);
    if (v >= 1872 && ReadByte() == 1) SkipFamily3000Block();
    if (v >= 2048) f->savedPitchSwitch = ReadByte();
    uint8_t flags = ReadByte();
    // Bits 1 and 2 are inverted: a byte of 5 sets flags[3] and flags[4] and clears flags[5], and
    // is written as 5 again.
    f->flags[3] = flags & 1;
    f->flags[4] = !(flags & 2);
    f->flags[5] = !(flags & 4);
    f->transposition = static_cast<int8_t>(ReadByte());
    f->tablatureFlags = ReadByte();
    ReadBytes(f->bytes13to16, 2);
    SkipInStream(6);
    ReadBytes(f->bytes13to16 + 2, 2);
    // The full colour replaces the palette colour set earlier from its index, so it has to come
    // later. Older files have six bytes here that are skipped.
    if (v >= kWriterExtras) {
      first.color.red = static_cast<uint16_t>(ReadShort());
      first.color.green = static_cast<uint16_t>(ReadShort());
      first.color.blue = static_cast<uint16_t>(ReadShort());
    } else {
      SkipInStream(6);
    }
    SkipInStream(13);
  }
  if (v >= kWriterExtras) {
    int16_t font = ReadShort();
    char name[254];
    ReadString(name, sizeof name);
    // The font is stored as both a number and a name, and the id used in memory is found from the
    // two.
    first.font = FontIdForName(font, name);
    ReadFontSpec(&f->fonts[1]);
    ReadFontSpec(&f->fonts[2]);
  } else {
    // Older files describe one font. The other two start as copies of it, and then the second
    // takes its own colour from byte6; the copy must come first or it would overwrite that colour.
    f->fonts[1] = f->fonts[2] = first;
    PaletteColour(f->byte6, &f->fonts[1].color);
  }
  if (StreamReadEnded()) {
    DisposeHandleAndClear(&f->strings);
    return false;
  }
  return true;
}

bool WriteFamilyRecord(const FamilyRecord* f) {
  // A lone zero marker stands for a staff without a family; ReadFamilyRecord stops after it.
  if (!f) return WriteByte(0);
  WriteByte(1);
  WriteLong(f->code);
  // The string count is not stored in the record but worked out from the size of the handle.
  int n = f->strings ? static_cast<int>(GetHandleSize(f->strings) / static_cast<Size>(sizeof(FamilyString))) : 0;
  WriteShort(n);
  for (int i = 0; i < n; ++i) {
    const FamilyString& s = reinterpret_cast<const FamilyString*>(*f->strings)[i];
    WriteShort(s.field2);
    WriteShort(s.field1);
    WriteShort(s.field3);
  }
  WriteByte(f->byte1);
  WriteByte(f->byte2);
  for (int16_t field : f->entry17) WriteShort(field);
  WriteShort(f->entry18[0]);
  WriteShort(f->entry18[2]);
  const FontSpec& first = f->fonts[0];
  WriteShort(first.size);
  WriteShort(first.style);
  WriteByte(f->byte5);
  WriteByte(f->byte6);
  WriteByte(0);  // the colour is stored in full below
  WriteByte(static_cast<uint8_t>(f->markOffset));
  WriteShort(f->areaOffset);
  WriteByte(f->displayMode);
  WriteByte((f->flags[1] ? 1 : 0) | (f->flags[2] ? 0 : 2));
  WriteShort(f->entry18[1]);
  if (f->code == kHarmonicaFamily) {
    // The harmonica's data has to be packed into the tuning fields before writing. That is done on
    // a copy, so the caller's record does not change.
    FamilyRecord harmonica = *f;
    StoreHarmonicaInTuning(&harmonica);
    WriteTuning(&harmonica);
  } else {
    WriteTuning(f);
  }
  WriteByte(0);  // no family-3000 block
  WriteByte(f->savedPitchSwitch);
  WriteByte((f->flags[3] ? 1 : 0) | (f->flags[4] ? 0 : 2) | (f->flags[5] ? 0 : 4));
  WriteByte(static_cast<uint8_t>(f->transposition));
  WriteByte(f->tablatureFlags);
  WriteBytes(f->bytes13to16, 2);
  const uint8_t zeros[13] = {};
  WriteBytes(zeros, 6);
  WriteBytes(f->bytes13to16 + 2, 2);
  WriteShort(first.color.red);
  WriteShort(first.color.green);
  WriteShort(first.color.blue);
  WriteBytes(zeros, 13);
  WriteShort(first.font);
  WriteString(FontNameForRecord(first.font));
  WriteFontSpec(&f->fonts[1]);
  WriteFontSpec(&f->fonts[2]);
  return Written();
}

bool ReadSoundRecord(Portee staff, PorteeSoundRecord* r) {
  const uint16_t v = gReadFileVersion;
  std::memset(r, 0, sizeof *r);
  ReadString(r->name, sizeof r->name);
  if (v < kUtf8TextsVersion) ConvertOldText(r->name, sizeof r->name);
  r->soundVariant = ReadShort();
  r->pitch = ReadShort();
  r->selector = ReadShort();
  r->instrument = ReadShort();
  r->flag = ReadShort();
  // ReadObjet wants somewhere to put an effect, but the record's own effect is stored separately
  // after the object. The scratch one is initialised first and its symbols are freed whether or
  // not the read worked.
  ParamEffet dropped;
  InitParamEffet(staff, &dropped);
  bool hasEffect = false;
  bool ok = ReadObjet(staff, -1, &r->object, &dropped, &hasEffect);
  FreeParamEffetSymbols(&dropped);
  if (!ok) return false;
  // An index read from the file would refer to an effect that was just dropped, so it is reset;
  // negative values stay as they are.
  if (r->object.paramIndex >= 0) r->object.paramIndex = -1;
  if (!ReadParamEffet(staff, &r->effect)) return false;
  if (v >= 1904) {
    r->pitchClass = ReadByte();
    r->keyRelative = ReadByte();
    r->accidentalTest = ReadByte();
    r->accidental = ReadByte();
    r->continueMatching = ReadByte();
  }
  if (v >= 2048) {
    r->flags = ReadByte() & 3;
    r->byte11 = ReadByte();
    r->velocityMinimum = ReadShort();
    r->velocityMaximum = ReadShort();
    r->word14 = ReadShort();
    r->secondMaximum = ReadShort();
    r->symbolTest = ReadByte();
    r->symbolKind = ReadByte();
  }
  if (v >= 2128) {
    r->byte18 = ReadByte();
    r->chordRootRule = static_cast<uint8_t>(ReadShort());
    r->rootRelative = ReadByte();
  }
  if (StreamReadEnded()) {
    // The effect has been read by now and may hold symbols, which must be freed when the rest of
    // the record is cut short.
    FreeParamEffetSymbols(&r->effect);
    return false;
  }
  return true;
}

bool WriteSoundRecord(const PorteeSoundRecord* r) {
  char name[sizeof r->name];
  std::memcpy(name, r->name, sizeof name);
  name[sizeof name - 1] = 0;
  WriteString(name);
  WriteShort(r->soundVariant);
  WriteShort(static_cast<int16_t>(r->pitch));
  WriteShort(r->selector);
  WriteShort(r->instrument);
  WriteShort(r->flag);
  WriteObjet(&r->object, nullptr, 0);
  WriteParamEffet(&r->effect);
  // From here on the fields are written without version tests, in the order ReadSoundRecord uses
  // for versions 2128 and later.
  for (uint8_t b : {r->pitchClass, r->keyRelative, r->accidentalTest, r->accidental, r->continueMatching})
    WriteByte(b);
  WriteByte(r->flags);
  WriteByte(r->byte11);
  for (int16_t word : {r->velocityMinimum, r->velocityMaximum, r->word14, r->secondMaximum}) WriteShort(word);
  WriteByte(r->symbolTest);
  WriteByte(r->symbolKind);
  WriteByte(r->byte18);
  WriteShort(r->chordRootRule);
  WriteByte(r->rootRelative);
  return Written();
}

// The stored dynamic's items in file order: byte 1 is the enabled flag;
// the flag byte holds all-staves, all-staves 2, the brace flag (inverted)
// and the marker; values 1 to 4 the start, end, top and bottom; words 6 to
// 10 the two offsets, a reserved word and the two levels; then the beat
// unit, tempo flag A, the ramp and tempo flag B, the unnamed value, the
// pass mask, a reserved byte, the ramp shape and the relative value.
bool ReadDynamic(DynamicRecord* d) {
  const uint16_t v = gReadFileVersion;
  std::memset(d, 0, sizeof *d);
  d->kind = ReadShort();
  ReadString(d->text, sizeof d->text);
  if (v < kUtf8TextsVersion) ConvertOldText(d->text, sizeof d->text);
  ReadFontSpec(&d->font);
  d->enabled = ReadByte();
  uint8_t flags = ReadByte();
  d->allStaves = flags & 1;
  d->allStaves2 = (flags >> 1) & 1;
  d->braceFlag = !(flags & 4);
  d->marker = (flags >> 3) & 1;
  // Up to version 2400 the stored flags of pedal marks are overruled: the second all-staves flag
  // is set, the first and the marker cleared.
  if (v <= 2400 && (d->kind == kDynamicPedalDown || d->kind == kDynamicPedalUp)) {
    d->allStaves = 0;
    d->allStaves2 = 1;
    d->marker = 0;
  }
  ReadTimes(&d->start, &d->end, &d->top, &d->bottom);
  if (v >= 2048) {
    d->startXOffset = ReadShort();
    d->endXOffset = ReadShort();
  }
  int16_t reserved = ReadShort();
  // The reserved word is kept as raw bytes, so WriteDynamic can put it back unchanged.
  std::memcpy(d->reserved1, &reserved, sizeof reserved);
  d->level = ReadShort();
  d->endLevel = ReadShort();
  d->beatUnit = ReadLong();
  d->tempoFlagA = ReadShort();
  d->ramp = ReadByte();
  d->tempoFlagB = ReadByte();
  if (v >= 2128) {
    d->unnamedValue = ReadShort();
    d->passMask = ReadLong();
    d->reserved2[0] = ReadByte();
    d->rampShape[0] = ReadShort();
    d->rampShape[1] = ReadShort();
  } else {
    // These fields came with version 2128, so older files get defaults. Pedal marks also get a
    // fixed level, 100 for down and 0 for up, replacing the one just read.
    d->unnamedValue = 100;
    d->passMask = kAllPasses;
    d->rampShape[0] = 33;
    d->rampShape[1] = 66;
    if (d->kind == kDynamicPedalDown) d->level = 100;
    if (d->kind == kDynamicPedalUp) d->level = 0;
  }
  if (v >= kWriterExtras) d->relative = ReadShort();
  // Newer files may also hold a value below 1; it is replaced by the same default of 100.
  if (d->unnamedValue < 1) d->unnamedValue = 100;
  d->anchorObjet = -1;
  return !StreamReadEnded();
}

bool WriteDynamic(const DynamicRecord* d, int16_t staffSize) {
  WriteShort(d->kind);
  char text[sizeof d->text];
  std::memcpy(text, d->text, sizeof text);
  text[sizeof text - 1] = 0;
  WriteString(text);
  WriteFontSpec(&d->font);
  WriteByte(d->enabled);
  WriteByte((d->allStaves ? 1 : 0) | (d->allStaves2 ? 2 : 0) | (d->braceFlag ? 0 : 4) | (d->marker ? 8 : 0));
  int32_t top = d->top, bottom = d->bottom;
  // Older layouts take the vertical places relative to a staff size of 72. The height is scaled
  // apart and added to the truncated top: with a staff size of 48, top 3 becomes 4 and bottom 6
  // becomes 8, not 9. A size of 0 or less leaves both as they are.
  if (gWriteFileVersion < kWriterExtras && staffSize > 0) {
    float x = 72.0f / static_cast<float>(staffSize);
    int32_t third = TruncatedValue(static_cast<float>(top) * x);
    bottom = TruncatedValue((static_cast<float>(bottom) - static_cast<float>(top)) * x + static_cast<float>(third));
    top = third;
  }
  WriteTimes(d->start, d->end, top, bottom);
  WriteShort(d->startXOffset);
  WriteShort(d->endXOffset);
  int16_t reserved;
  std::memcpy(&reserved, d->reserved1, sizeof reserved);
  WriteShort(reserved);
  WriteShort(d->level);
  WriteShort(d->endLevel);
  WriteLong(d->beatUnit);
  WriteShort(d->tempoFlagA);
  WriteByte(d->ramp);
  WriteByte(d->tempoFlagB);
  WriteShort(d->unnamedValue);
  WriteLong(d->passMask);
  WriteByte(d->reserved2[0]);
  WriteShort(d->rampShape[0]);
  WriteShort(d->rampShape[1]);
  if (gWriteFileVersion >= kWriterExtras) WriteShort(d->relative);
  return Written();
}

bool ReadTimeSignatureRecord(TimeSignature* t) {
  const uint16_t v = gReadFileVersion;
  std::memset(t, 0, sizeof *t);
  t->numerator = ReadShort();
  t->shownNumerator2 = ReadByte();
  t->denominator = ReadByte();
  t->shownNumerator = ReadShort();
  t->shownDenominator = ReadShort();
  t->symbolForm = ReadByte();
  if (v >= 1936) {
    uint8_t flags = ReadByte();
    t->flagA = flags & 1;
    t->flagB = (flags >> 1) & 1;
  } else {
    t->flagA = t->flagB = 1;
  }
  if (v >= 2336) {
    for (uint16_t& mask : t->beatGroupMask) mask = static_cast<uint16_t>(ReadShort());
    SkipInStream(18);
  } else if (v >= 1936) {
    uint16_t mask = static_cast<uint16_t>(ReadShort());
    // These versions store one mask, which is repeated for the whole table; still older files have
    // none, and it is built from the numerator.
    for (uint16_t& entry : t->beatGroupMask) entry = mask;
  } else {
    InitBeatGroupMask(t->numerator, t->beatGroupMask);
  }
  bool common = t->numerator == 4 && t->shownNumerator == 4 && t->denominator == 4 && t->shownDenominator == 4 &&
                t->shownNumerator2 == 0 && (t->beatGroupMask[0] & 7) == 7;
  // The second flag survives only for a plain 4/4 whose first mask has its three lowest bits set;
  // for 3/4 it is cleared whatever the file says.
  if (!common) t->flagB = 0;
  return !StreamReadEnded();
}

bool WriteTimeSignatureRecord(const TimeSignature* t) {
  WriteShort(t->numerator);
  WriteByte(t->shownNumerator2);
  WriteByte(t->denominator);
  WriteShort(t->shownNumerator);
  WriteShort(t->shownDenominator);
  WriteByte(t->symbolForm);
  // Both bits follow flagA. On reading, flagB is then cleared again unless the signature meets the
  // 4/4 test.
  WriteByte(t->flagA ? 3 : 0);
  for (uint16_t mask : t->beatGroupMask) WriteShort(mask);
  const uint8_t reserved[18] = {};
  WriteBytes(reserved, sizeof reserved);
  return Written();
}

// Multiplies in 64 bits and clamps: 6000000 times 420 is 2520000000, which does not fit and gives
// INT32_MAX instead of wrapping to a negative time.
int32_t ScaledTime(int32_t value, int32_t factor) {
  int64_t scaled = static_cast<int64_t>(value) * factor;
  return static_cast<int32_t>(scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : scaled);
}

int32_t TruncatedValue(float value) {
  // Converting a float outside the int32_t range is undefined in C++, so the limits are tested
  // first. The negated comparison also catches NaN, which gives 0. Values in range are cut towards
  // zero: -2.7 gives -2.
  if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// The count goes up only after the record is in the table, so the two stay in step on failure. A
// table of 32767 records is refused because the count could not go higher.
bool AppendRecord(Handle* table, int16_t* count, const void* record, Size size) {
  if (*count == INT16_MAX || !AppendTableRecord(table, record, size)) return false;
  ++*count;
  return true;
}

// The list has no count and ends at a key of 0. When a later curve fails, those already added stay
// in the table with their points handles, and the count tells the caller how many there are to
// release.
bool ReadPorteeParamCurves(int16_t* count, Handle* curves) {
  *count = 0;
  *curves = nullptr;
  for (;;) {
    ParamCurve c;
    std::memset(&c, 0, sizeof c);
    // These two are not in the file and must start as unset, since the zero from the memset would
    // count as a value.
    c.lastApplied = kUnsetParam;
    c.override = kUnsetParam;
    c.key = ReadLong();
    if (StreamReadEnded()) return false;
    if (c.key == 0) return true;
    c.minimum = ReadShort();
    c.maximum = ReadShort();
    c.display = ReadShort();
    c.globalStepwise = ReadByte();
    c.muted = ReadByte();
    ReadString(c.name, sizeof c.name);
    uint32_t points = static_cast<uint32_t>(ReadLong());
    // Every point takes seven bytes.
    if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(points) * 7)) return false;
    c.points = NewHandleClear(0);
    if (!c.points) return false;
    for (uint32_t i = 0; i < points; ++i) {
      ParamCurvePoint p;
      p.tick = ReadLong();
      p.value = ReadShort();
      p.breakFlag = ReadByte();
      if (StreamReadEnded() || PtrAndHand(&p, c.points, sizeof p) != noErr) {
        DisposeHandle(c.points);
        return false;
      }
    }
    c.pointCount = static_cast<int32_t>(points);
    SkipInStream(16);
    // Once appended, the table's record carries the points handle, so it is disposed of here only
    // when the append or the read failed.
    if (StreamReadEnded() || !AppendRecord(curves, count, &c, sizeof c)) {
      DisposeHandle(c.points);
      return false;
    }
  }
}

bool WritePorteeParamCurves(Handle curves, int count) {
  for (int i = 0; i < count; ++i) {
    const ParamCurve& c = reinterpret_cast<const ParamCurve*>(*curves)[i];
    // A key of 0 would end the list when read back, so such a curve is left out, as is one without
    // points.
    if (c.key == 0 || c.pointCount <= 0) continue;
    WriteLong(c.key);
    WriteShort(c.minimum);
    WriteShort(c.maximum);
    WriteShort(c.display);
    WriteByte(c.globalStepwise);
    WriteByte(c.muted);
    char name[sizeof c.name];
    std::memcpy(name, c.name, sizeof name);
    name[sizeof name - 1] = 0;
    WriteString(name);
    WriteLong(c.pointCount);
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const ParamCurvePoint& p = reinterpret_cast<const ParamCurvePoint*>(*c.points)[k];
      WriteLong(p.tick);
      WriteShort(p.value);
      WriteByte(p.breakFlag);
    }
    const uint8_t zeros[16] = {};
    WriteBytes(zeros, sizeof zeros);
  }
  // The zero key that ReadPorteeParamCurves stops at; it is written even when there are no curves.
  WriteLong(0);
  return Written();
}

// Null means either no marks or a failed read, so the result alone does not tell them apart. A
// mark takes eight bytes: two shorts and a long.
Handle ReadBreakMarks() {
  int n = static_cast<uint16_t>(ReadShort());
  if (n == 0 || StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(n) * 8)) return nullptr;
  Handle marks = NewHandle(0);
  if (!marks) return nullptr;
  for (int i = 0; i < n; ++i) {
    BreakMark m;
    m.letter = static_cast<uint16_t>(ReadShort());
    m.bar = static_cast<uint16_t>(ReadShort());
    m.value = ReadLong();
    if (StreamReadEnded() || PtrAndHand(&m, marks, sizeof m) != noErr) {
      DisposeHandle(marks);
      return nullptr;
    }
  }
  return marks;
}

bool WriteBreakMarks(Handle marks) {
  // The count comes from the handle's size, and a null handle writes a count of 0, which reads
  // back as null.
  int n = marks ? static_cast<int>(GetHandleSize(marks) / static_cast<Size>(sizeof(BreakMark))) : 0;
  WriteShort(n);
  for (int i = 0; i < n; ++i) {
    const BreakMark& m = reinterpret_cast<const BreakMark*>(*marks)[i];
    WriteShort(m.letter);
    WriteShort(m.bar);
    WriteLong(m.value);
  }
  return Written();
}
