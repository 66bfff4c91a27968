/*
 * Reads and writes a score's jump and repeat marks, field by field in an order that reader and
 * writer share. Marks of older versions are brought up to date while they are read: their text
 * becomes UTF-8 and some kinds and offsets change. The oldest form names a template, which fills
 * the record before the stored bar, count and number are applied.
 */
#include "engine/files/jump_mark_records.h"

#include <cstring>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "toolbox/core/engine_stream.h"

namespace {

// Old kinds 1 to 12 and the templates that replaced them.
constexpr int kOldKindTemplates[12] = {1, 2, 3, 4, 16, 11, 9, 10, 5, 6, 7, 8};

void ReadMarkText(char* text) {
  int stored = 0;
  for (;;) {
    int c = ReadByte();
    if (StreamReadEnded() || c == 0) break;
    // A longer text keeps its beginning; the rest is read to its end.
    if (stored < kRenvoiTextSize - 1) text[stored++] = static_cast<char>(c);
  }
  text[stored] = 0;
}

}  // namespace

bool ReadRenvoi(RenvoiRecord* m) {
  const uint16_t v = gReadFileVersion;
  // Fields an older file lacks, such as the colour before 1936, stay 0.
  std::memset(m, 0, sizeof *m);
  int16_t bar = ReadShort();
  m->bar = bar < 0 ? 0 : bar;
  m->placement = ReadShort();
  m->barLineStyle = ReadShort();
  ReadMarkText(m->text);
  if (v < kUtf8TextsVersion) ConvertOldText(m->text, kRenvoiTextSize);
  ReadFontSpec(&m->textStyle);
  m->textOffset1 = ReadShort();
  m->textOffset2 = ReadShort();
  m->kind = ReadShort();
  m->number = ReadShort();
  m->alTarget = ReadShort();
  m->passRule = ReadShort();
  m->count = ReadShort();
  for (uint8_t& flag : m->passFlags) flag = ReadByte() != 0;
  if (v >= 1936) m->colour = ReadByte();
  if (v < 2128 && m->kind == kRenvoiDaCapo) {
    m->kind = kRenvoiGoToBar;
    m->number = 0;
  }
  // Offsets from -1 up become -2; lower ones are kept.
  if (v <= 2369 && m->kind == kRenvoiEndingEnd && m->textOffset2 >= -1) m->textOffset2 = -2;
  return !StreamReadEnded();
}

bool WriteRenvoi(const RenvoiRecord* m) {
  WriteShort(m->bar);
  WriteShort(m->placement);
  WriteShort(m->barLineStyle);
  // The length is bounded, so an unterminated text is cut to what ReadMarkText can hold.
  size_t length = strnlen(m->text, kRenvoiTextSize - 1);
  WriteBytes(m->text, static_cast<int32_t>(length));
  WriteByte(0);
  WriteFontSpec(&m->textStyle);
  WriteShort(m->textOffset1);
  WriteShort(m->textOffset2);
  WriteShort(m->kind);
  WriteShort(m->number);
  WriteShort(m->alTarget);
  WriteShort(m->passRule);
  WriteShort(m->count);
  for (uint8_t flag : m->passFlags) WriteByte(flag ? 1 : 0);
  WriteByte(m->colour);
  return !gEngineStream.writeError;
}

bool ReadOldRenvoi(RenvoiRecord* m) {
  int kind = static_cast<uint16_t>(ReadShort());
  // Kind 5 takes entry 4, template 16; a kind outside the table takes template 0.
  bool known = kind >= 1 && kind <= 12;
  *m = kRenvoiTemplates[known ? kOldKindTemplates[kind - 1] : 0];
  int16_t bar = ReadShort();
  int target = static_cast<uint16_t>(ReadShort());
  ReadByte();
  ReadByte();
  int number = static_cast<uint16_t>(ReadShort());
  m->bar = bar;
  SetRenvoiCount(m, target);
  SetRenvoiNumber(m, number);
  // Kind 5 belongs to the bar before the stored one.
  if (kind == 5) {
    m->bar = static_cast<int16_t>(m->bar - 1);
    if (target >= 1) {
      m->passRule = kPassEveryNth;
      SetRenvoiCount(m, target);
    }
  }
  // Passes count from 1 and flags from 0: target 3 sets passFlags[2].
  if (kind == 7 && target >= 1 && target <= 16) m->passFlags[target - 1] = 1;
  if (m->bar < 0) m->bar = 0;
  return known && !StreamReadEnded();
}
