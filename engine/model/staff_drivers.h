// A staff's output driver: nine slots that playback fills for each kind of
// output and calls without knowing what is behind them. Notes are passed by
// their object index in the staff, so nothing the driver keeps points into
// an object array that can move. The model itself only calls the pedal slot
// (pedal marks pass 100 for down and 0 for up).
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Table: varies by kind (the output kind of the staff's instrument).
struct DriverOps {
  bool (*open)(Portee staff, StaffDriver* driver);
  // tag tells the events of one object apart; key and velocity -1: the
  // object's own; noTie: an ornament note that never continues a tie.
  void (*noteOn)(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, int16_t key, int16_t velocity,
                 uint8_t noTie, int32_t milliseconds);
  // A null staff, or immediate set, releases everything the driver sounds.
  void (*noteOff)(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, uint8_t immediate);
  bool (*refresh)(Portee staff, StaffDriver* driver);
  bool (*close)(Portee staff, StaffDriver* driver);
  void (*sync)(Portee staff, StaffDriver* driver, int32_t tick);     // may be empty
  void (*setParameter)(Portee staff, StaffDriver* driver, int value);  // pedal 0..100; may be empty
  void (*spare1)();
  void (*spare2)();
};
