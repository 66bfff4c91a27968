/*
 * Converts the objects of a staff and their effect records between memory and the file's bytes.
 * ReadObjetParamEffet reads an object through ReadObjet, which takes the effects from
 * ReadParamEffet or, before version 1280, from ReadOldAttachments; it then moves them into the
 * effect table and links them by `paramIndex`. WriteObjet goes the other way through
 * WriteParamEffet. Reading depends on gReadFileVersion and turns old units and layouts into
 * current ones, while writing depends on gWriteFileVersion. The fields carry no tags, so a read
 * left out or moved shifts everything after it.
 */
#include "engine/files/object_records.h"

#include <cstring>
#include <initializer_list>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/layout/symbol_placement.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"

namespace {

using namespace objet_bytes;

// Versions at which the stored forms change.
constexpr uint16_t kOldSymbolsEnd = 1280;
constexpr uint16_t kQuarterUnits = 2304;  // times in 1/256 quarter instead of 1/64
constexpr uint16_t kLongKeys = 2128;
constexpr uint16_t kWriterExtras = 38448;
constexpr uint16_t kTextsOnlyForTextKinds = 38917;

// Lets a writer ignore the result of each call and test the stream's error flag once at the end.
bool Writing(bool ok) { return ok && !gEngineStream.writeError; }

// A time stored in 1/64 quarter by old files: negative or too large for
// the newer unit means "as long as possible".
int16_t ReadOldTime() {
  // Read unsigned, a negative value is 32768 or more and fails the limit test as well. 8191
  // becomes 32764, but 8192 would give 32768 and overflow, so it becomes 32767.
  uint16_t w = static_cast<uint16_t>(ReadShort());
  if (gReadFileVersion < kQuarterUnits) return w < 8192 ? static_cast<int16_t>(w * 4) : 32767;
  return static_cast<int16_t>(w) < 0 ? 32767 : static_cast<int16_t>(w);
}

// Multiplies by four when the file is older than `below`, because the old unit is four times as
// coarse: a stored 64 becomes 256.
int16_t ReadScaled(uint16_t below) {
  int16_t w = ReadShort();
  return gReadFileVersion < below ? static_cast<int16_t>(w * 4) : w;
}

// Old files store a key as a short without its staff, so the staff's index is put in the upper 16
// bits: key 5 on staff 3 becomes 196613. Zero and negative keys pass unchanged.
int32_t ReadKey(Portee staff) {
  if (gReadFileVersion >= kLongKeys) return ReadLong();
  int32_t key = ReadShort();
  if (key > 0 && staff) key += static_cast<int32_t>((*staff)->index) << 16;
  return key;
}

bool IsTextKind(uint8_t kind) { return kind == 'c' || kind == 'd'; }

void ReadSymbol(ObjetSymbol* s) {
  const uint16_t v = gReadFileVersion;
  std::memset(s, 0, sizeof *s);
  s->kind = ReadByte();
  s->placement = ReadByte();
  // Old files placed a symbol where its kind is placed by default.
  if (v < 1298) {
    int16_t placement = GetDefaultSymbolPlacement(s->kind);
    if (placement >= 0) s->placement = static_cast<uint8_t>(placement);
  }
  if (v >= 1298) s->xOffset = static_cast<int8_t>(ReadByte());
  s->yOffset = static_cast<int8_t>(ReadByte());
  s->active = ReadByte();
  s->hidden = ReadByte();
  // Files before 1936 end a symbol here; the fields below keep the zeros of the memset.
  if (v < 1936) return;
  int16_t font = ReadShort();
  // A font number other than 0 is followed by the font's name, and FontIdForName chooses from both
  // the number to use now. Zero has no name after it.
  if (font != 0) {
    char name[254];
    ReadString(name, sizeof name);
    font = FontIdForName(font, name);
  }
  s->font = font;
  s->size = static_cast<uint8_t>(ReadShort());
  s->face = static_cast<uint8_t>(ReadShort());
  s->colour = ReadShort();
  // The text and the numeric values share `kindData`. Files before 38917 hold a text for every
  // kind, so it must be consumed even for 'j' and 'n', whose values then overwrite its first
  // bytes.
  if (v < kTextsOnlyForTextKinds || IsTextKind(s->kind))
    ReadStyledText(reinterpret_cast<char*>(s->kindData), 512);
  if (v >= 2336) {
    s->textExtra = ReadShort();
    s->displayFlag = ReadByte();
  }
  if (v >= 2400 && s->kind == 'j') {
    // Braced initialisers are evaluated from left to right, so the two reads keep the file's
    // order. Passing them as function arguments would not guarantee that.
    int32_t values[2] = {ReadLong(), ReadLong()};
    std::memcpy(s->kindData, values, sizeof values);
  } else if (v >= 2400 && s->kind == 'n') {
    // The first value takes four bytes in memory but only a short in the file, so it is
    // sign-extended here and WriteSymbol keeps its low 16 bits. Both sides must use the same
    // offsets in `kindData`: 0, 4, 8, 10, 12 and 13.
    int32_t first = ReadShort();
    int16_t words[2] = {ReadShort(), ReadShort()};
    std::memcpy(s->kindData, &first, 4);
    std::memcpy(s->kindData + 4, words, 4);
    s->kindData[8] = static_cast<uint8_t>(ReadShort());
    int16_t word = ReadShort();
    std::memcpy(s->kindData + 10, &word, 2);
    s->kindData[12] = static_cast<uint8_t>(ReadShort());
    s->kindData[13] = static_cast<uint8_t>(ReadShort());
  }
  if (v >= 2403) ReadStyledText(s->label, sizeof s->label);
}

bool WriteSymbol(const ObjetSymbol* source) {
  const uint16_t v = gWriteFileVersion;
  ObjetSymbol s = *source;
  // Only the text kinds, 'j' and 'n' own this data. Clearing it in the copy makes the older
  // versions, which want a text for every kind, receive an empty string instead of leftovers.
  if (!IsTextKind(s.kind) && s.kind != 'j' && s.kind != 'n') std::memset(s.kindData, 0, sizeof s.kindData);
  WriteByte(s.kind);
  WriteByte(s.placement);
  WriteByte(s.xOffset);
  WriteByte(s.yOffset);
  WriteByte(s.active);
  WriteByte(s.hidden);
  WriteShort(s.font);
  if (s.font != 0) {
    WriteString(FontNameForRecord(s.font));
  }
  WriteShort(s.size);
  WriteShort(s.face);
  WriteShort(s.colour);
  char* text = reinterpret_cast<char*>(s.kindData);
  // Ends the text inside its buffer, so that the strlen and WriteString below cannot run past it.
  text[sizeof s.kindData - 1] = 0;
  if (v < kTextsOnlyForTextKinds || IsTextKind(s.kind)) {
    // Versions below 38448 take at most 127 characters. A text of 127 is written as it stands; one
    // of 128 or more is first reduced to its plain text and then cut to 127.
    if (v >= kWriterExtras || std::strlen(text) < 128) {
      WriteString(text);
    } else {
      char plain[128];
      std::strncpy(plain, GetStyledTextPlainText(text), 127);
      plain[127] = 0;
      WriteString(plain);
      LogLine("File format vers %08lx : Overflow in string related to mark, the result will be truncated.",
              static_cast<unsigned long>(v));
    }
  }
  WriteShort(s.textExtra);
  WriteByte(s.displayFlag);
  if (s.kind == 'j') {
    int32_t values[2];
    std::memcpy(values, s.kindData, sizeof values);
    WriteLong(values[0]);
    WriteLong(values[1]);
  } else if (s.kind == 'n') {
    int32_t first;
    int16_t words[2], word;
    std::memcpy(&first, s.kindData, 4);
    std::memcpy(words, s.kindData + 4, 4);
    std::memcpy(&word, s.kindData + 10, 2);
    WriteShort(first);
    WriteShort(words[0]);
    WriteShort(words[1]);
    WriteShort(s.kindData[8]);
    WriteShort(word);
    WriteShort(s.kindData[12]);
    WriteShort(s.kindData[13]);
  }
  if (v >= kWriterExtras) {
    s.label[sizeof s.label - 1] = 0;
    WriteString(s.label);
  }
  return Writing(true);
}

void ReadMarkSlot(ObjetMark* m) {
  const uint16_t v = gReadFileVersion;
  // These are the values for bytes an older file lacks: byte 5 is 255, the others 0. The array is
  // copied over the mark as it lies, so the order of the fields in ObjetMark is part of the file
  // format.
  uint8_t b[8] = {0, 0, 0, 0, 0, 255, 0, 0};
  ReadBytes(b, 4);
  if (v >= 1536) b[4] = ReadByte();
  if (v >= 2324) b[5] = ReadByte();
  if (v >= 2368) b[6] = ReadByte();
  if (v >= 2403) b[7] = ReadByte();
  // An unused slot is cleared completely, which also removes the default 255.
  if (b[0] == 0) std::memset(b, 0, sizeof b);
  std::memcpy(m, b, sizeof b);
}

void ReadLink(Portee staff, LiaisonRecord* l) {
  const uint16_t v = gReadFileVersion;
  l->startKey = ReadKey(staff);
  l->startPoint[0] = static_cast<int8_t>(ReadByte());
  l->startPoint[1] = static_cast<int8_t>(ReadByte());
  l->shapeWidth = ReadShort();
  l->shapeHeight = ReadShort();
  l->endPoint[0] = static_cast<int8_t>(ReadByte());
  l->endPoint[1] = static_cast<int8_t>(ReadByte());
  l->slurFlag = ReadByte();
  l->slurValue = ReadByte();
  l->endKey = ReadKey(staff);
  uint8_t flags = ReadByte();
  l->style = flags & 3;
  // Bit 2 counts only from version 2368 on; for older files the flag is set whatever the byte
  // holds.
  l->bowFlag = v < 2368 ? 1 : (flags >> 2) & 1;
  l->styleExtra = flags >> 4;
  l->linkValue = ReadScaled(kLongKeys);
  // Older links name no partner staff. The partners then keep what InitParamEffet gave them, and
  // ReadParamEffet replaces a -1 with the staff's own index.
  if (v >= kLongKeys) {
    l->startPartner = ReadShort();
    l->endPartner = ReadShort();
  }
  if (v >= 2400) l->shapeExtra = ReadShort();
}

void WriteLink(const LiaisonRecord* l) {
  WriteLong(l->startKey);
  WriteByte(l->startPoint[0]);
  WriteByte(l->startPoint[1]);
  WriteShort(l->shapeWidth);
  WriteShort(l->shapeHeight);
  WriteByte(l->endPoint[0]);
  WriteByte(l->endPoint[1]);
  WriteByte(l->slurFlag);
  WriteByte(l->slurValue);
  WriteLong(l->endKey);
  // Bits 0 and 1 hold the style, bit 2 the bow flag and bits 4 to 7 the extra style. Style 2 with
  // the flag set and extra 3 gives 2 + 4 + 48 = 54.
  WriteByte((l->style & 3) | (l->bowFlag ? 4 : 0) | (l->styleExtra & 15) << 4);
  WriteShort(l->linkValue);
  WriteShort(l->startPartner);
  WriteShort(l->endPartner);
  WriteShort(l->shapeExtra);
}

void ReadTie(TieRecord* t) {
  // Ties are read only from version 2128 on, when keys are already long, so ReadKey is not needed.
  t->startKey = ReadLong();
  t->startPartner = ReadShort();
  t->endKey = ReadLong();
  t->endPartner = ReadShort();
  for (int16_t& value : t->shape) value = ReadShort();
  t->extraByte = ReadByte();
  uint8_t flags = ReadByte();
  t->tieFlag = flags & 1;
  t->soundingTie = (flags >> 1) & 1;
  if (gReadFileVersion >= 2320) t->extraValue = ReadShort();
}

void WriteTie(const TieRecord* t) {
  WriteLong(t->startKey);
  WriteShort(t->startPartner);
  WriteLong(t->endKey);
  WriteShort(t->endPartner);
  for (int16_t value : t->shape) WriteShort(value);
  WriteByte(t->extraByte);
  WriteByte((t->tieFlag ? 1 : 0) | (t->soundingTie ? 2 : 0));
  WriteShort(t->extraValue);
}

// Symbols, marks and links of the objects of files from 800 to 1279,
// which had no effect record of their own.
bool ReadOldAttachments(Portee staff, ParamEffet* effect, PorteeObjet* object) {
  // Tells ReadObjet whether the object needs an effect record. Without a staff no symbol, mark or
  // link is stored, yet their bytes are still read to keep the stream in step.
  bool attached = false;
  int symbols = ReadByte();
  for (int i = 0; i < symbols; ++i) {
    uint8_t b[7];
    if (!ReadBytes(b, 7)) return false;
    if (!staff || b[0] == 0) continue;
    int slot = NewObjetSymbolSlot(effect);
    if (slot < 0) continue;
    ObjetSymbol* s = ObjetSymbolAt(effect, slot);
    s->kind = b[0];
    // The low six bits are the offset and the top two the placement: 0x85 gives offset 5 and
    // placement 0x80.
    s->xOffset = static_cast<int8_t>(b[1] & 0x3F);
    s->placement = b[1] & 0xC0;
    attached = true;
  }
  int marks = ReadByte();
  int used = 0;
  for (int i = 0; i < marks; ++i) {
    uint8_t b = ReadByte();
    // Marks beyond the available slots are read and dropped.
    if (!staff || used >= kObjetMarkSlots) continue;
    ObjetMark& m = effect->marks[used++];
    m.used = 1;
    m.after = b >> 7;
    // Bit 6 is a sign and not part of a two's complement number: 0xC3 sets `after` and gives an
    // offset of -3.
    m.pitchOffset = static_cast<int8_t>((b & 0x40) ? -(b & 0x3F) : (b & 0x3F));
    m.accidental = 2;
    m.velocity = 255;
    attached = true;
  }
  ReadByte();
  // In these files value 18 lies between the marks and the links, so it is read here and ReadObjet
  // skips its own read of it.
  SetObjetValue18(object, ReadLong());
  int16_t key = ReadShort();
  // The ten bytes follow only a nonzero key. They must be consumed even when there is no staff to
  // hold the link.
  if (key != 0) {
    uint8_t g[10];
    ReadBytes(g, sizeof g);
    if (staff) {
      LiaisonRecord& l = effect->slur;
      l.startKey = key + (key > 0 ? static_cast<int32_t>((*staff)->index) << 16 : 0);
      l.startPartner = (*staff)->index;
      l.startPoint[0] = static_cast<int8_t>(g[0]);
      l.startPoint[1] = static_cast<int8_t>(g[1]);
      l.endPoint[0] = static_cast<int8_t>(g[2]);
      l.endPoint[1] = static_cast<int8_t>(g[3]);
      // Both sizes are stored with the high byte first.
      l.shapeWidth = static_cast<int16_t>(g[4] << 8 | g[5]);
      l.shapeHeight = static_cast<int16_t>(g[6] << 8 | g[7]);
      l.slurValue = g[8];
      l.slurFlag = g[9];
      attached = true;
    }
  }
  // The other end of a link is a bare key, with no bytes behind it. It fills the end half of the
  // same slur record.
  int16_t second = ReadShort();
  if (second != 0 && staff) {
    effect->slur.endKey = second + (second > 0 ? static_cast<int32_t>((*staff)->index) << 16 : 0);
    effect->slur.endPartner = (*staff)->index;
    attached = true;
  }
  return attached;
}

}  // namespace

