// Document variants in native files.
#include "engine/files/variant_records.h"

#include <cstring>

#include "engine/files/bar_table_records.h"
#include "engine/files/byte_stream.h"
#include "engine/files/font_specs.h"
#include "engine/files/page_presentation_records.h"
#include "engine/files/part_group_records.h"
#include "engine/files/score_settings_file.h"
#include "engine/files/staff_sub_records.h"
#include "engine/model/score_model.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"

namespace {

// Size of the zero-filled gaps in the section header and, twice, in each variant. Reader and
// writer share this constant, so changing it moves every field that follows in files already
// saved.
constexpr int kReserved = 16;
// Lower bounds, not exact sizes: a string counts one byte, as if empty. A font spec comes to 13
// bytes, a display block to 34 + 2 * 24 + 3 = 85, and a staff entry to 4 + 2 + 85 = 91. They let a
// reader reject an impossible count before allocating, so they must never exceed what a real
// record can take.
constexpr uint64_t kSmallestFontSpec = 2 + 1 + 2 + 2 + 6;
constexpr uint64_t kSmallestDisplayBlock = 1 + kSmallestFontSpec + 4 + 1 + kSmallestFontSpec + 2 +
                                           2 * (kSmallestFontSpec + 4 + 2 + 2 + 2 + 1) + 3;
constexpr uint64_t kSmallestStaffEntry = 4 + 2 + kSmallestDisplayBlock;
constexpr uint64_t kLayoutDefaultsBytes = 42;
// Identifier, empty name, flags, reserved, entry count, layout block, bar
// count, layout defaults, extra byte, group count, page texts, reserved.
constexpr uint64_t kSmallestVariant = 4 + 1 + 11 + kReserved + 2 + kSmallestLayoutBlock + 2 + kLayoutDefaultsBytes +
                                      1 + 2 + kPageTextCount * kSmallestPageText + kReserved;

// The write calls in this file are not tested one by one; this flag is the only failure the
// section writers report.
bool Written() { return !gEngineStream.writeError; }

void WriteReserved() {
  const uint8_t zeros[kReserved] = {};
  WriteBytes(zeros, kReserved);
}

void SkipReserved() {
  uint8_t skipped[kReserved];
  ReadBytes(skipped, kReserved);
}

// Field order and widths must match ReadLyricSettings, and the 24-byte minimum counted inside
// kSmallestDisplayBlock.
void WriteLyricSettings(const LyricLineSettings& s) {
  WriteFontSpec(&s.font);
  WriteLong(s.slotMode);
  WriteShort(s.slotParam);
  WriteShort(s.lineHeight);
  WriteShort(s.below);
  WriteByte(s.shownOnce);
}

void ReadLyricSettings(LyricLineSettings* s) {
  ReadFontSpec(&s->font);
  s->slotMode = ReadLong();
  s->slotParam = ReadShort();
  s->lineHeight = ReadShort();
  s->below = ReadShort();
  s->shownOnce = ReadByte();
}

// Writes the fields in the order ReadVariant takes them; nothing in the stream names a field, so
// both must change together, along with kSmallestVariant.
bool WriteVariant(const DocumentVariant& v) {
  WriteLong(v.identifier);
  // The copy gets a forced terminator, so a name that fills its whole array is written one
  // character short instead of running past its end.
  char name[sizeof v.name];
  std::memcpy(name, v.name, sizeof name);
  name[sizeof name - 1] = 0;
  WriteString(name);
  WriteBytes(v.flags, sizeof v.flags);
  WriteBytes(v.owns, sizeof v.owns);
  WriteReserved();
  int m = CountVariantStaffEntries(&v);
  WriteShort(m);
  for (int e = 0; e < m; ++e) {
    const VariantStaffEntry& entry = reinterpret_cast<const VariantStaffEntry*>(*v.staffEntries)[e];
    WriteLong(entry.identifier);
    WriteBreakMarks(entry.breakMarks);
    WriteStaffDisplayBlock(&entry.display);
  }
  WriteLayoutBlock(&v.layout);
  // A variant without its own bar table is written with zero bars, whatever barCount holds.
  WriteMesures(v.barTable, v.barTable ? v.barCount : 0);
  WriteScoreLayoutDefaults(&v.layoutDefaults);
  WriteScoreSettings(&v.importSettings);
  WriteByte(v.extraByte);
  WritePartGroups(v.partGroups);
  for (const PageText& text : v.pageTexts) WritePageText(&text);
  WriteReserved();
  return Written();
}

// One variant record into `v` (zeroed by the caller); false when the
// section is damaged.
bool ReadVariant(DocumentVariant* v) {
  v->identifier = ReadLong();
  ReadString(v->name, sizeof v->name);
  ReadBytes(v->flags, sizeof v->flags);
  ReadBytes(v->owns, sizeof v->owns);
  SkipReserved();
  // Going through uint16_t keeps the count from turning negative: a stored 0xFFFF means 65535
  // entries. The supply check then asks for at least 91 bytes for each, so 1000 entries need 91000
  // bytes left in the stream.
  int m = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(m) * kSmallestStaffEntry)) return false;
  // With no entries the handle stays null, as the caller zeroed it.
  if (m > 0) {
    v->staffEntries = NewHandleClear(static_cast<Size>(m) * static_cast<Size>(sizeof(VariantStaffEntry)));
    if (!v->staffEntries) return false;
  }
  for (int e = 0; e < m; ++e) {
    VariantStaffEntry& entry = reinterpret_cast<VariantStaffEntry*>(*v->staffEntries)[e];
    entry.identifier = ReadLong();
    entry.breakMarks = ReadBreakMarks();
    if (StreamReadEnded() || !ReadStaffDisplayBlock(&entry.display)) return false;
  }
  InitLayoutBlock(&v->layout, 0);
  if (!ReadLayoutBlock(&v->layout)) return false;
  int bars = static_cast<uint16_t>(ReadShort());
  // ReadMesures reports trouble through this flag because a null table alone is ambiguous: it can
  // also mean that there are no bars.
  bool failed = StreamReadEnded();
  if (!failed) v->barTable = ReadMesures(bars, &failed);
  if (failed) return false;
  // The count follows the table, so a null table never goes with a non-zero count.
  v->barCount = static_cast<int16_t>(v->barTable ? bars : 0);
  // Both settings blocks start from the program's defaults instead of zeros, so a field their
  // readers leave alone keeps a usable value.
  v->layoutDefaults = gCurrentLayoutDefaults;
  v->importSettings = gDefaultScoreSettings;
  if (!ReadScoreLayoutDefaults(&v->layoutDefaults) || !ReadScoreSettings(&v->importSettings)) return false;
  v->extraByte = ReadByte();
  v->partGroups = ReadPartGroups(&failed);
  if (failed || StreamReadEnded()) return false;
  for (PageText& text : v->pageTexts)
    if (!ReadPageText(&text)) return false;
  SkipReserved();
  return !StreamReadEnded();
}

