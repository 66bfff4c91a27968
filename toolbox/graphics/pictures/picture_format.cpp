// What every reader needs to know about picture bytes before the opcodes:
// the variant, the real length and the frame.
#include "toolbox/graphics/pictures.h"

// Tells the picture variants apart by the version bytes behind the frame and reads the frame in
// the matching byte order. Version 1 is recognised from 12 bytes on, while the two others need 14
// because the bytes that separate them come last. GetPictureFrame builds on both other functions
// and does not look at opcodes.
PictureVariant GetPictureVariant(const uint8_t* data, size_t length) {
  if (!data || length < 12) return PictureVariant::kUnknown;
  const uint8_t* v = data + kPicVersionOffset;
  if (v[0] == 0x11 && v[1] == 0x01) return PictureVariant::kVersion1;
  if (length < 14 || v[0] != 0x00 || v[1] != 0x11) return PictureVariant::kUnknown;
  if (v[2] == 0x02 && v[3] == 0xFF) return PictureVariant::kVersion2;
  if (v[2] == 0xCA && v[3] == 0xFE) return PictureVariant::kOwn;
  return PictureVariant::kUnknown;
}

int32_t GetPictureLength(PicHandle picture) {
  if (!picture) return 0;
  Size size = GetHandleSize(picture);
  return size > 0 && *picture ? size : 0;  // 0 for a dead handle
}

// False leaves the frame untouched; an unknown variant is read as big-endian, not refused.
bool GetPictureFrame(PicHandle picture, Rect* frame) {
  int32_t length = GetPictureLength(picture);
  if (length < 12) return false;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*picture);
  const uint8_t* f = data + kPicFrameOffset;
  if (GetPictureVariant(data, size_t(length)) == PictureVariant::kOwn) {
    frame->top = LoadPicShort(f);
    frame->left = LoadPicShort(f + 2);
    frame->bottom = LoadPicShort(f + 4);
    frame->right = LoadPicShort(f + 6);
  } else {
    auto big = [](const uint8_t* at) { return int16_t((at[0] << 8) | at[1]); };
    frame->top = big(f);
    frame->left = big(f + 2);
    frame->bottom = big(f + 4);
    frame->right = big(f + 6);
  }
  return true;
}
