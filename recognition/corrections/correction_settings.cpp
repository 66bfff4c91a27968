// The corrections as keyed text, inside the settings object stored in the
// PDF or beside it. What is read back came from a file anyone may edit:
// each entry is checked before it joins the table.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "recognition/corrections/corrections.h"
#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace {

constexpr const char* kKindKeys[] = {
    nullptr,          "NoteDuration",  "NotePointe", "Tuplet",     "NoteAlteration",
    "RestDuration",   "ClefChange",    "OctaveClefChange", "EffectChange", "BeginBarLine",
    "EndBarLine",     "Dynamic",       "TimeSignatureNumerateur", "TimeSignatureDenominateur", "Key",
    "Mot",            "DisableObject", "StaffLink",  "SystemSplit", "SystemGlue",
    "FreeText",
};
static_assert(sizeof kKindKeys / sizeof kKindKeys[0] == kLastCorrectionKind + 1, "one key per kind");

// Past this many, dropped entries are only counted.
constexpr long kDroppedLinesShown = 20;

// One entry being read: the record and what was wrong with it.
struct EntryReading {
  CorrectionRecord record;
  bool badNumber;
};

// The whole block being read: the table's entries with the index of each
// IndexInPdf and kind, so that a block of many entries merges in one pass.
struct BlockReading {
  std::vector<CorrectionRecord> entries;
  std::map<std::pair<int32_t, int32_t>, size_t> index;
  long dropped;
};

// A number of the input read whole: one that does not fit 32 bits, or is
// no number at all, marks the entry bad instead of being cut to its low
// bits.
int32_t ReadCheckedLong(EntryReading* reading) {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token)) {
    reading->badNumber = true;
    return 0;
  }
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(token, &end, 10);
  if (end == token || *end != 0 || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    reading->badNumber = true;
    return 0;
  }
  return static_cast<int32_t>(value);
}

void LogDropped(BlockReading* block, const char* why, long long indexInPdf, long long kind) {
  ++block->dropped;
  if (block->dropped <= kDroppedLinesShown)
    LogPrintf(1, "Stored correction dropped (%s): IndexInPdf %lld, kind %lld", why, indexInPdf, kind);
}

void AddReadEntry(BlockReading* block, const CorrectionRecord& record) {
  const auto key = std::make_pair(record.key, record.kind);
  const auto found = block->index.find(key);
  if (found != block->index.end()) {
    block->entries[found->second].value = record.value;
    block->entries[found->second].extra = record.extra;
    return;
  }
  block->index.emplace(key, block->entries.size());
  block->entries.push_back(record);
}

}  // namespace

const char* CorrectionKindKey(int32_t kind) {
  return kind >= kFirstCorrectionKind && kind <= kLastCorrectionKind ? kKindKeys[kind] : nullptr;
}

bool WriteCorrections(const PDFDocument* document) {
  bool ok = WriteCfgKey("CorrectionSymbolsBegin");
  const long count = document ? CountCorrections(document->corrections) : 0;
  for (long i = 0; ok && i < count; ++i) {
    const CorrectionRecord entry = *CorrectionAt(document->corrections, i);
    if (entry.kind == 0) continue;
    ok = BeginCfgBlock("CorrectionBegin");
    if (const char* key = CorrectionKindKey(entry.kind)) ok = ok && WriteCfgKey(key);
    ok = ok && WriteCfgKeyLong("IndexInPdf", entry.key) && WriteCfgKey("Param") && WriteCfgLong(entry.value) &&
         WriteCfgLong(entry.extra);
    ok = EndCfgBlock("CorrectionEnd") && ok;
  }
  return WriteCfgKey("CorrectionSymbolsEnd") && ok;
}

bool ReadCorrectionKey(const char* token, void* context) {
  EntryReading* reading = static_cast<EntryReading*>(context);
  if (!std::strcmp(token, "IndexInPdf")) {
    reading->record.key = ReadCheckedLong(reading);
  } else if (!std::strcmp(token, "Param")) {
    reading->record.value = ReadCheckedLong(reading);
    reading->record.extra = ReadCheckedLong(reading);
  } else {
    for (int32_t kind = kFirstCorrectionKind; kind <= kLastCorrectionKind; ++kind)
      if (!std::strcmp(token, kKindKeys[kind])) reading->record.kind = kind;
  }
  return true;
}

bool ReadCorrectionBlock(const char* token, void* context) {
  BlockReading* block = static_cast<BlockReading*>(context);
  if (std::strcmp(token, "CorrectionBegin") != 0) return true;
  EntryReading reading{};
  if (!ReadCfgBlock("CorrectionEnd", ReadCorrectionKey, &reading)) {
    LogDropped(block, "no CorrectionEnd", reading.record.key, reading.record.kind);
    return true;
  }
  const CorrectionRecord& r = reading.record;
  if (reading.badNumber)
    LogDropped(block, "number out of range", r.key, r.kind);
  else if (r.kind < kFirstCorrectionKind || r.kind > kLastCorrectionKind)
    LogDropped(block, "unknown kind", r.key, r.kind);
  else if (r.key < 0)
    LogDropped(block, "negative IndexInPdf", r.key, r.kind);
  else
    AddReadEntry(block, r);
  return true;
}

bool ReadCorrections(PDFDocument* document) {
  if (!document) return false;
  BlockReading block{};
  const long count = CountCorrections(document->corrections);
  for (long i = 0; i < count; ++i) AddReadEntry(&block, *CorrectionAt(document->corrections, i));
  const bool ended = ReadCfgBlock("CorrectionSymbolsEnd", ReadCorrectionBlock, &block);
  if (block.dropped > kDroppedLinesShown)
    LogPrintf(1, "%ld stored corrections dropped in all", block.dropped);
  // The table is set once: a block of many entries does not regrow it for
  // each one.
  if (block.entries.empty() && !document->corrections) return ended;
  const Size bytes = static_cast<Size>(block.entries.size() * sizeof(CorrectionRecord));
  if (static_cast<size_t>(bytes) / sizeof(CorrectionRecord) != block.entries.size()) return false;
  Handle table = NewHandleBudget(bytes);
  if (!table) return false;
  if (bytes > 0) std::memcpy(*table, block.entries.data(), static_cast<size_t>(bytes));
  if (document->corrections) DisposeHandleBudget(document->corrections);
  document->corrections = table;
  return ended;
}
