#include "engine/files/score_settings_file.h"

#include <cstdint>

#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "toolbox/graphics/fonts.h"

namespace {

constexpr uint16_t kSettingsW73Version = 2403;
constexpr uint16_t kSettingsFontDVersion = 38449;
constexpr uint16_t kSettingsL1Version = 0x9701;
constexpr int kReservedBytes = 37;

// The file form, item by item.
enum class Item : uint8_t { Byte, Short, SubRecords, Font, FlaggedFont, LowL1, Reserved };

struct Step {
  Item item;
  int number;           // A or W number; for fonts 'A' to 'D'
  uint16_t fromVersion;  // 0: always present
};

constexpr Step kFileForm[] = {
    {Item::Byte, 1, 0}, {Item::Byte, 2, 0}, {Item::Byte, 7, 0},
    {Item::Short, 1, 0}, {Item::Short, 2, 0}, {Item::Short, 3, 0}, {Item::Short, 4, 0},
    {Item::Short, 5, 0}, {Item::Short, 6, 0}, {Item::Short, 7, 0}, {Item::Short, 8, 0},
    {Item::Short, 10, 0}, {Item::Short, 11, 0}, {Item::Short, 12, 0}, {Item::Short, 13, 0},
    {Item::Short, 14, 0}, {Item::Short, 15, 0},
    {Item::Short, 17, 0}, {Item::Short, 18, 0}, {Item::Short, 19, 0}, {Item::Short, 20, 0},
    {Item::Short, 21, 0}, {Item::Short, 22, 0}, {Item::Short, 24, 0}, {Item::Short, 25, 0},
    {Item::Short, 30, 0}, {Item::Short, 31, 0}, {Item::Short, 32, 0}, {Item::Short, 33, 0},
    {Item::Short, 34, 0}, {Item::Short, 35, 0}, {Item::Short, 36, 0}, {Item::Short, 37, 0},
    {Item::Short, 38, 0}, {Item::Short, 39, 0}, {Item::Short, 40, 0}, {Item::Short, 41, 0},
    {Item::Byte, 6, 0}, {Item::Byte, 5, 0},
    {Item::Short, 42, 0}, {Item::Short, 43, 0}, {Item::Short, 44, 0}, {Item::Short, 45, 0},
    {Item::Short, 46, 0}, {Item::Short, 47, 0}, {Item::Short, 48, 0}, {Item::Short, 49, 0},
    {Item::Short, 50, 0}, {Item::Short, 51, 0}, {Item::Short, 52, 0}, {Item::Short, 53, 0},
    {Item::SubRecords, 0, 0},
    {Item::Short, 54, 0}, {Item::Short, 55, 0}, {Item::Short, 59, 0}, {Item::Short, 60, 0},
    {Item::Short, 61, 0}, {Item::Short, 62, 0}, {Item::Short, 63, 0}, {Item::Short, 64, 0},
    {Item::Short, 65, 0},
    {Item::Font, 'C', 0},
    {Item::Short, 66, 0}, {Item::Short, 67, 0}, {Item::Short, 68, 0}, {Item::Short, 69, 0},
    {Item::Short, 70, 0}, {Item::Short, 71, 0},
    {Item::Short, 9, 0}, {Item::Short, 26, 0}, {Item::Short, 23, 0}, {Item::Short, 27, 0},
    {Item::Short, 56, 0}, {Item::Short, 57, 0}, {Item::Short, 58, 0},
    {Item::FlaggedFont, 'A', 0}, {Item::FlaggedFont, 'B', 0},
    {Item::Short, 28, 0}, {Item::Short, 29, 0},
    {Item::Byte, 3, 0},
    {Item::Short, 16, 0},
    {Item::Short, 73, kSettingsW73Version}, {Item::Short, 74, kSettingsW73Version},
    {Item::Short, 75, kSettingsW73Version}, {Item::Short, 76, kSettingsW73Version},
    {Item::Byte, 4, 0},
    {Item::Short, 72, 0},
    {Item::Font, 'D', kSettingsFontDVersion},
    {Item::Byte, 8, 0},
    {Item::LowL1, 0, kSettingsL1Version}, {Item::Short, 78, kSettingsL1Version},
    {Item::Short, 79, kSettingsL1Version}, {Item::Short, 77, kSettingsL1Version},
    {Item::Reserved, 0, 0},
};

FontSpec* FontOf(ScoreSettingsBlock* b, int letter) {
  switch (letter) {
    case 'A': return &b->fontA;
    case 'B': return &b->fontB;
    case 'C': return &b->fontC;
    default: return &b->fontD;
  }
}

const FontSpec* FontOf(const ScoreSettingsBlock* b, int letter) {
  return FontOf(const_cast<ScoreSettingsBlock*>(b), letter);
}

bool WriteStep(const ScoreSettingsBlock* b, const Step& step) {
  switch (step.item) {
    case Item::Byte: return WriteByte(b->A[step.number]);
    case Item::Short: return WriteShort(b->W[step.number]);
    case Item::SubRecords:
      for (const SettingsSubRecord& r : b->R) {
        if (!WriteByte(r.v2) || !WriteByte(r.v1)) return false;
        for (int16_t v : r.values)
          if (!WriteShort(v)) return false;
      }
      return true;
    case Item::Font: return WriteFontSpec(FontOf(b, step.number));
    case Item::FlaggedFont: {
      const FontSpec* font = FontOf(b, step.number);
      if (font->font == 0) return WriteByte(0);
      return WriteByte(1) && WriteFontSpec(font);
    }
    case Item::LowL1: return WriteShort(static_cast<int16_t>(b->L1));
    case Item::Reserved: {
      const uint8_t zeros[kReservedBytes] = {};
      return WriteBytes(zeros, kReservedBytes);
    }
  }
  return false;
}

// False at the end of data.
bool ReadStep(ScoreSettingsBlock* b, const Step& step) {
  switch (step.item) {
    case Item::Byte: b->A[step.number] = ReadByte(); break;
    case Item::Short: {
      int16_t v = ReadShort();
      // A damaged or older file's 0 keeps the current W72.
      if (step.number != 72 || v > 0) b->W[step.number] = v;
      break;
    }
    case Item::SubRecords:
      for (SettingsSubRecord& r : b->R) {
        r.v2 = ReadByte();
        r.v1 = ReadByte();
        for (int16_t& v : r.values) v = ReadShort();
      }
      break;
    case Item::Font: {
      FontSpec spec;
      if (ReadFontSpec(&spec)) *FontOf(b, step.number) = spec;
      break;
    }
    case Item::FlaggedFont: {
      if (ReadByte() != 1) break;
      FontSpec spec;
      if (ReadFontSpec(&spec)) *FontOf(b, step.number) = spec;
      break;
    }
    case Item::LowL1: b->L1 = ReadShort(); break;
    case Item::Reserved: {
      uint8_t skipped[kReservedBytes];
      ReadBytes(skipped, kReservedBytes);
      break;
    }
  }
  return !StreamReadEnded();
}

}  // namespace