// When nonzero, ReadObjet limits value 18 to the object's duration.
uint8_t gOldObjetClamp = 0;

// The value lies inside the byte array `display`; memcpy reads it correctly at any alignment.
int32_t GetObjetValue18(const PorteeObjet* o) {
  int32_t value;
  std::memcpy(&value, o->display + kValue18, 4);
  return value;
}

void SetObjetValue18(PorteeObjet* o, int32_t value) { std::memcpy(o->display + kValue18, &value, 4); }

// Sets what an object holds where its file version stores nothing. A `paramIndex` of -1 means no
// effect record.
void InitObjetForReading(PorteeObjet* o) {
  std::memset(o, 0, sizeof *o);
  o->velocity = 64;
  o->attributeA = 2;
  o->display[kByte8] = 3;
  o->playedLength = 100;
  o->attributeB = 100;
  o->paramIndex = -1;
  o->startCache = -1;
  o->link = -1;
}

bool ReadObjet(Portee staff, int index, PorteeObjet* o, ParamEffet* effect, bool* hasEffect) {
  (void)index;
  // After a failure `effect` may already own symbols, so the caller has to free them whatever the
  // result.
  const uint16_t v = gReadFileVersion;
  InitObjetForReading(o);
  *hasEffect = false;
  o->pitch = static_cast<int8_t>(ReadByte());
  if (v < 2048 && o->pitch < -2) o->pitch = kRestPitch;
  o->velocity = ReadByte();
  // The comma expression consumes the byte of files before 515 and stores 0 in its place.
  o->display[kByte1] = v < 515 ? (ReadByte(), 0) : ReadByte();
  if (v >= 2128) {
    o->flags = ReadByte();
  } else if (v >= 800) {
    // Versions 800 to 2127 spend a byte on each of the first three flags: nonzero, zero, nonzero
    // gives 5. Bit 3 comes further on in the record.
    for (int bit = 0; bit < 3; ++bit)
      if (ReadByte()) o->flags |= static_cast<uint8_t>(1 << bit);
  } else {
    // The oldest files pack everything in one byte, with bits 2 and 3 in other roles than now.
    // 0x2D gives flags 5, bit 1 of `flags2` and attribute 2.
    uint8_t b = ReadByte();
    o->flags = (b & 3) | ((b >> 3) & 1) << 2;
    if (b & 4) o->flags2 |= 2;
    o->attributeA = b >> 4;
  }
  if (v >= 800) {
    o->attributeA = ReadByte();
    o->duration = ReadLong();
    // Two bytes of the file share one in memory: 3 followed by 2 becomes 0x23. WriteObjet splits
    // them in the same order.
    uint8_t low = ReadByte() & 15;
    uint8_t high = ReadByte() & 15;
    o->display[kNibbles] = static_cast<uint8_t>(low | high << 4);
  } else {
    o->duration = ReadShort() * 420;
  }
  if (v >= 2048) {
    o->display[kFlags5] = ReadByte() & (v >= 2368 ? 0x3F : 0x0F);
  } else {
    o->display[kFlags5] = 2;
  }
  if (v >= 2368) {
    o->display[kByte6] = ReadByte();
    o->display[kByte7] = ReadByte();
    o->display[kByte8] = ReadByte();
  } else if (v >= 2048) {
    o->display[kByte8] = 5;
  }
  if (v >= kWriterExtras) o->display[kByte9] = ReadByte();
  if (v >= 2368) o->display[kByte10] = ReadByte();
  o->playedLength = ReadShort();
  uint8_t skipped[4];
  // Files from 769 on have two bytes here and those before 768 have four; version 768 itself has
  // none.
  if (v >= 769) ReadBytes(skipped, 2);
  else if (v < 768) ReadBytes(skipped, 4);
  if (v >= 800 && v < 2128 && ReadByte()) o->flags |= 8;
  if (v < 800) return !StreamReadEnded();  // no value 18 to clamp
  // WriteObjet puts runtime display bytes here and in the two skipped above. They are not taken
  // back from the file.
  ReadBytes(skipped, v >= 1536 ? 4 : 3);
  o->display[kByte17] = ReadByte();
  int marker = 0;
  if (v >= kOldSymbolsEnd) {
    SetObjetValue18(o, ReadLong());
    int32_t offset = v >= 1904 ? static_cast<uint16_t>(ReadShort()) : ReadByte();
    // Before 2128 the offset is in the coarser unit, and 255 stands for the largest value: 10
    // becomes 40, while 255 becomes 32767.
    if (v < 2128) offset = offset == 255 ? 32767 : offset * 4;
    o->startOffset = static_cast<int16_t>(offset > 32767 ? 32767 : offset);
    marker = ReadByte();
  } else {
    InitParamEffet(staff, effect);
    // Old attachments leave the same marker as a stored effect record, so both cases end in the
    // same code below.
    if (ReadOldAttachments(staff, effect, o)) marker = 1;
  }
  if (v >= 2048) o->attributeB = ReadByte();
  if (v >= 2403) {
    o->display[kByte20] = ReadByte();
    o->display[kByte21] = ReadByte();
    if (ReadByte()) o->flags2 |= 0x20;
  }
  // The record comes after all the object's own fields. The version test matters because a marker
  // set by ReadOldAttachments has no record behind it in the file.
  if (marker == 1 && v >= kOldSymbolsEnd) {
    if (!ReadParamEffet(staff, effect)) return false;
  }
  if (marker == 1) {
    *hasEffect = true;
    // Rests and fillers keep their effect record but lose its marks.
    if (o->pitch == kRestPitch || o->pitch == kFillerPitch) std::memset(effect->marks, 0, sizeof effect->marks);
  } else {
    // Any other marker would make the object share a record it does not own.
    o->paramIndex = static_cast<int16_t>(marker == 2 ? -2 : -1);
  }
  if (gOldObjetClamp && GetObjetValue18(o) > o->duration) SetObjetValue18(o, o->duration);
  o->savedPitch = o->pitch;
  return !StreamReadEnded();
}

