// MD5 as RFC 1321 defines it, and its two ready forms.
#include <cstdint>
#include <cstring>

#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_md5.h"

const uint32_t kMd5InitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay between 1 and 31, as a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Shifting the bytes out gives the same result on any host: 0x67452301 is written as 01 23 45 67.
void EncodeLittleEndian(uint8_t* out, const uint32_t* words, int count) {
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = uint8_t(words[i] >> (8 * k));
}

void StartContext(Md5Context* context) {
  memcpy(context->state, kMd5InitialState, sizeof context->state);
  context->count[0] = context->count[1] = 0;
}

void Digest(const void* bytes, uint32_t length, uint8_t digest[16]) {
  Md5Context context;
  StartContext(&context);
  Md5Update(&context, bytes, length);
  Md5Final(digest, &context);
}

}  // namespace

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) | (uint32_t(block[4 * i + 2]) << 16) |
           (uint32_t(block[4 * i + 3]) << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    // g picks the message word for the step: step 17 is in the second round and takes word (5 * 17
    // + 1) % 16 = 6.
    int g;
    switch (i / 16) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    uint32_t rotated = RotateLeft(a + f + kSine[i] + x[g], kShift[i / 16][i % 4]);
    // The order matters: each variable takes its neighbour's old value, and c must receive b
    // before b changes.
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Update(Md5Context* context, const void* bytes, uint32_t length) {
  const auto* input = static_cast<const uint8_t*>(bytes);
  // count holds the message length in bits, low word first, so this is the number of bytes already
  // waiting in the buffer.
  uint32_t index = (context->count[0] >> 3) & 0x3F;
  uint32_t bits = length << 3;
  context->count[0] += bits;
  // A sum smaller than what was added means the low word wrapped. The three bits lost by length <<
  // 3 are added to the high word below: 0x20000000 bytes give 0 low and 1 high.
  if (context->count[0] < bits) ++context->count[1];
  context->count[1] += length >> 29;

  uint32_t room = 64 - index;
  uint32_t i = 0;
  // With 60 bytes waiting and 100 arriving, 4 complete the buffer, 64 are hashed straight from the
  // input and the last 32 go to the front of the buffer.
  if (length >= room) {
    memcpy(context->buffer + index, input, room);
    Md5Transform(context->state, context->buffer);
    for (i = room; i + 63 < length; i += 64) Md5Transform(context->state, input + i);
    index = 0;
  }
  // For an empty input the test skips the copy, so a null pointer is not touched.
  if (length > i) memcpy(context->buffer + index, input + i, length - i);
}

void Md5Final(uint8_t digest[16], Md5Context* context) {
  static const uint8_t kPadding[64] = {0x80};
  uint8_t bits[8];
  // The bit count must be saved before the padding is added, because Md5Update counts the padding
  // as well.
  EncodeLittleEndian(bits, context->count, 2);
  uint32_t index = (context->count[0] >> 3) & 0x3F;
  // Padding takes at least one byte and stops 8 short of a block end, leaving room for the bit
  // count: index 55 needs 1 byte, index 56 needs 64.
  uint32_t padLength = index < 56 ? 56 - index : 120 - index;
  Md5Update(context, kPadding, padLength);
  Md5Update(context, bits, 8);
  EncodeLittleEndian(digest, context->state, 4);
  // The context is left all zero, without the initial state, so it needs StartContext before
  // another use.
  memset(context, 0, sizeof *context);
}

void Md5Fold32(const void* bytes, uint32_t length, uint32_t* result) {
  uint8_t d[16];
  Digest(bytes, length, d);
  uint32_t fold = 0;
  // The digest is read as four big-endian words, which are combined by exclusive or.
  for (int k = 0; k < 4; ++k)
    fold ^= (uint32_t(d[4 * k]) << 24) | (uint32_t(d[4 * k + 1]) << 16) | (uint32_t(d[4 * k + 2]) << 8) | d[4 * k + 3];
  *result = fold;
}

void Md5WordSwapped(const void* bytes, uint32_t length, uint8_t digest[16]) {
  Digest(bytes, length, digest);
  SwapLongArray(digest, 16);
}