// Frees what the first `count` variants hold, then the block itself. A null table is accepted,
// which covers a section refused before anything was allocated.
void FreeTable(Handle table, int count) {
  if (!table) return;
  for (int i = 0; i < count; ++i) FreeDocumentVariant(reinterpret_cast<DocumentVariant*>(*table) + i);
  DisposeHandle(table);
}

}  // namespace

bool WriteStaffDisplayBlock(const PorteeDisplayBlock* block) {
  WriteString(block->name);
  WriteFontSpec(&block->nameFont);
  WriteLong(block->nameDisplay);
  WriteString(block->abbreviation);
  WriteFontSpec(&block->abbreviationFont);
  WriteShort(block->abbreviationDisplay);
  for (const LyricLineSettings& s : block->lyricSettings) WriteLyricSettings(s);
  WriteByte(block->lyricLines2);
  WriteByte(block->extraLineSpacing);
  WriteByte(block->scaleLyrics);
  return Written();
}

// The block is reset first, so nothing of its earlier content survives a short read. The fields
// come in the order WriteStaffDisplayBlock puts them, and the two text reads are bounded by the
// size of their arrays.
bool ReadStaffDisplayBlock(PorteeDisplayBlock* block) {
  *block = PorteeDisplayBlock{};
  ReadStyledText(block->name, sizeof block->name);
  ReadFontSpec(&block->nameFont);
  block->nameDisplay = ReadLong();
  ReadStyledText(block->abbreviation, sizeof block->abbreviation);
  ReadFontSpec(&block->abbreviationFont);
  block->abbreviationDisplay = ReadShort();
  for (LyricLineSettings& s : block->lyricSettings) ReadLyricSettings(&s);
  block->lyricLines2 = ReadByte();
  block->extraLineSpacing = ReadByte();
  block->scaleLyrics = ReadByte();
  return !StreamReadEnded();
}