bool ReadObjetParamEffet(Portee staff, int index, PorteeObjet* o, Handle* table, int16_t* count) {
  ParamEffet effect;
  // Initialised before the read, because FreeParamEffetSymbols runs at the end even when no effect
  // was read.
  InitParamEffet(staff, &effect);
  bool hasEffect = false;
  bool ok = ReadObjet(staff, index, o, &effect, &hasEffect);
  // In files before 1872 a played length of 400 on an object with symbol 49 or 50 goes back to
  // 100, the value InitObjetForReading gives.
  if (ok && hasEffect && gReadFileVersion < 1872 && o->playedLength == 400 &&
      (FindObjetSymbol(&effect, 49, nullptr) || FindObjetSymbol(&effect, 50, nullptr)))
    o->playedLength = 100;
  // Without a table the effects are read and discarded, and `paramIndex` stays -1.
  if (ok && hasEffect && table && count) {
    int slot = NewParamEffet(count, table);
    if (slot >= 0) {
      // The address is taken only once the slot exists, since the block behind a handle can move
      // when it grows.
      ParamEffet* records = reinterpret_cast<ParamEffet*>(**table);
      records[slot] = effect;  // the new slot takes the symbol list over
      // Otherwise the free below would dispose of the list that the table's slot now owns.
      effect.symbols = nullptr;
      o->paramIndex = static_cast<int16_t>(slot);
    } else {
      ReportMemError();
    }
  }
  FreeParamEffetSymbols(&effect);
  return ok;
}

