#include "engine/layout/layout_units.h"

#include <cmath>

#include "engine/model/time_model.h"
#include "toolbox/graphics/resolution_scaling.h"

int32_t RoundToInt32(float v) {
  float r = std::floor(v + 0.5f);
  if (!(r > -2147483648.0f)) return r != r ? 0 : INT32_MIN;
  if (r >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(r);
}

int32_t TruncToInt32(double v) {
  if (v != v) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int16_t ToDevice(int32_t points) {
  if (points == 0) return 0;
  int32_t r = RoundToInt32(static_cast<float>(points) * static_cast<float>(gDrawingZoom) / 72.0f);
  return To16(r == 0 ? 1 : r);
}

int16_t ToNominal(int32_t device) {
  if (device == 0) return 0;
  if (gDrawingZoom == 0) return -1;
  int32_t r = RoundToInt32(static_cast<float>(device) * 72.0f / static_cast<float>(gDrawingZoom));
  return To16(r == 0 ? 1 : r);
}

int16_t ToLayout(Partition score, int32_t points) {
  if (points == 0) return 0;
  float dpi = score ? (*score)->hResolution : 72.0f;
  int32_t r = RoundToInt32(dpi * static_cast<float>(points) / 72.0f);
  if (r == 0) r = points > 0 ? 1 : -1;
  return To16(r);
}

MeasuringPort::MeasuringPort() : previous_(UseScratchPort()) {}

MeasuringPort::~MeasuringPort() {
  if (GetPort() != previous_) SetPort(previous_);
}
