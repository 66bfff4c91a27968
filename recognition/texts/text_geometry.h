// Small shared helpers of the text passes.
#pragma once

#include <string>

#include "recognition/records/word_records.h"

constexpr int32_t kDirectionWords = 40;

// A word's box: x, y - size, right, y.
inline FloatRect WordBox(const RecWord& word) { return {word.x, word.y - word.size, word.right, word.y}; }

// The UTF-16 units of a handle (none for null).
std::u16string HandleUnits(Handle chars);
// Replaces the handle's text (creating it when null); false when memory ran out.
bool SetHandleUnits(Handle* chars, const std::u16string& units);
