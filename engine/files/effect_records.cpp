/*
 * Moves effect settings blocks, whole effect records and counted lists of them between memory and
 * the engine stream. Tables of byte position and stored form drive the writing and the reading
 * alike, so both follow one field order. The version of the file being written or read, held in
 * globals that must be set beforehand, decides which groups of fields are present. Records wrap a
 * settings block, and lists wrap records. Writers run to their end and report the stream's error
 * flag, while readers stop as soon as a check finds the data ended.
 */
#include "engine/files/effect_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"

namespace {

// Each of these is the first version that has its group, compared with >=. The versions are held
// unsigned: 38917 would be negative in a signed 16-bit value.
constexpr uint16_t kEqualizerVersion = 1808;
constexpr uint16_t kFadingVersion = 2404;
constexpr uint16_t kDisplayVersion = 2048;
constexpr uint16_t kTrailerVersion = 38917;
constexpr int kBandLevels = 11;
// Eleven 16-bit levels fill bytes 88 to 109, right up to the main field at 110.
constexpr int kBandLevelsAt = 88;
// Every effect record takes at least this many bytes in a file.
constexpr int kSmallestEffet = 2 + 2 * kEffetPictureSize;

// The settings are laid directly over the effectParameters bytes, so the block has to end inside
// that array.
static_assert(kEffetSettingsOffset + sizeof(EffectSettings) <= sizeof(EffetRecord::effectParameters));

// How one settings field is stored: its byte position in the record and
// its form in the file.
enum class Form : uint8_t {
  kWord,       // 16-bit field, u16
  kByte,       // 8-bit field, one byte
  kPadded,     // 8-bit field, a zero byte then the byte
  kLongWord,   // 32-bit field, its low 16 bits (zero-extended on reading)
  kSignedLong, // 32-bit field, its low 16 bits (sign-extended on reading)
};

struct Field {
  uint8_t position;
  Form form;
};

// The order of the rows is the order in the file, not in memory: position 134 is stored ahead of
// position 4. Moving, adding or removing a row changes the file format for both directions.
constexpr Field kMainFields[] = {
    {0, Form::kLongWord},    {44, Form::kLongWord},   {60, Form::kLongWord},   {110, Form::kSignedLong},
    {134, Form::kSignedLong}, {4, Form::kWord},       {6, Form::kByte},        {8, Form::kWord},
    {10, Form::kByte},       {12, Form::kWord},       {14, Form::kWord},       {16, Form::kWord},
    {18, Form::kWord},       {20, Form::kWord},       {22, Form::kByte},       {24, Form::kWord},
    {26, Form::kWord},       {28, Form::kByte},       {30, Form::kWord},       {32, Form::kWord},
    {34, Form::kWord},       {36, Form::kWord},       {38, Form::kWord},       {40, Form::kByte},
    {42, Form::kWord},       {48, Form::kWord},       {50, Form::kWord},       {52, Form::kWord},
    {54, Form::kWord},       {56, Form::kWord},       {58, Form::kWord},       {64, Form::kWord},
    {66, Form::kWord},       {68, Form::kWord},       {70, Form::kWord},       {114, Form::kWord},
    {118, Form::kPadded},    {120, Form::kWord},      {122, Form::kWord},      {124, Form::kWord},
    {130, Form::kWord},      {132, Form::kByte},
};
// Kept apart from the main fields because files before kFadingVersion do not contain them.
constexpr Field kFadingFields[] = {{116, Form::kWord}, {126, Form::kWord}, {128, Form::kWord}};
constexpr Field kEchoFields[] = {
    {138, Form::kWord}, {140, Form::kWord}, {142, Form::kByte},   {144, Form::kWord},
    {146, Form::kWord}, {148, Form::kPadded}, {150, Form::kWord}, {152, Form::kWord},
    {154, Form::kPadded},
};
constexpr Field kEqualizerFields[] = {{72, Form::kLongWord}, {80, Form::kWord}, {82, Form::kWord}, {76, Form::kByte},
                                      {78, Form::kWord},     {77, Form::kByte}, {84, Form::kLongWord}};
constexpr Field kBandGain = {86, Form::kWord};

void WriteField(const EffectSettings& e, Field f) {
  switch (f.form) {
    case Form::kWord: WriteShort(EffectValue16(e, f.position)); break;
    case Form::kByte: WriteByte(e.bytes[f.position]); break;
    // The zero and the value together make one 16-bit word with the value in its low byte, which
    // is how ReadField takes it back.
    case Form::kPadded:
      WriteByte(0);
      WriteByte(e.bytes[f.position]);
      break;
    case Form::kLongWord:
    case Form::kSignedLong: WriteShort(EffectValue32(e, f.position)); break;
  }
}

void ReadField(EffectSettings* e, Field f) {
  switch (f.form) {
    case Form::kWord: SetEffectValue16(e, f.position, ReadShort()); break;
    case Form::kByte: e->bytes[f.position] = ReadByte(); break;
    case Form::kPadded: e->bytes[f.position] = static_cast<uint8_t>(ReadShort()); break;
    // The cast decides the sign: a stored 0xFFFF becomes 65535 here and -1 in the kSignedLong
    // case.
    case Form::kLongWord: SetEffectValue32(e, f.position, static_cast<uint16_t>(ReadShort())); break;
    case Form::kSignedLong: SetEffectValue32(e, f.position, ReadShort()); break;
  }
}

template <size_t N>
void WriteFields(const EffectSettings& e, const Field (&fields)[N]) {
  for (Field f : fields) WriteField(e, f);
}

template <size_t N>
void ReadFields(EffectSettings* e, const Field (&fields)[N]) {
  for (Field f : fields) ReadField(e, f);
}

char* EffetText(EffetRecord* r, int which) { return reinterpret_cast<char*>(r->effectData) + which * kEffetNameSize; }

// The text is copied so that its last byte can be forced to zero without touching the const
// record. A text that fills its whole slot loses its final character in the file.
void WriteEffetText(const EffetRecord* r, int which) {
  char text[kEffetNameSize];
  std::memcpy(text, r->effectData + which * kEffetNameSize, sizeof text);
  text[sizeof text - 1] = 0;
  WriteString(text);
}

EffectSettings* EffetSettings(EffetRecord* r) {
  return reinterpret_cast<EffectSettings*>(r->effectParameters + kEffetSettingsOffset);
}

}  // namespace

