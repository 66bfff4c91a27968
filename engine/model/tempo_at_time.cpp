#include "engine/model/tempo_at_time.h"

float GetTempoAtTime(Partition score, int32_t /*tick*/) {
  if (!score) return 120.0f;
  return static_cast<float>((*score)->tempo + (*score)->tempoFraction / 65535.0);
}