bool WriteObjet(const PorteeObjet* o, Handle table, int count) {
  const uint16_t v = gWriteFileVersion;
  WriteByte(o->pitch);
  WriteByte(o->velocity);
  WriteByte(o->display[kByte1]);
  WriteByte(o->flags);
  WriteByte(o->attributeA);
  WriteLong(o->duration);
  WriteByte(o->display[kNibbles] & 15);
  WriteByte(o->display[kNibbles] >> 4);
  WriteByte(o->display[kFlags5] & 0x3F);
  WriteByte(o->display[kByte6]);
  WriteByte(o->display[kByte7]);
  WriteByte(o->display[kByte8]);
  if (v >= kWriterExtras) WriteByte(o->display[kByte9]);
  WriteByte(o->display[kByte10]);
  WriteShort(o->playedLength);
  WriteByte(o->display[kRuntime[0]]);
  WriteByte(o->display[kRuntime[1]]);
  // Three of the runtime bytes go out in reverse order when the pitch is negative.
  if (o->pitch >= 0) {
    for (int k = 2; k <= 4; ++k) WriteByte(o->display[kRuntime[k]]);
  } else {
    for (int k = 4; k >= 2; --k) WriteByte(o->display[kRuntime[k]]);
  }
  WriteByte(o->display[kRuntime[5]]);
  WriteByte(o->display[kByte17]);
  WriteLong(GetObjetValue18(o));
  WriteShort(o->startOffset);
  // A missing table or an index outside it is written as no record, so the marker is 1 only when a
  // record really follows.
  const bool withRecord = table && o->paramIndex >= 0 && o->paramIndex < count;
  WriteByte(withRecord ? 1 : o->paramIndex == -2 ? 2 : 0);
  WriteByte(o->attributeB);
  if (v >= kWriterExtras) {
    WriteByte(o->display[kByte20]);
    WriteByte(o->display[kByte21]);
    WriteByte((o->flags2 & 0x20) ? 1 : 0);
  }
  if (withRecord) return WriteParamEffet(reinterpret_cast<ParamEffet*>(*table) + o->paramIndex);
  return Writing(true);
}

