// The layout's fields among a staff object's display bytes: the display
// byte, the stem setting, the first-figure length, the tuplet field, the
// explicit stem length, the horizontal shift, the rest's vertical offset and
// the two horizontal extents.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/model/model_records.h"

constexpr int kTupletFieldSize = 10;  // ratio, flag, eight carried bytes
constexpr uint8_t kPlainRatio = 0x11;

namespace objet_display {
constexpr int kDisplayByte = 0;
constexpr int kStemSetting = 1;
constexpr int kFirstFigureLength = 2;  // 32-bit, read by the model's bar splitting too
constexpr int kTuplet = 6;
constexpr int kStemLength = 16;
constexpr int kXOffset = 17;
constexpr int kRestOffset = 18;
constexpr int kExtents = 19;  // two 16-bit values
constexpr int kNotehead = 23;
constexpr int kFret = 24;
constexpr int kString = 25;  // from 0
constexpr int kPlayMode = 29;  // 2 and 13: a natural harmonic on a fretted staff
}  // namespace objet_display

inline uint8_t& ObjetDisplayByte(PorteeObjet& o) { return o.display[objet_display::kDisplayByte]; }
inline uint8_t& ObjetStemSetting(PorteeObjet& o) { return o.display[objet_display::kStemSetting]; }
inline uint8_t* ObjetTuplet(PorteeObjet& o) { return o.display + objet_display::kTuplet; }
inline const uint8_t* ObjetTuplet(const PorteeObjet& o) { return o.display + objet_display::kTuplet; }
inline int8_t& ObjetStemLength(PorteeObjet& o) {
  return reinterpret_cast<int8_t&>(o.display[objet_display::kStemLength]);
}
inline int8_t& ObjetXOffset(PorteeObjet& o) { return reinterpret_cast<int8_t&>(o.display[objet_display::kXOffset]); }
inline int8_t& ObjetRestOffset(PorteeObjet& o) {
  return reinterpret_cast<int8_t&>(o.display[objet_display::kRestOffset]);
}
inline uint8_t& ObjetNotehead(PorteeObjet& o) { return o.display[objet_display::kNotehead]; }
inline uint8_t& ObjetFret(PorteeObjet& o) { return o.display[objet_display::kFret]; }
inline uint8_t& ObjetString(PorteeObjet& o) { return o.display[objet_display::kString]; }
inline uint8_t& ObjetPlayMode(PorteeObjet& o) { return o.display[objet_display::kPlayMode]; }
// The tuplet field's flag byte: 0x02 straight bracket, 0x04 curved.
inline uint8_t& ObjetTupletBracket(PorteeObjet& o) { return ObjetTuplet(o)[1]; }
// The size in percent.
inline uint8_t& ObjetSize(PorteeObjet& o) { return o.attributeB; }

inline int32_t ObjetFirstFigureLength(const PorteeObjet& o) {
  int32_t v;
  std::memcpy(&v, o.display + objet_display::kFirstFigureLength, sizeof v);
  return v;
}
inline void SetObjetFirstFigureLength(PorteeObjet& o, int32_t v) {
  std::memcpy(o.display + objet_display::kFirstFigureLength, &v, sizeof v);
}
inline int16_t ObjetExtent(const PorteeObjet& o, int k) {
  int16_t v;
  std::memcpy(&v, o.display + objet_display::kExtents + 2 * k, sizeof v);
  return v;
}
inline void SetObjetExtent(PorteeObjet& o, int k, int16_t v) {
  std::memcpy(o.display + objet_display::kExtents + 2 * k, &v, sizeof v);
}
