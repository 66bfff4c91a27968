// What the tests of the stored settings share: whole files read and
// written, and handles holding a text.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "toolbox/core/memory.h"

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline Handle Text(const std::string& text) {
  Handle h = NewHandleGuarded(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}