bool ReadParamEffet(Portee staff, ParamEffet* r) {
  const uint16_t v = gReadFileVersion;
  InitParamEffet(staff, r);
  r->bendOn = ReadByte();
  // Only the first and third bend values are times and need conversion; the others are taken as
  // stored.
  r->bend[0] = ReadOldTime();
  r->bend[1] = ReadShort();
  r->bend[2] = ReadOldTime();
  r->bend[3] = ReadShort();
  r->bend[4] = ReadShort();
  r->modulationAOn = ReadByte();
  for (int16_t& value : r->modulationA) value = ReadShort();
  r->trillOn = ReadByte();
  // One word holds two fields, the option in bit 15 and the kind below it: 0x8002 is option 1,
  // kind 2.
  uint16_t trill = static_cast<uint16_t>(ReadShort());
  r->trillOption = trill >> 15;
  r->trillKind = trill & 0x7FFF;
  r->trillNoteValue = static_cast<uint16_t>(ReadScaled(kQuarterUnits));
  if (v >= 2128) r->trillValue = ReadShort();
  r->ornamentOn = ReadByte();
  r->ornamentKind = ReadShort();
  r->ornamentNoteValue = ReadScaled(kQuarterUnits);
  r->tremoloOn = ReadByte();
  r->tremoloNoteValue = static_cast<uint16_t>(ReadScaled(kQuarterUnits));
  r->legatoTechniqueOn = ReadByte();
  r->accentCombinationOn = ReadByte();
  r->timingMarkOn = ReadByte();
  r->firstTiming = ReadShort();
  r->secondTiming = ReadShort();
  if (v >= 1552) {
    r->unnamed2 = ReadShort();
    r->hitVolume = ReadShort();
    r->unnamed3 = ReadShort();
  }
  r->modulationBOn = ReadByte();
  for (int16_t& value : r->modulationB) value = ReadShort();
  if (v >= 1872) r->fermataLength = ReadShort();
  ReadByte();
  ReadByte();
  // Files before 1936 have exactly ten symbol places and no count. ReadObjetSymbols drops the
  // places whose kind is 0.
  int symbols = v >= 1936 ? static_cast<uint16_t>(ReadShort()) : 10;
  if (StreamReadEnded()) return false;
  // Every symbol takes at least six bytes.
  if (!StreamCanSupply(static_cast<uint64_t>(symbols) * 6)) return false;
  r->symbols = ReadObjetSymbols(symbols);
  // No free is needed here, because ReadObjetSymbols has already released its list when the stream
  // ended.
  if (StreamReadEnded()) return false;
  for (ObjetMark& mark : r->marks) ReadMarkSlot(&mark);
  if (v >= 2128) {
    r->marksSuppressed = ReadByte() != 0;
    r->graceShare = ReadShort();
  } else {
    // The old form is a single byte in the coarser unit: 16 becomes 64.
    r->graceShare = static_cast<int16_t>(ReadByte() * 4);
  }
  if (v >= 1536) {
    r->unnamedBytes[0] = ReadByte();
    r->unnamedBytes[1] = ReadByte();
    r->graceCurve = ReadByte();
    r->graceSlash = ReadByte();
  }
  ReadLink(staff, &r->slur);
  if (v >= 2128) ReadTie(&r->tie);
  if (v >= 1904) {
    r->alteration = ReadShort();
    r->spreadFirst = static_cast<uint16_t>(ReadScaled(2128));
    r->spreadStep = static_cast<uint16_t>(ReadScaled(2128));
    r->spreadDownward = ReadShort();
  } else {
    // Files before 1904 store no alteration, so it is the sum of what each symbol contributes. The
    // symbols must therefore be read before this point.
    int sum = 0;
    for (int i = 0, n = CountObjetSymbols(r->symbols); i < n; ++i) sum += GetMicrotoneAlteration(ObjetSymbolAt(r, i)->kind);
    r->alteration = static_cast<int16_t>(sum);
  }
  if (v >= 2128) {
    r->graceStemDown = ReadByte() & 1;
    r->unnamed4 = ReadShort();
    r->spreadDirectionGiven = ReadShort();
    uint8_t reserved[11];
    // Filler that WriteParamEffet writes as zeros; it has to be consumed to reach the fields
    // behind it.
    ReadBytes(reserved, sizeof reserved);
  }
  if (v >= 2336) {
    r->spreadLength = ReadShort();
    r->hitSample = ReadShort();
    r->trillLength = ReadShort();
  }
  if (v >= 2403) ReadStyledText(r->caption, sizeof r->caption);
  // A link end without its partner's staff is a link within this staff;
  // ends without a link keep "none".
  if (staff) {
    // Files before 2128 store no partner at all, so for them the key is not tested.
    if (r->slur.startPartner == -1 && (v < kLongKeys || r->slur.startKey != 0)) r->slur.startPartner = (*staff)->index;
    if (r->slur.endPartner == -1 && (v < kLongKeys || r->slur.endKey != 0)) r->slur.endPartner = (*staff)->index;
  }
  if (StreamReadEnded()) {
    FreeParamEffetSymbols(r);
    return false;
  }
  return true;
}

