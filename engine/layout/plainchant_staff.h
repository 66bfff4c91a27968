// The plainchant staff (kind 9): four lines, a Do or Fa clef, and notes
// that a slur joins written as one square neume; the neume places its notes
// side by side or stacked, gives each note its box, and takes one syllable.
#pragma once

#include <cstdint>

#include "engine/model/lyric_slots.h"
#include "engine/model/model_records.h"

constexpr int kMaxNeumeElements = 4;

// One note of a neume: where it is drawn (layout units, y from the staff's
// layout top) and its box there.
struct NeumeElement {
  int32_t x;
  int32_t y;
  int16_t pitch;
  uint8_t isShort;  // lasts at most 20159 ticks
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
  uint8_t display;
  uint8_t stemSetting;
  int16_t size;  // percent
};

struct NeumeGroup {
  int32_t key;    // the link the first note starts; 0 none
  int32_t shape;  // see GetNeumeShape
  int32_t first;  // object indices; -1 when the group holds no note
  int32_t last;
  int16_t count;
  NeumeElement elements[kMaxNeumeElements];
};

void InstallPorteeKind9(Portee staff);

int32_t GetPlainchantObjetY(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
int32_t GetPlainchantObjetY2(Portee staff, int32_t tick, int32_t index, PorteeObjet* object, uint8_t* display);
int32_t PlainchantPointToPitch(Portee staff, int32_t x, int32_t y, uint8_t code, PorteeObjet* object,
                               uint8_t place);
// The note's place inside its neume; false for a rest or a note that is
// not in its neume's elements.
uint8_t GetPlainchantObjetBox(Portee staff, int32_t i, int32_t box[4]);
// One slot per note that starts in the bar and lies inside no neume (a
// neume takes one syllable); slots holds kMaxMesureSlots.
int CollectBarSlotsForLyrics(MesureSlot* slots, Portee staff, int bar, bool positions, bool times);

// The neume that begins at object first (objects holds count objects),
// laid out from x; the index after the last object looked at.
int32_t BuildNeumeGroup(Portee staff, const PorteeObjet* objects, int32_t first, int32_t count, int32_t x,
                        NeumeGroup* group);
void AddNeumeElement(Portee staff, NeumeGroup* group, const PorteeObjet* object);
// From the element count, whether each note is lower than the one before,
// and the short notes.
int32_t GetNeumeShape(const NeumeGroup* group);
void LayoutNeumeGroup(Portee staff, const PorteeObjet* objects, int32_t x, NeumeGroup* group);
