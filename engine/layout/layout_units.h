// The three unit systems of the layout side by side: points (the stored
// values), device units at the drawing zoom, and layout units at the score's
// resolution; and the port in which the layout measures text.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/graphics/quickdraw.h"

// floor(v + 0.5) in single precision, kept inside 32 bits.
int32_t RoundToInt32(float v);
// Towards zero, kept inside 32 bits (0 for not a number).
int32_t TruncToInt32(double v);
inline int16_t To16(int32_t v) { return static_cast<int16_t>(v); }

// Points to device units at the drawing zoom: 0 stays 0, else at least 1.
int16_t ToDevice(int32_t points);
// Device units to points: 0 stays 0, else at least 1; -1 at a zoom of 0.
int16_t ToNominal(int32_t device);
// Points to the score's resolution: a nonzero length keeps its sign.
int16_t ToLayout(Partition score, int32_t points);

// Makes the layout's scratch port current for a measurement and puts the
// previous port back.
class MeasuringPort {
 public:
  MeasuringPort();
  ~MeasuringPort();
  MeasuringPort(const MeasuringPort&) = delete;
  MeasuringPort& operator=(const MeasuringPort&) = delete;

 private:
  GrafPtr previous_;
};