bool WriteParamEffet(const ParamEffet* r) {
  // The alert does not stop the write: the marker is already out, and the reader expects a whole
  // record after it.
  if (r->freeSlot) ReportAlert("WriteParamEffet: no garbage");
  WriteByte(r->bendOn);
  for (int16_t value : r->bend) WriteShort(value);
  WriteByte(r->modulationAOn);
  for (int16_t value : r->modulationA) WriteShort(value);
  WriteByte(r->trillOn);
  WriteShort((r->trillOption & 1) << 15 | (r->trillKind & 0x7FFF));
  WriteShort(r->trillNoteValue);
  WriteShort(r->trillValue);
  WriteByte(r->ornamentOn);
  WriteShort(r->ornamentKind);
  WriteShort(r->ornamentNoteValue);
  WriteByte(r->tremoloOn);
  WriteShort(r->tremoloNoteValue);
  WriteByte(r->legatoTechniqueOn);
  WriteByte(r->accentCombinationOn);
  WriteByte(r->timingMarkOn);
  WriteShort(r->firstTiming);
  WriteShort(r->secondTiming);
  WriteShort(r->unnamed2);
  WriteShort(r->hitVolume);
  WriteShort(r->unnamed3);
  WriteByte(r->modulationBOn);
  for (int16_t value : r->modulationB) WriteShort(value);
  WriteShort(r->fermataLength);
  WriteByte(0);
  WriteByte(0);
  WriteObjetSymbols(r->symbols, CountObjetSymbols(r->symbols));
  for (const ObjetMark& m : r->marks) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&m);
    // The eighth byte of a mark is written only from version 38448 on, so the mark cannot go out
    // as one block.
    WriteBytes(b, 7);
    if (gWriteFileVersion >= kWriterExtras) WriteByte(b[7]);
  }
  WriteByte(r->marksSuppressed ? 1 : 0);
  WriteShort(r->graceShare);
  WriteByte(r->unnamedBytes[0]);
  WriteByte(r->unnamedBytes[1]);
  WriteByte(r->graceCurve);
  WriteByte(r->graceSlash);
  WriteLink(&r->slur);
  WriteTie(&r->tie);
  WriteShort(r->alteration);
  WriteShort(r->spreadFirst);
  WriteShort(r->spreadStep);
  WriteShort(r->spreadDownward);
  WriteByte(r->graceStemDown ? 1 : 0);
  WriteShort(r->unnamed4);
  WriteShort(r->spreadDirectionGiven);
  const uint8_t reserved[11] = {};
  WriteBytes(reserved, sizeof reserved);
  WriteShort(r->spreadLength);
  WriteShort(r->hitSample);
  WriteShort(r->trillLength);
  if (gWriteFileVersion >= kWriterExtras) {
    // The record is const, so the terminator goes into a copy.
    char caption[sizeof r->caption];
    std::memcpy(caption, r->caption, sizeof caption);
    caption[sizeof caption - 1] = 0;
    WriteString(caption);
  }
  return Writing(true);
}