void InitImportDefaults() {
  int32_t chords = GetFontIdByName("Tlv Chords");
  gDefaultScoreSettings = DefaultScoreSettings(chords > 0 && chords <= INT16_MAX ? static_cast<int16_t>(chords) : 0);
}

bool WriteScoreSettings(const ScoreSettingsBlock* block) {
  for (const Step& step : kFileForm) {
    if (gWriteFileVersion < step.fromVersion) continue;
    if (!WriteStep(block, step)) return false;
  }
  return true;
}

bool ReadScoreSettings(ScoreSettingsBlock* block) {
  // A block cut short changes nothing.
  ScoreSettingsBlock read = *block;
  for (const Step& step : kFileForm) {
    if (gReadFileVersion < step.fromVersion) continue;
    if (!ReadStep(&read, step)) return false;
  }
  int16_t* W = read.W;
  if (W[9] == 0) W[9] = 100;
  if (W[28] == 0) W[28] = 2;
  if (W[29] == 0) W[29] = 6;
  if (W[56] == 0 && W[57] == 0) {
    W[56] = 25;
    W[57] = 40;
    W[58] = 50;
  }
  *block = read;
  return true;
}

namespace {

// Values 1 to 5, 8 to 15, then 6 and 7 (numbered from 1).
constexpr int kLayoutValueOrder[15] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 6, 7};
constexpr int kLayoutReserved = 9;
constexpr uint16_t kLayoutValue15Version = 2048;
constexpr uint16_t kLayoutValues6And7Version = 2368;

}  // namespace

bool WriteScoreLayoutDefaults(const ScoreLayoutDefaults* d) {
  WriteByte(d->bytes[0]);
  WriteByte(d->bytes[1]);
  for (int n : kLayoutValueOrder) WriteShort(d->values[n - 1]);
  WriteByte(d->bytes[2]);
  const uint8_t zeros[kLayoutReserved] = {};
  return WriteBytes(zeros, kLayoutReserved);
}

bool ReadScoreLayoutDefaults(ScoreLayoutDefaults* defaults) {
  ScoreLayoutDefaults d = *defaults;
  d.bytes[0] = ReadByte();
  d.bytes[1] = ReadByte();
  for (int n : kLayoutValueOrder) d.values[n - 1] = static_cast<uint16_t>(ReadShort());
  d.bytes[2] = ReadByte();
  uint8_t reserved[kLayoutReserved];
  if (!ReadBytes(reserved, kLayoutReserved) || StreamReadEnded()) return false;
  if (gReadFileVersion < kLayoutValue15Version && d.values[14] == 0) d.values[14] = 35;
  if (gReadFileVersion < kLayoutValues6And7Version && d.values[5] == 0) d.values[5] = d.values[6] = d.values[4];
  *defaults = d;
  return true;
}
