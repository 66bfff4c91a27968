// A staff's output driver as the model sees it: nine slots that playback
// fills for each kind of output. The model only ever calls set-parameter
// (pedal marks pass 100 for down and 0 for up).
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

struct DriverOps {
  bool (*open)(Portee staff, StaffDriver* driver);
  void (*noteOn)(Portee staff, StaffDriver* driver, int pitch, int velocity);
  void (*noteOff)(Portee staff, StaffDriver* driver, int pitch);
  void (*refresh)(Portee staff, StaffDriver* driver);
  void (*close)(Portee staff, StaffDriver* driver);
  void (*sync)(Portee staff, StaffDriver* driver);
  void (*setParameter)(Portee staff, StaffDriver* driver, int value);  // may be empty
  void (*spare1)();
  void (*spare2)();
};
