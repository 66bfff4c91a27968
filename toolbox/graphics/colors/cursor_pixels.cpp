// Palette indexes of the pixels of a colour cursor's source image, with
// optional error diffusion so that a few-colour cursor keeps its shading.
#include <cstring>

#include "toolbox/graphics/colors.h"

namespace {

struct CursorReader {
  CursorPixelSource source;
  bool valid;
  int32_t cachedRow;
  const uint8_t* rowAddress;
  // The last pixel read and its error, carried to the next pixel of the row.
  int32_t lastRow, lastColumn;
  int32_t carried[3];
  // Per column, the error of the last pixel read there (the row above).
  int32_t errors[kCursorDitherColumns][3];
};
CursorReader gReader;

void ForgetErrors() {
  std::memset(gReader.errors, 0, sizeof gReader.errors);
  std::memset(gReader.carried, 0, sizeof gReader.carried);
}

uint32_t SourceValue(const uint8_t* row, int32_t column, int16_t depth) {
  switch (depth) {
    case 8:
      return row[column];
    case 1:
      return (row[column >> 3] >> (7 - (column & 7))) & 1;
    default: {
      int32_t perByte = 8 / depth;
      int32_t shift = 8 - depth * (1 + column % perByte);
      return (row[column / perByte] >> shift) & ((1u << depth) - 1);
    }
  }
}

// Near-black and near-white source colours stay pure.
bool TakesNoError(const RGBColor& c) {
  return (c.red <= 512 && c.green <= 512 && c.blue <= 512) ||
         (c.red > 65023 && c.green > 65023 && c.blue > 65023);
}

uint16_t Clamp16(int32_t v) { return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

int32_t DitheredIndex(uint32_t value, int32_t column, int32_t row) {
  const RGBColor& source = gReader.source.valueColor[value];
  int32_t target[3] = {source.red, source.green, source.blue};
  const bool inErrorRow = column < kCursorDitherColumns;
  if (!TakesNoError(source) && inErrorRow) {
    const bool follows = row == gReader.lastRow && column == gReader.lastColumn + 1;
    for (int k = 0; k < 3; ++k) {
      if (follows) target[k] += gReader.carried[k] / 2;
      target[k] += gReader.errors[column][k] / 2;
    }
  }
  RGBColor wanted{Clamp16(target[0]), Clamp16(target[1]), Clamp16(target[2])};
  int32_t index = Color2Index(&wanted);
  RGBColor got;
  Index2Color(index, &got);
  const int32_t error[3] = {int32_t(wanted.red) - got.red, int32_t(wanted.green) - got.green,
                            int32_t(wanted.blue) - got.blue};
  for (int k = 0; k < 3; ++k) {
    gReader.carried[k] = error[k];
    if (inErrorRow) gReader.errors[column][k] = error[k];
  }
  return index;
}

}  // namespace

void SetCursorPixelSource(const CursorPixelSource* source) {
  gReader.valid = false;
  gReader.cachedRow = -1;
  gReader.rowAddress = nullptr;
  gReader.lastRow = gReader.lastColumn = -2;
  ForgetErrors();
  if (!source || !source->rows || !source->valueIndex || source->width <= 0 ||
      source->height <= 0)
    return;
  const int16_t depth = source->depth;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return;
  if (source->dither && depth != 1 && !source->valueColor) return;
  // Every pixel that may be read lies inside its row.
  if (source->rowBytes <= 0 || int64_t(source->width) * depth > int64_t(source->rowBytes) * 8)
    return;
  gReader.source = *source;
  gReader.valid = true;
}

int32_t ReadCursorPixelIndex(int32_t column, int32_t row) {
  const CursorPixelSource& s = gReader.source;
  if (!gReader.valid || column < 0 || row < 0 || column >= s.width || row >= s.height) return 0;
  const bool dither = s.dither && s.depth != 1;
  if (row != gReader.cachedRow) {
    if (dither && row != gReader.cachedRow + 1) ForgetErrors();
    gReader.cachedRow = row;
    gReader.rowAddress = s.rows + int64_t(row) * s.rowBytes;
  }
  uint32_t value = SourceValue(gReader.rowAddress, column, s.depth);
  int32_t index = dither ? DitheredIndex(value, column, row) : s.valueIndex[value];
  gReader.lastRow = row;
  gReader.lastColumn = column;
  return index;
}
