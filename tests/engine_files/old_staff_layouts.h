// A test-only writer of the staff record as older file versions laid it
// out, item by item with each item's first version, so that the reader's
// gates and conversions can be checked without files of other programs.
// The staff it writes is plain (empty lists, no objects) unless the caller
// hands the raw bytes of a list.
#pragma once

#include <cstdint>
#include <string>

namespace old_layouts {

struct Bytes {
  std::string out;
  Bytes& u8(int v) {
    out += static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes& u16(int v) { return u8(v >> 8).u8(v); }
  Bytes& u32(int64_t v) { return u16(static_cast<int>(v >> 16)).u16(static_cast<int>(v)); }
  Bytes& str(const std::string& s) {
    u8(static_cast<int>(s.size()));
    out += s;
    return *this;
  }
  Bytes& raw(const std::string& s) {
    out += s;
    return *this;
  }
  Bytes& zeros(int n) {
    out.append(static_cast<size_t>(n), '\0');
    return *this;
  }
  // A font spec: Arial (3), plain, 12 points, black; the name from 1298.
  Bytes& font(uint16_t v) {
    u16(3);
    if (v >= 1298) str("Arial");
    return u16(0).u16(12).u16(0).u16(0).u16(0);
  }
};

struct OldStaff {
  int kind = 0;
  std::string name = "Old";  // may begin with a style header
  std::string abbreviation = "O.";
  int16_t staffSize = 72;
  uint16_t slotValue = 4;
  uint8_t slotDirection = 1;
  int objectCount = 0;
  std::string objects;  // raw object records
  int textCount = 0;
  std::string texts;
  int graphicCount = 0;
  std::string graphics;
  std::string family = std::string(1, '\0');  // marker and record
  uint8_t lyricsFlag = 0;
  int dynamicCount = 0;
  std::string dynamics;
  uint8_t byte32Stored = 26;  // value + 1
  uint8_t bytes33and34 = 0;
  uint8_t tailByte = 0;  // option value 4 after 2400, skipped in 2400
  uint8_t webExport = 0;
  uint8_t byte37 = 0;
};

// A family record without strings in the layout of version v.
inline std::string FamilyRecord(uint16_t v) {
  Bytes b;
  if (v >= 2336) b.u32(2000); else b.u16(2000);
  b.u16(0);
  if (v < 1552) b.u16(0);
  if (v >= 1552) b.u8(0).u8(0);
  b.zeros(10).u16(12).u16(0).u8(0);
  if (v >= 515) b.u8(0).u8(0);
  b.u8(0);
  if (v >= 769) b.u16(0).u8(0).u8(0); else b.zeros(4);
  b.u16(0);
  if (v < 802) return b.out;
  b.zeros(6).u8(0).u8(0).u8(0).u8(0);
  if (v >= 1872) b.u8(0);
  if (v >= 2048) b.u8(0);
  b.u8(0).zeros(3).u8(0).zeros(6).zeros(2).zeros(6).zeros(13);
  if (v >= 38448) b.u16(3).str("Arial").font(v).font(v);
  return b.out;
}

inline std::string OldStaffRecord(uint16_t v, const OldStaff& s) {
  Bytes b;
  b.u16(s.kind);
  if (v >= 2368) b.u32(7);
  b.str(s.name);
  if (v >= 1552) b.font(v).u16(2);
  if (v >= 1920) b.u16(0).u16(0);
  if (v >= 2336) b.u16(0);
  if (v >= 1936) b.str(s.abbreviation).u16(0).u16(0);
  if (v >= 2336) b.u16(0).font(v);
  b.u8(0).u8(0).u16(1);  // option bytes 1, 2; instrument
  if (v >= 2336) b.u16(0);
  if (v >= 2128) b.u32(0);  // empty collection
  if (v >= 515) {
    b.u8(0);
    if (v < 2320) b.u8(0);
  } else {
    b.zeros(2);
  }
  b.u8(0).u8(0).u8(3);  // option value 3, bytes 3 and 4
  if (v >= 1872) {
    b.zeros(7).u16(0).u16(0);
    if (v >= 2128) b.u8(0);
    b.font(v).font(v).u8(0).u8(0).u8(s.slotDirection).u16(s.slotValue).str("").font(v);
  } else {
    b.u8(0).u16(s.slotValue);
  }
  if (v >= 1297) {
    b.font(v).u16(0).u8(0);
    if (v >= 2336) b.u32(0).u8(0); else b.u16(0);  // neck: identifier, no record
    b.u8(0);
  }
  b.u16(0).u16(40);  // option word 11, height
  if (v >= 769) b.u16(10).u16(0);
  b.u16(s.staffSize);
  if (v >= 515) b.zeros(5);
  b.u16(s.objectCount).raw(s.objects);
  b.u8(0);
  if (v >= 1872) b.str("").font(v).u16(0);
  if (v >= 2400) b.zeros(7 + 32); else b.u8(0);
  b.u16(s.textCount).raw(s.texts).font(v).u16(0);
  b.u16(s.graphicCount).raw(s.graphics);
  b.raw(s.family);
  // Files from 769 to 1871 hold a family record whatever the marker says.
  if (s.family == std::string(1, '\0') && v >= 769 && v < 1872) b.raw(FamilyRecord(v));
  if (v < 1280) return b.out;
  b.u8(s.lyricsFlag);
  if (v >= 1298) b.font(v);
  if (v >= 1872) b.font(v);
  if (v >= 1536) b.u8(0);
  b.u8(0).u16(20);
  if (v >= 1536) b.u16(0);
  if (v >= 1552) b.u16(s.dynamicCount).raw(s.dynamics);
  if (v >= 1584) b.u16(0);
  if (v >= 1552) b.u16(0);  // no changes: the clef from the kind stays
  b.u16(1).u16(0).u8(0).u8(0).u16(0).u8(0).u8(0);
  if (v >= 1873) b.zeros(16).u16(0).u16(0);
  if (v >= 1904) {
    b.u8(0).u8(0);
    if (v >= 2128) b.u8(1);
    b.u8(0).u8(0).u8(0);
  }
  if (v >= 2048) b.u8(0).str("").u32(0);
  b.u8(0).u8(0).u8(0).u8(0).u8(s.byte32Stored).u8(s.bytes33and34);
  if (v >= 1840) b.u8(2);
  if (v >= 2320) b.u16(0);
  if (v >= 2368) b.u16(0).u16(0);
  if (v >= 2400) {
    b.u32(0).u8(s.tailByte).u8(s.webExport).u8(s.byte37);
    if (v > 0x9700) b.u8(0);
    b.u8(0).u8(0).u8(0).zeros(26);
  }
  return b.out;
}

}  // namespace old_layouts
