// Page texts and layout blocks in native files.
#include "engine/files/page_presentation_records.h"

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "toolbox/core/engine_stream.h"

namespace {

constexpr int kReserved = 16;

// The order here is the file format: ReadTextSet must take the same fields in the same order, and
// a layout block holds two such sets back to back.
void WriteTextSet(const PageTextSet& s) {
  WriteByte(s.flag);
  WriteString(s.text1);
  WriteString(s.text2);
  WriteString(s.text3);
  WriteFontSpec(&s.font1);
  WriteFontSpec(&s.font2);
  WriteFontSpec(&s.font3);
  WriteByte(s.firstSwitch);
  WriteByte(s.byte1);
  WriteByte(s.byte2);
  WriteByte(s.byte3);
  for (uint16_t p : s.positions) WriteShort(p);
  WriteByte(s.lastSwitch);
}

// Each text is read with the size of its own buffer as the limit. Nothing is checked here; a
// stream that ends early is noticed by ReadLayoutBlock once the whole block is read.
void ReadTextSet(PageTextSet* s) {
  s->flag = ReadByte();
  ReadStyledText(s->text1, sizeof s->text1);
  ReadStyledText(s->text2, sizeof s->text2);
  ReadStyledText(s->text3, sizeof s->text3);
  ReadFontSpec(&s->font1);
  ReadFontSpec(&s->font2);
  ReadFontSpec(&s->font3);
  s->firstSwitch = ReadByte();
  s->byte1 = ReadByte();
  s->byte2 = ReadByte();
  s->byte3 = ReadByte();
  for (uint16_t& p : s->positions) p = static_cast<uint16_t>(ReadShort());
  s->lastSwitch = ReadByte();
}

}  // namespace

bool WritePageText(const PageText* text) {
  WriteString(text->text);
  WriteFontSpec(&text->font);
  WriteByte(text->justification);
  for (int16_t p : text->placement) WriteShort(p);
  return !gEngineStream.writeError;
}

// The record is filled before the end of the stream is tested, so after a false result its fields
// may be partly read and should not be used.
bool ReadPageText(PageText* text) {
  ReadStyledText(text->text, sizeof text->text);
  ReadFontSpec(&text->font);
  text->justification = ReadByte();
  for (int16_t& p : text->placement) p = ReadShort();
  return !StreamReadEnded();
}

// Single writes are not checked; the stream's error flag is looked at once, after the last one.
// The block's kind is left out, as the reader needs it beforehand to choose the defaults.
bool WriteLayoutBlock(const LayoutBlock* b) {
  WriteFloat(b->factor);
  WriteLong(b->value1);
  WriteLong(b->value2);
  WriteShort(b->value3);
  WriteShort(b->value4);
  WriteTextSet(b->firstTexts);
  WriteTextSet(b->secondTexts);
  WriteShort(b->firstPage);
  WriteShort(b->lastPage);
  WriteLong(b->value5);
  WriteLong(b->value6);
  WriteShort(b->value7);
  WriteByte(b->byte1);
  WriteBytes(b->bytesA, sizeof b->bytesA);
  WriteBytes(b->bytesB, sizeof b->bytesB);
  WriteShort(b->value8);
  const uint8_t zeros[kReserved] = {};
  WriteBytes(zeros, kReserved);
  return !gEngineStream.writeError;
}

bool ReadLayoutBlock(LayoutBlock* b) {
  b->factor = ReadFloat();
  b->value1 = ReadLong();
  b->value2 = ReadLong();
  b->value3 = ReadShort();
  b->value4 = ReadShort();
  ReadTextSet(&b->firstTexts);
  ReadTextSet(&b->secondTexts);
  b->firstPage = static_cast<uint16_t>(ReadShort());
  b->lastPage = static_cast<uint16_t>(ReadShort());
  // A page range that ends before it begins covers its first page.
  if (static_cast<int16_t>(b->firstPage) <= 0) b->firstPage = 1;
  // Runs after the first page is corrected, as it compares with it: a stored range of 5 to 3
  // becomes 5 to 5, and 0 to 0 becomes 1 to 1.
  if (b->lastPage < b->firstPage) b->lastPage = b->firstPage;
  b->value5 = ReadLong();
  b->value6 = ReadLong();
  b->value7 = static_cast<uint16_t>(ReadShort());
  b->byte1 = ReadByte();
  ReadBytes(b->bytesA, sizeof b->bytesA);
  ReadBytes(b->bytesB, sizeof b->bytesB);
  b->value8 = ReadShort();
  // The reserved bytes are read rather than ignored, so the next record starts in the right place
  // and a file cut off inside them is reported as ended.
  uint8_t reserved[kReserved];
  ReadBytes(reserved, kReserved);
  return !StreamReadEnded();
}
