#include "audio/instruments/virtual/virtual_instrument.h"

#include <cstddef>
#include <cstring>

#include "audio/instruments/virtual/attack_samples.h"
#include "audio/instruments/virtual/body_model.h"
#include "audio/instruments/virtual/string_model.h"
#include "toolbox/core/memory.h"

namespace {

template <typename T>
T* NewCleared(size_t count) {
  if (count == 0) return nullptr;
  T* p = reinterpret_cast<T*>(NewPtrClear(static_cast<Size>(count * sizeof(T))));
  if (!p) ReportMemError();
  return p;
}

template <typename T>
void Free(T*& p) {
  if (p) DisposePtr(p);
  p = nullptr;
}

// A duplicate of `count` values, or null (for none, or without memory).
template <typename T>
T* Duplicate(const T* source, int64_t count) {
  if (!source || count <= 0) return nullptr;
  T* copy = NewCleared<T>(static_cast<size_t>(count));
  if (copy) std::memcpy(copy, source, static_cast<size_t>(count) * sizeof(T));
  return copy;
}

}  // namespace

VirtualInstrument* NewVirtualInstrument() {
  VirtualInstrument* instrument = NewCleared<VirtualInstrument>(1);
  if (!instrument) return nullptr;
  instrument->signature = kVirtualInstrumentSignature;
  NewStrumTable(instrument);
  return instrument;
}

void NewStrumTable(VirtualInstrument* instrument) {
  instrument->playing.strumTable = NewCleared<StrumTable>(1);
}

void FreeVirtualInstrumentStrings(VirtualInstrument* instrument) {
  if (!instrument) return;
  if (instrument->strings) {
    for (int i = 0; i < instrument->nbStrings; ++i) {
      DisposeVirtualString(instrument->strings[i]);
      instrument->strings[i] = nullptr;
    }
    Free(instrument->strings);
  }
  for (MicrophoneRow& row : instrument->micRows) Free(row);
  FreeBodyTables(&instrument->body);
  const size_t start = offsetof(VirtualInstrument, physicalCurrentPanel);
  std::memset(reinterpret_cast<char*>(instrument) + start, 0, offsetof(VirtualInstrument, playing) - start);
}

void ResetVirtualInstrumentPlay(VirtualInstrument* instrument) {
  if (!instrument) return;
  Free(instrument->playing.strumTable);
  std::memset(&instrument->playing, 0, sizeof instrument->playing);
  std::memset(&instrument->working, 0, sizeof instrument->working);
}

void DisposeVirtualInstrument(VirtualInstrument* instrument) {
  if (!instrument) return;
  FreeVirtualInstrumentStrings(instrument);
  ResetVirtualInstrumentPlay(instrument);
  ResetAttackSlots(instrument);
  DisposePtr(instrument);
}

VirtualInstrument* CopyVirtualInstrument(const VirtualInstrument* source) {
  if (!source) return nullptr;
  VirtualInstrument* copy = NewCleared<VirtualInstrument>(1);
  if (!copy) return nullptr;
  std::memcpy(copy, source, sizeof *copy);
  copy->prepared = 0;

  BodyModel& body = copy->body;
  body.IRSpectrum = Duplicate(source->body.IRSpectrum, source->body.IRSpectrumsize);
  body.equalizer = Duplicate(source->body.equalizer, 2 * int64_t{source->body.nbeq});
  body.gainTable = Duplicate(source->body.gainTable, source->body.tableSize);
  body.envelopeTable = Duplicate(source->body.envelopeTable, source->body.tableSize);
  body.impulse = Duplicate(source->body.impulse, source->body.impulseLength);
  body.slapTable = Duplicate(source->body.slapTable, source->body.slapLength);

  copy->strings = nullptr;
  if (source->strings && source->nbStrings > 0) {
    copy->strings = NewCleared<VirtualString*>(static_cast<size_t>(source->nbStrings));
    for (int i = 0; copy->strings && i < source->nbStrings; ++i) {
      const VirtualString* s = source->strings[i];
      if (!s) continue;
      VirtualString* c = Duplicate(s, 1);
      if (!c) continue;
      // The copy is not prepared: it shares no loop, table or play record.
      const size_t playTime = offsetof(VirtualString, sympathyPower);
      std::memset(reinterpret_cast<char*>(c) + playTime, 0, sizeof(VirtualString) - playTime);
      c->frets = Duplicate(s->frets, s->nbfrets);
      copy->strings[i] = c;
    }
  }
  for (int row = 0; row < kMicrophoneRows; ++row)
    copy->micRows[row] = Duplicate(source->micRows[row], source->nbStrings);

  const StrumTable* table = source->playing.strumTable;
  copy->playing.strumTable = Duplicate(table, 1);
  // The working copy shares the playing model's table, never the source's.
  copy->working.strumTable = source->working.strumTable == table ? copy->playing.strumTable : nullptr;
  CopyAttackKinds(source, copy);
  return copy;
}

void InterpolateStrumTable(StrumTable* table) {
  if (!table) return;
  int anchor = 0;
  for (int i = 1; i < kStrumLevels; ++i) {
    if (i != kStrumLevels - 1 && !table->levels[i].defined) continue;
    const StrumLevel& a = table->levels[anchor];
    const StrumLevel& b = table->levels[i];
    for (int j = anchor + 1; j < i; ++j) {
      for (int k = 0; k < kStrumValues; ++k)
        table->levels[j].values[k] =
            a.values[k] + (b.values[k] - a.values[k]) * static_cast<float>(j - anchor) / static_cast<float>(i - anchor);
    }
    anchor = i;
  }
}

int GetOpenStringFrequencies(const VirtualInstrument* instrument, float* values) {
  if (!instrument) return 0;
  if (values) {
    for (int i = 0; i < instrument->nbStrings; ++i) {
      const VirtualString* s = instrument->strings ? instrument->strings[i] : nullptr;
      values[i] = s ? s->emptyfreq : 0.0f;
    }
  }
  return instrument->nbStrings;
}

void SetOpenStringFrequencies(const float* values, int count, VirtualInstrument* instrument) {
  if (!instrument || !values) return;
  // The string array keeps its size: only the strings it holds change.
  for (int i = 0; i < count && i < instrument->nbStrings; ++i) {
    VirtualString* s = instrument->strings ? instrument->strings[i] : nullptr;
    if (s) s->emptyfreq = values[i];
  }
}