// Results of the single writes are not looked at; the return value comes from the stream's error
// flag alone.
bool WriteEffectSettings(const EffectSettings* e) {
  const uint16_t v = gWriteFileVersion;
  WriteFields(*e, kMainFields);
  if (v >= kFadingVersion) WriteFields(*e, kFadingFields);
  WriteFields(*e, kEchoFields);
  if (v >= kEqualizerVersion) {
    WriteFields(*e, kEqualizerFields);
    if (v >= kFadingVersion) {
      WriteField(*e, kBandGain);
      // The number of levels goes into the file ahead of them, so a reader with another number of
      // bands can still find the end.
      WriteShort(kBandLevels);
      for (int i = 0; i < kBandLevels; ++i) WriteShort(EffectValue16(*e, kBandLevelsAt + 2 * i));
    }
    // The length of a trailing block, here empty. ReadEffectSettings skips as many bytes as this
    // number says.
    if (v >= kTrailerVersion) WriteLong(0);
  }
  return !gEngineStream.writeError;
}

bool ReadEffectSettings(EffectSettings* e) {
  const uint16_t v = gReadFileVersion;
  ReadFields(e, kMainFields);
  if (v >= kFadingVersion) {
    ReadFields(e, kFadingFields);
  } else {
    for (Field f : kFadingFields) SetEffectValue16(e, f.position, -100);
  }
  ReadFields(e, kEchoFields);
  if (v < kEqualizerVersion) return !StreamReadEnded();
  ReadFields(e, kEqualizerFields);
  if (v >= kFadingVersion) {
    ReadField(e, kBandGain);
    // Taken as unsigned, so 0xFFFF means 65535 levels and not -1.
    int levels = static_cast<uint16_t>(ReadShort());
    // Cleared before the levels are read: a file with 8 levels leaves the last three at 0.
    for (int i = 0; i < kBandLevels; ++i) SetEffectValue16(e, kBandLevelsAt + 2 * i, 0);
    // A count the remaining data cannot hold is refused before the loop; 65535 levels would need
    // 131070 bytes.
    if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(levels) * 2)) return false;
    for (int i = 0; i < levels; ++i) {
      int16_t level = ReadShort();
      // Levels past the eleventh are read and dropped, which keeps the stream at the start of the
      // next item.
      if (i < kBandLevels) SetEffectValue16(e, kBandLevelsAt + 2 * i, level);
    }
  }
  if (v >= kTrailerVersion) {
    uint32_t more = static_cast<uint32_t>(ReadLong());
    if (StreamReadEnded() || !SkipStreamBytes(more)) return false;
  }
  return !StreamReadEnded();
}

