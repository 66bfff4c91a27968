// Where a harmonica's settings stand in the tuning block: the model id in
// word 1 (-1: the own description follows in the tuning), the key in word
// 2, the display variant in word 3, the notation kind in byte 1, the
// switches in the flag byte; with an own description its chromatic and
// valved flags in bytes 2 and 3, its name, hole count, prime split and keys
// in the name and bytes 4 to 7, and per hole the two rows, the two button
// rows and the five valve rows in the string entries.
#include "engine/files/harmonica_block.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kInverted = 0x01;
constexpr uint8_t kBends = 0x02;
constexpr uint8_t kOverNotes = 0x04;
constexpr uint8_t kOwnBends = 0x08;
constexpr uint8_t kOwnOverNotes = 0x10;

uint8_t Bit(uint8_t on, uint8_t bit) { return on ? bit : 0; }

}  // namespace

void StoreHarmonicaInTuning(FamilyRecord* f) {
  const HarmonicaSettings& h = f->harmonica;
  const HarmonicaModel& own = h.own;
  f->tuningWord1 = h.model;
  f->tuningWord2 = h.key;
  f->capo = static_cast<int16_t>(h.variant);
  f->tuningByte1 = static_cast<uint8_t>(h.notation);
  f->tuningFlags = Bit(h.inverted, kInverted) | Bit(h.bends, kBends) | Bit(h.overNotes, kOverNotes) |
                   Bit(own.bends, kOwnBends) | Bit(own.overNotes, kOwnOverNotes);
  std::memset(f->tuningBytes2to7, 0, sizeof f->tuningBytes2to7);
  std::memset(f->tuningName, 0, sizeof f->tuningName);
  std::memset(f->tuning, 0, sizeof f->tuning);
  f->tuningBytes2to7[0] = static_cast<uint8_t>(own.chromatic);
  f->tuningBytes2to7[1] = own.valved;
  if (h.model != -1) return;
  std::memcpy(f->tuningName, own.englishName, sizeof f->tuningName - 1);
  f->tuningBytes2to7[2] = static_cast<uint8_t>(std::clamp<int>(own.holeCount, 0, kMaxHarmonicaHoles));
  f->tuningBytes2to7[3] = static_cast<uint8_t>(own.primeSplit);
  f->tuningBytes2to7[4] = static_cast<uint8_t>(own.key);
  f->tuningBytes2to7[5] = static_cast<uint8_t>(own.key2);
  for (int i = 0; i < kMaxHarmonicaHoles; ++i) {
    TuningEntry& e = f->tuning[i];
    e.a = own.firstRow[i];
    e.b = own.secondRow[i];
    e.c = own.firstButton[i];
    e.d = own.secondButton[i];
    for (int v = 0; v < kHarmonicaValveRows; ++v) e.extra[v] = own.valveRows[v][i];
  }
}

void TakeHarmonicaFromTuning(FamilyRecord* f) {
  HarmonicaSettings h{};
  HarmonicaModel& own = h.own;
  h.model = f->tuningWord1;
  h.key = static_cast<int16_t>(f->tuningWord2);
  h.variant = f->capo;
  h.notation = f->tuningByte1;
  h.inverted = (f->tuningFlags & kInverted) != 0;
  h.bends = (f->tuningFlags & kBends) != 0;
  h.overNotes = (f->tuningFlags & kOverNotes) != 0;
  own.id = -1;
  own.bends = (f->tuningFlags & kOwnBends) != 0;
  own.overNotes = (f->tuningFlags & kOwnOverNotes) != 0;
  own.chromatic = f->tuningBytes2to7[0];
  own.valved = f->tuningBytes2to7[1];
  if (h.model == -1) {
    std::memcpy(own.englishName, f->tuningName, sizeof own.englishName - 1);
    std::memcpy(own.frenchName, own.englishName, sizeof own.frenchName);
    // The count is kept as stored, so that a reader can refuse one too large.
    own.holeCount = f->tuningBytes2to7[2];
    own.primeSplit = f->tuningBytes2to7[3];
    own.key = static_cast<int8_t>(f->tuningBytes2to7[4]);
    own.key2 = static_cast<int8_t>(f->tuningBytes2to7[5]);
    for (int i = 0; i < kMaxHarmonicaHoles; ++i) {
      const TuningEntry& e = f->tuning[i];
      own.firstRow[i] = e.a;
      own.secondRow[i] = e.b;
      own.firstButton[i] = e.c;
      own.secondButton[i] = e.d;
      for (int v = 0; v < kHarmonicaValveRows; ++v) own.valveRows[v][i] = e.extra[v];
    }
  }
  f->harmonica = h;
  f->tuningWord1 = 0;
  f->tuningWord2 = 0;
  f->capo = 0;
  f->tuningByte1 = 0;
  f->tuningFlags = 0;
  std::memset(f->tuningBytes2to7, 0, sizeof f->tuningBytes2to7);
  std::memset(f->tuningName, 0, sizeof f->tuningName);
  std::memset(f->tuning, 0, sizeof f->tuning);
}
