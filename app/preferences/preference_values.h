// Strict readers of the values of the preferences' keyed text: a value that
// is missing or not of its type (a word where a number belongs, a number
// that does not fit, a text without its opening quote) is reported as
// unread, so that the field keeps the value it had.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/quickdraw_types.h"

bool ReadShortValue(int16_t* value);
bool ReadLongValue(int32_t* value);
// "1", "0", "true" or "false" (the last two in any case).
bool ReadBoolValue(uint8_t* value);
// A finite number.
bool ReadFloatValue(float* value);
// Left, top, right, bottom, as the writer puts them.
bool ReadRectValue(Rect* value);
// A quoted text, cut to size - 1 bytes. When the next thing in the input is
// not an opening quote nothing but blanks is taken from it, so that a
// missing text does not swallow the keys that follow.
bool ReadStringValue(char* buffer, size_t size);

// A place in the input of the settings reader, to go back to after a look
// at the next token.
struct CfgMark {
  int32_t position;
  long filePosition;
  int16_t lastChar;
};
CfgMark MarkCfgInput();
void ReturnToCfgMark(const CfgMark& mark);