bool WriteVariants(MusicDocument* document) {
  Partition score = document->currentScore;
  // Taken before SelectVariant moves the document to the base; both the stored index and the final
  // reselection depend on the old value.
  int current = document->currentVariant;
  // In view mode 1 the variant on screen is the one to reopen; in other modes it is the one
  // remembered in savedVariant. ReadVariants makes the same split in reverse.
  int stored = score && (*score)->viewMode == 1 ? current : document->savedVariant;
  SelectVariant(document, -1);
  const DocumentVariant* base = GetVariant(document, -1);
  WriteLong(document->largestId);
  WriteShort(stored);
  WriteLong(base ? base->identifier : 0);
  WriteReserved();
  int n = CountVariants(document);
  WriteShort(n);
  for (int i = 0; i < n; ++i) WriteVariant(*GetVariant(document, i));
  // There is no early return above, so the selection is restored even when a write has failed.
  SelectVariant(document, current);
  return Written();
}

bool ReadVariants(MusicDocument* document) {
  if (gReadFileVersion < kVariantsVersion) {
    document->currentVariant = document->savedVariant = -1;
    return true;
  }
  // The header values wait in locals until the whole section has been read, so a damaged one
  // changes nothing in the document.
  int32_t largest = ReadLong();
  int16_t index = ReadShort();
  int32_t baseId = ReadLong();
  SkipReserved();
  int n = static_cast<uint16_t>(ReadShort());
  bool damaged = StreamReadEnded() || !StreamCanSupply(static_cast<uint64_t>(n) * kSmallestVariant);
  Handle table = nullptr;
  int made = 0;
  if (!damaged && n > 0) {
    table = NewHandleClear(static_cast<Size>(n) * static_cast<Size>(sizeof(DocumentVariant)));
    damaged = !table;
  }
  // The increment also runs after a failed read, so `made` includes the half-read variant. If the
  // second of three fails, `made` is 2 and FreeTable releases both the complete first and the
  // partial second. Leaving the loop with a break would leak the partial one.
  for (; !damaged && made < n; ++made)
    damaged = !ReadVariant(reinterpret_cast<DocumentVariant*>(*table) + made);
  if (damaged) {
    FreeTable(table, made);
    ReportAlert("ReadVariants: the document variants are damaged and were not read");
    return false;
  }
  // The old variants go only now that their replacement is complete.
  FreeVariants(document);
  document->variants = table;
  // The highest identifier can only rise: 40 in the document and 55 in the file give 55, while 30
  // in the file leaves 40.
  if (largest > document->largestId) document->largestId = largest;
  if (DocumentVariant* base = MakeVariant(document, -1)) base->identifier = baseId;
  Partition score = document->currentScore;
  if (score && (*score)->viewMode == 1) {
    document->currentVariant = index;
  } else {
    document->currentVariant = -1;
    document->savedVariant = index;
  }
  return true;
}
