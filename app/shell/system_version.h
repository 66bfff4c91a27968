// The system's name and version as the support messages give them.
#pragma once

#include <cstddef>

constexpr size_t kSystemVersionTextSize = 40;

// The system's name, " V" and its version ("Win10 V10.0") into text, which
// holds kSystemVersionTextSize bytes; returns text.
char* GetSystemVersionText(char* text);
