// Base64 of a text: the proxy's Basic credentials.
#include <cstring>

#include "net/sockets.h"

// The caller's out must hold 4 bytes for each started group of three input bytes, plus the null: 5
// bytes for "Ma", which becomes "TWE=". An empty text writes the null alone.
void EncodeBase64(const char* text, char* out) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  const size_t length = std::strlen(text);
  size_t o = 0;
  for (size_t i = 0; i < length; i += 3) {
    const uint32_t b0 = bytes[i];
    const uint32_t b1 = i + 1 < length ? bytes[i + 1] : 0;
    const uint32_t b2 = i + 2 < length ? bytes[i + 2] : 0;
    const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    // Missing input bytes count as zero in the group, and '=' stands where their digits would be.
    out[o++] = i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
    out[o++] = i + 2 < length ? kAlphabet[group & 63] : '=';
  }
  out[o] = 0;
}
