// MD5 message digests (RFC 1321), with two ready forms: a 32-bit fold used
// as a content key, and the digest with each 4-byte group reversed.
#pragma once

#include <cstdint>

// A context starts with the RFC's state words (kMd5InitialState) and a zero
// count; Md5Final clears it.
struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
};

extern const uint32_t kMd5InitialState[4];

void Md5Update(Md5Context* context, const void* bytes, uint32_t length);
void Md5Final(uint8_t digest[16], Md5Context* context);
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// The four big-endian groups of the digest XORed together.
void Md5Fold32(const void* bytes, uint32_t length, uint32_t* result);
void Md5WordSwapped(const void* bytes, uint32_t length, uint8_t digest[16]);
