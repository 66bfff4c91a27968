#include "engine/layout/slur_shapes.h"

#include <cstring>

void InitSlurShape(LiaisonRecord* record, bool over, bool, bool, bool, int) {
  if (!record) return;
  std::memset(record->startPoint, 0, sizeof record->startPoint);
  std::memset(record->endPoint, 0, sizeof record->endPoint);
  record->shapeWidth = 0;
  record->shapeHeight = 0;
  record->shapeExtra = 0;
  record->bowFlag = over ? 1 : 0;
}

void InitSlurShape(TieRecord* record, bool over, bool, bool, bool, int) {
  if (!record) return;
  const int16_t shape[5] = {50, 1, 1, 12, 6};
  std::memcpy(record->shape, shape, sizeof shape);
  record->tieFlag = over ? 1 : 0;
}

bool GetTieSpan(Portee staff, int i, int j) {
  return staff && i >= 0 && j > i && j < (*staff)->objectCount;
}