Handle ReadObjetSymbols(int count) {
  // NewObjetSymbolSlot and ObjetSymbolAt work on an effect record, so a temporary one carries the
  // list. Only its `symbols` field is set and used.
  ParamEffet holder;
  holder.symbols = nullptr;
  for (int i = 0; i < count; ++i) {
    ObjetSymbol symbol;
    ReadSymbol(&symbol);
    // Leaves before a half-read symbol can join the list.
    if (StreamReadEnded()) break;
    if (symbol.kind == 0) continue;
    int slot = NewObjetSymbolSlot(&holder);
    if (slot < 0) {
      // The symbol's bytes are already consumed, so the loop can go on to the next one; only this
      // symbol is lost.
      ReportMemError();
      continue;
    }
    *ObjetSymbolAt(&holder, slot) = symbol;
  }
  // The handle is returned right after the free, so this relies on FreeParamEffetSymbols leaving
  // it null.
  if (StreamReadEnded()) FreeParamEffetSymbols(&holder);
  return holder.symbols;
}

bool WriteObjetSymbols(Handle symbols, int count) {
  WriteShort(count);
  for (int i = 0; i < count; ++i) {
    // Copied out of the block, so the pointer given to WriteSymbol stays valid even if the
    // handle's block moves. With a count of 0 the handle is not touched and may be null.
    ObjetSymbol symbol = reinterpret_cast<const ObjetSymbol*>(*symbols)[i];
    if (!WriteSymbol(&symbol)) return false;
  }
  return Writing(true);
}