bool WriteEffetRecord(const EffetRecord* r) {
  WriteEffetText(r, 0);
  WriteEffetText(r, 1);
  WriteFontSpec(&r->font);
  WriteShortRect(&r->frame);
  WriteShort(r->displayValues[0]);
  WriteShort(r->displayValues[1]);
  WriteByte(r->displayByte);
  WriteBytes(r->effectParameters + kEffetPictureSize, kEffetPictureSize);  // the icon
  WriteBytes(r->effectParameters, kEffetPictureSize);                      // the colour picture
  WriteEffectSettings(reinterpret_cast<const EffectSettings*>(r->effectParameters + kEffetSettingsOffset));
  return !gEngineStream.writeError;
}

bool ReadEffetRecord(EffetRecord* r) {
  std::memset(r->effectData, 0, sizeof r->effectData);
  // This also wipes defaults set earlier, so settings that an old file lacks end up 0, apart from
  // the fadings.
  std::memset(r->effectParameters, 0, sizeof r->effectParameters);
  std::memset(&r->frame, 0, sizeof r->frame);
  r->displayValues[0] = r->displayValues[1] = 0;
  ReadString(EffetText(r, 0), kEffetNameSize);
  ReadString(EffetText(r, 1), kEffetNameSize);
  ReadFontSpec(&r->font);
  ReadShortRect(&r->frame);
  if (gReadFileVersion >= kDisplayVersion) {
    r->displayValues[0] = ReadShort();
    r->displayValues[1] = ReadShort();
  }
  r->displayByte = ReadByte();
  // The icon comes first in the file although it lies second in memory, after the colour picture.
  ReadBytes(r->effectParameters + kEffetPictureSize, kEffetPictureSize);
  ReadBytes(r->effectParameters, kEffetPictureSize);
  if (StreamReadEnded()) return false;
  return ReadEffectSettings(EffetSettings(r));
}

bool WriteEffetList(Handle effets, int count) {
  WriteShort(count);
  for (int i = 0; i < count; ++i) WriteEffetRecord(reinterpret_cast<const EffetRecord*>(*effets) + i);
  return !gEngineStream.writeError;
}

bool ReadEffetList(Handle* effets, int16_t* count) {
  int n = static_cast<uint16_t>(ReadShort());
  // The smallest possible size of n records is checked against the data left, so an absurd count
  // fails before a record is added.
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(n) * kSmallestEffet)) return false;
  for (int i = 0; i < n; ++i) {
    int index = NewEffet(count, effets);
    if (index < 0) {
      // No room: the record is still read, so the stream stays in step.
      ReportMemError();
      EffetRecord* scratch = reinterpret_cast<EffetRecord*>(NewPtrClear(sizeof(EffetRecord)));
      if (!scratch) return false;
      bool read = ReadEffetRecord(scratch);
      DisposePtr(reinterpret_cast<Ptr>(scratch));
      if (!read) return false;
      continue;
    }
    // The handle is dereferenced only after NewEffet, since adding a record may move the block.
    // Records read before a failure stay in the list.
    if (!ReadEffetRecord(reinterpret_cast<EffetRecord*>(**effets) + index)) {
      --*count;  // the record that failed is dropped
      return false;
    }
  }
  return true;
}
