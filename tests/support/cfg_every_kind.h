// Reads a settings key as the kind its one-letter name says (S string, D
// data, H handle, P string pointer, Q string handle, X hex, R rectangle,
// C colour, F four floats, B bool, L long, I short, Z float), so that one
// block of keys exercises every reader of the settings text. A block reader's
// callback: ReadCfgBlock("FinAll", ReadEveryCfgKind, nullptr).
#pragma once

#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

inline bool ReadEveryCfgKind(const char* token, void*) {
  char text[40];
  uint8_t hex[8];
  Rect r;
  RGBColor color;
  float values[4];
  if (!std::strcmp(token, "S")) ReadCfgString(text, sizeof text);
  if (!std::strcmp(token, "D")) {
    Handle h = NewHandleGuarded(0);
    ReadCfgData(h);
    DisposeHandleGuarded(h);
  }
  if (!std::strcmp(token, "H")) DisposeHandleGuarded(ReadCfgHandle());
  if (!std::strcmp(token, "P")) DisposePtr(ReadCfgStringPtr());
  if (!std::strcmp(token, "Q")) DisposeHandleGuarded(ReadCfgStringHandle());
  if (!std::strcmp(token, "X")) ReadCfgHex(hex, sizeof hex);
  if (!std::strcmp(token, "R")) ReadCfgRect(&r);
  if (!std::strcmp(token, "C")) ReadCfgColor(&color);
  if (!std::strcmp(token, "F")) ReadCfgFloatRect(values);
  if (!std::strcmp(token, "B")) ReadCfgBool();
  if (!std::strcmp(token, "L")) ReadCfgLong();
  if (!std::strcmp(token, "I")) ReadCfgShort();
  if (!std::strcmp(token, "Z")) ReadCfgFloat();
  return true;
}
