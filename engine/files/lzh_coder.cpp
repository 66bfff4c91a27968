/*
 * Packs bytes by replacing repeats within the last 8192 bytes with length and distance pairs, then
 * Huffman-codes the result block by block. LZHPack takes matches from MatchFinder and collects
 * them through Output, which also counts symbols; SendBlock turns the counts into codes and writes
 * tables and data. LZHUnpack reverses this, reading new tables in StartBlock whenever a block's
 * count runs out. Just code lengths are stored, so both sides must derive the same canonical
 * codes. The stream has no end mark: the caller must supply the unpacked length.
 */
#include "engine/files/lzh_coder.h"

#include <algorithm>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/core/memory.h"

namespace {

// The dictionary, match and table sizes and the field widths below are part of the stored format;
// changing one makes existing packed data unreadable.
constexpr int kDictionaryBits = 13;
constexpr int32_t kDictionarySize = 1 << kDictionaryBits;
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;
// 256 literals and one symbol per match length from 3 to 256.
constexpr int kCodeCount = 256 + kMaxMatch - kThreshold + 1;
// Distances minus one reach 8191, which has 13 bits, so the classes run from 0 to 13.
constexpr int kPositionCount = kDictionaryBits + 1;
// Lengths 1 to 16 are stored as symbols 3 to 18, after the three symbols for zeros.
constexpr int kPreCodeCount = 16 + 3;
constexpr int kCodeCountBits = 9;
constexpr int kPreCodeBits = 5;
constexpr int kPositionBits = 4;
constexpr int kMaxCodeLength = 16;
constexpr int kLargestTable = kCodeCount;

constexpr int32_t kCodeBufferSize = 16384;
constexpr int32_t kSmallestCodeBuffer = 4560;
constexpr int kHashBits = 15;
// Limits how many candidates Find tries. It affects speed and packed size but not the format, so
// it may be changed freely.
constexpr int kChainLimit = 128;

// The position class of a distance minus one: 0 for 0, else its bit length.
int PositionClass(uint32_t p) {
  // For example 5 is binary 101 and has class 3. The class implies the top bit, so just the two
  // bits below it need storing.
  int c = 0;
  while (p) {
    ++c;
    p >>= 1;
  }
  return c;
}

// ---- Huffman code lengths and codes ----

// Lengths of at most 16 bits for the symbols of nonzero frequency. Returns
// the number of such symbols; when there is just one, `only` is it.
int MakeCodeLengths(const uint32_t* freq, int n, uint8_t* lengths, int* only) {
  std::memset(lengths, 0, static_cast<size_t>(n));
  int leaves[kLargestTable];
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (freq[i]) leaves[count++] = i;
  *only = count ? leaves[0] : 0;
  // With fewer than two symbols all lengths stay 0; the block then names the one symbol and its
  // occurrences take no bits.
  if (count < 2) return count;

  // Tree over the leaves, then the depth of each leaf.
  struct Node {
    uint64_t weight;
    int parent;
  };
  // Joining count leaves adds count - 1 inner nodes, so twice the largest table is enough.
  Node nodes[2 * kLargestTable];
  int live[2 * kLargestTable];
  int liveCount = 0;
  for (int i = 0; i < count; ++i) {
    nodes[i] = {freq[leaves[i]], -1};
    live[liveCount++] = i;
  }
  int next = count;
  // The comparison is reversed because the standard heap puts its largest element on top. Ties go
  // to the lower index, which makes the result repeatable.
  auto lighter = [&](int a, int b) {
    return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight : a > b;
  };
  std::make_heap(live, live + liveCount, lighter);
  while (liveCount > 1) {
    std::pop_heap(live, live + liveCount, lighter);
    int a = live[--liveCount];
    std::pop_heap(live, live + liveCount, lighter);
    int b = live[--liveCount];
    nodes[next] = {nodes[a].weight + nodes[b].weight, -1};
    nodes[a].parent = nodes[b].parent = next;
    live[liveCount++] = next++;
    std::push_heap(live, live + liveCount, lighter);
  }
  int lengthCount[kMaxCodeLength + 1] = {};
  for (int i = 0; i < count; ++i) {
    int depth = 0;
    for (int j = i; nodes[j].parent >= 0; j = nodes[j].parent) ++depth;
    ++lengthCount[std::min(depth, kMaxCodeLength)];
  }
  // Leaves pushed up to 16 bits overfill the code space: lengthen shorter
  // codes until it is exactly full.
  uint32_t sum = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) sum += static_cast<uint32_t>(lengthCount[len]) << (kMaxCodeLength - len);
  // The sum counts code space in units of one 16-bit code. Each pass removes one 16-bit code and
  // splits a shorter one into two that are a bit longer: the number of codes stays the same and
  // the space falls by one.
  while (sum != (1u << kMaxCodeLength)) {
    --lengthCount[kMaxCodeLength];
    for (int len = kMaxCodeLength - 1; len > 0; --len)
      if (lengthCount[len]) {
        --lengthCount[len];
        lengthCount[len + 1] += 2;
        break;
      }
    --sum;
  }
  // The rarest symbols take the longest codes.
  std::stable_sort(leaves, leaves + count, [&](int a, int b) { return freq[a] < freq[b]; });
  // The leaves are now sorted from rare to frequent, so handing out lengths from 16 downwards
  // gives the shortest ones to the most frequent.
  int index = 0;
  for (int len = kMaxCodeLength; len > 0; --len)
    for (int k = 0; k < lengthCount[len]; ++k) lengths[leaves[index++]] = static_cast<uint8_t>(len);
  return count;
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
void MakeCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  uint16_t start[kMaxCodeLength + 2] = {};
  int lengthCount[kMaxCodeLength + 1] = {};
  for (int i = 0; i < n; ++i) ++lengthCount[lengths[i]];
  // Length 0 means no code, so those symbols must not move the first code of length 1.
  lengthCount[0] = 0;
  // Lengths 1, 2, 2 give the codes 0, 10 and 11. The loop also fills start[17], which no symbol
  // uses but which needs its place in the array.
  for (int len = 1; len <= kMaxCodeLength; ++len)
    start[len + 1] = static_cast<uint16_t>((start[len] + lengthCount[len]) << 1);
  for (int i = 0; i < n; ++i)
    if (lengths[i]) codes[i] = start[lengths[i]]++;
}

// ---- Packing ----

class BitWriter {
 public:
  BitWriter(uint8_t* output, int32_t capacity) : output_(output), capacity_(capacity) {}
  void Put(int n, uint32_t bits) {
    if (n == 0) return;
    // Bits go out highest first. Those above n are masked off, so SendBlock can pass a whole
    // position. At most 7 bits are left from earlier calls, so the 16 bits of the longest call fit
    // the 32-bit store.
    pending_ = pending_ << n | (bits & ((1u << n) - 1));
    count_ += n;
    while (count_ >= 8) {
      count_ -= 8;
      Emit(pending_ >> count_);
      pending_ &= (1u << count_) - 1;
    }
  }
  // The closing zero bits complete the last byte and no more.
  void Finish() {
    if (count_ > 0) Emit(pending_ << (8 - count_));
    count_ = 0;
    pending_ = 0;
  }
  bool full() const { return full_; }
  int32_t written() const { return written_; }

 private:
  void Emit(uint32_t byte) {
    // Output past the capacity is discarded and remembered in full_, which LZHPack turns into a
    // result of 0.
    if (written_ >= capacity_) {
      full_ = true;
      return;
    }
    output_[written_++] = static_cast<uint8_t>(byte);
  }
  uint8_t* output_;
  int32_t capacity_;
  int32_t written_ = 0;
  uint32_t pending_ = 0;
  int count_ = 0;
  bool full_ = false;
};

struct Packer {
  BitWriter* out;
  // Codes of the block being collected: a flag byte before every eight
  // codes (bit set for a match), a byte per literal, three per match.
  uint8_t* buffer;
  int32_t bufferSize;
  int32_t position;
  int32_t flagPosition;
  // The value 8 means that the next code opens a new group with its own flag byte.
  int groupIndex;
  uint32_t codeCount;
  uint32_t literalFreq[kCodeCount];
  uint32_t positionFreq[kPositionCount];
};

void WritePtLengths(BitWriter& out, const uint8_t* lengths, int n, int nbit, int special) {
  while (n > 0 && lengths[n - 1] == 0) --n;
  out.Put(nbit, static_cast<uint32_t>(n));
  int i = 0;
  while (i < n) {
    // Lengths up to 6 take three bits. A longer one is a row of ones closed by a zero: 7 is 1110
    // and 9 is 111110, the first three ones reading as 7 and each further one adding 1.
    int k = lengths[i++];
    if (k <= 6)
      out.Put(3, static_cast<uint32_t>(k));
    else
      out.Put(k - 3, (1u << (k - 3)) - 2);
    // After entry 2 of the pre-code, two bits tell how many of entries 3 to 5 are zero. The
    // position table passes -1, which i cannot equal.
    if (i == special) {
      while (i < 6 && lengths[i] == 0) ++i;
      out.Put(2, static_cast<uint32_t>((i - 3) & 3));
    }
  }
}

// Frequencies of the pre-code's symbols over the literal/length lengths:
// 0 a zero, 1 a run of 3 to 18 zeros, 2 a run of 20 or more, k + 2 a length k.
int TrimmedLength(const uint8_t* lengths, int n) {
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// Must split the runs exactly as WriteLiteralLengths does; a symbol written there but not counted
// here would have no code.
void CountPreCode(const uint8_t* cLengths, uint32_t* tFreq) {
  std::fill(tFreq, tFreq + kPreCodeCount, 0u);
  int n = TrimmedLength(cLengths, kCodeCount);
  int i = 0;
  while (i < n) {
    int k = cLengths[i++];
    if (k != 0) {
      ++tFreq[k + 2];
      continue;
    }
    int run = 1;
    while (i < n && cLengths[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2)
      tFreq[0] += static_cast<uint32_t>(run);
    else if (run <= 18)
      ++tFreq[1];
    else if (run == 19) {
      // A run of 19 fits neither symbol, one ending at 18 and the other starting at 20, so it
      // becomes a single zero and a run of 18.
      ++tFreq[0];
      ++tFreq[1];
    } else
      ++tFreq[2];
  }
}

void WriteLiteralLengths(BitWriter& out, const uint8_t* cLengths, const uint8_t* tLengths,
                         const uint16_t* tCodes) {
  int n = TrimmedLength(cLengths, kCodeCount);
  out.Put(kCodeCountBits, static_cast<uint32_t>(n));
  auto symbol = [&](int s) { out.Put(tLengths[s], tCodes[s]); };
  int i = 0;
  while (i < n) {
    int k = cLengths[i++];
    if (k != 0) {
      symbol(k + 2);
      continue;
    }
    int run = 1;
    while (i < n && cLengths[i] == 0) {
      ++i;
      ++run;
    }
    if (run <= 2) {
      for (int j = 0; j < run; ++j) symbol(0);
    } else if (run <= 18) {
      symbol(1);
      out.Put(4, static_cast<uint32_t>(run - 3));
    } else if (run == 19) {
      symbol(0);
      symbol(1);
      out.Put(4, 15);
    } else {
      symbol(2);
      // A run of 25 zeros is symbol 2 followed by 5 in nine bits.
      out.Put(kCodeCountBits, static_cast<uint32_t>(run - 20));
    }
  }
}

void SendBlock(Packer& p) {
  BitWriter& out = *p.out;
  uint8_t cLengths[kCodeCount], tLengths[kPreCodeCount], pLengths[kPositionCount];
  uint16_t cCodes[kCodeCount] = {}, tCodes[kPreCodeCount] = {}, pCodes[kPositionCount] = {};
  int cOnly, tOnly, pOnly;
  // The count fits 16 bits because the buffer bounds it: eight literals take nine bytes, so 16384
  // bytes hold fewer than 15000 codes.
  out.Put(16, p.codeCount);
  if (MakeCodeLengths(p.literalFreq, kCodeCount, cLengths, &cOnly) >= 2) {
    MakeCodes(cLengths, kCodeCount, cCodes);
    uint32_t tFreq[kPreCodeCount];
    CountPreCode(cLengths, tFreq);
    if (MakeCodeLengths(tFreq, kPreCodeCount, tLengths, &tOnly) >= 2) {
      MakeCodes(tLengths, kPreCodeCount, tCodes);
      WritePtLengths(out, tLengths, kPreCodeCount, kPreCodeBits, 3);
    } else {
      out.Put(kPreCodeBits, 0);
      out.Put(kPreCodeBits, static_cast<uint32_t>(tOnly));
    }
    WriteLiteralLengths(out, cLengths, tLengths, tCodes);
  } else {
    // The reader takes a pre-code table first in every block, so an empty one is written even
    // though the single symbol does not use it.
    out.Put(kPreCodeBits, 0);
    out.Put(kPreCodeBits, 0);
    out.Put(kCodeCountBits, 0);
    out.Put(kCodeCountBits, static_cast<uint32_t>(cOnly));
  }
  // A block without matches also takes the other branch and stores class 0 as its single symbol.
  if (MakeCodeLengths(p.positionFreq, kPositionCount, pLengths, &pOnly) >= 2) {
    MakeCodes(pLengths, kPositionCount, pCodes);
    WritePtLengths(out, pLengths, kPositionCount, kPositionBits, -1);
  } else {
    out.Put(kPositionBits, 0);
    out.Put(kPositionBits, static_cast<uint32_t>(pOnly));
  }

  int32_t i = 0;
  uint8_t flags = 0;
  for (uint32_t k = 0; k < p.codeCount && !out.full(); ++k) {
    if (k % 8 == 0) flags = p.buffer[i++];
    if (flags & (0x80 >> (k % 8))) {
      int symbol = p.buffer[i] + 256;
      uint32_t position = static_cast<uint32_t>(p.buffer[i + 1]) << 8 | p.buffer[i + 2];
      i += 3;
      out.Put(cLengths[symbol], cCodes[symbol]);
      int c = PositionClass(position);
      out.Put(pLengths[c], pCodes[c]);
      // Classes 0 and 1 are complete in themselves. For position 5 the class is 3 and Put keeps
      // the two low bits, 01.
      if (c > 1) out.Put(c - 1, position);
    } else {
      int symbol = p.buffer[i++];
      out.Put(cLengths[symbol], cCodes[symbol]);
    }
  }
  // Counts and positions start again for the next block; a group index of 8 makes the next Output
  // open a flag byte.
  std::fill(p.literalFreq, p.literalFreq + kCodeCount, 0u);
  std::fill(p.positionFreq, p.positionFreq + kPositionCount, 0u);
  p.codeCount = 0;
  p.position = 0;
  p.groupIndex = 8;
}

void Output(Packer& p, int symbol, uint32_t position) {
  if (p.groupIndex == 8) {
    // A full group takes 1 + 8 * 3 = 25 bytes. Checking for that room when a group opens lets its
    // eight codes be stored without further tests, and blocks end between groups.
    if (p.position >= p.bufferSize - 24) SendBlock(p);
    p.groupIndex = 0;
    p.flagPosition = p.position++;
    p.buffer[p.flagPosition] = 0;
  }
  if (symbol >= 256) {
    p.buffer[p.flagPosition] |= static_cast<uint8_t>(0x80 >> p.groupIndex);
    p.buffer[p.position++] = static_cast<uint8_t>(symbol - 256);
    p.buffer[p.position++] = static_cast<uint8_t>(position >> 8);
    p.buffer[p.position++] = static_cast<uint8_t>(position);
    ++p.positionFreq[PositionClass(position)];
  } else {
    p.buffer[p.position++] = static_cast<uint8_t>(symbol);
  }
  ++p.literalFreq[symbol];
  ++p.groupIndex;
  ++p.codeCount;
}

// Earlier positions of the input by the hash of their first three bytes,
// within the dictionary's reach.
struct MatchFinder {
  const uint8_t* input;
  int32_t length;
  int32_t* head;   // 1 << kHashBits entries
  int32_t* chain;  // kDictionarySize entries, by position modulo the size

  static uint32_t Hash(const uint8_t* s) {
    return ((static_cast<uint32_t>(s[0]) << 10) ^ (static_cast<uint32_t>(s[1]) << 5) ^ s[2]) & ((1u << kHashBits) - 1);
  }
  void Insert(int32_t at) {
    // The last two positions have no three bytes to hash and are not entered.
    if (at + 2 >= length) return;
    uint32_t h = Hash(input + at);
    chain[at & (kDictionarySize - 1)] = head[h];
    head[h] = at;
  }
  // The longest earlier match at `at`: its length (0 below 3) and distance.
  int Find(int32_t at, int32_t* distance) const {
    int limit = static_cast<int>(std::min<int32_t>(kMaxMatch, length - at));
    if (limit < kThreshold) return 0;
    int best = 0;
    int32_t candidate = head[Hash(input + at)];
    for (int steps = 0; candidate >= 0 && at - candidate <= kDictionarySize && steps < kChainLimit; ++steps) {
      const uint8_t* a = input + candidate;
      const uint8_t* b = input + at;
      // A candidate can beat the best length only if it agrees at that offset, so one comparison
      // rejects most of them. The offset stays below limit, because a match of full length ends
      // the search.
      if (a[best] == b[best]) {
        int len = 0;
        while (len < limit && a[len] == b[len]) ++len;
        if (len > best) {
          best = len;
          *distance = at - candidate;
          if (len == limit) break;
        }
      }
      int32_t older = chain[candidate & (kDictionarySize - 1)];
      // Chain slots are reused every 8192 positions. An entry that does not lead backwards belongs
      // to a newer position, and following it could go round in circles.
      if (older >= candidate) break;
      candidate = older;
    }
    return best >= kThreshold ? best : 0;
  }
};

// ---- Unpacking ----

class BitReader {
 public:
  BitReader(const uint8_t* input, int32_t size) : input_(input), size_(size) {}
  int Bit() {
    int64_t byte = position_ >> 3;
    // Past the end of the input the bits read as 0, so truncated data does not cause a read
    // outside the buffer. The bit position has 64 bits, as eight times the size may exceed 32.
    int bit = byte < size_ ? (input_[byte] >> (7 - (position_ & 7))) & 1 : 0;
    ++position_;
    return bit;
  }
  uint32_t Bits(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = value << 1 | static_cast<uint32_t>(Bit());
    return value;
  }

 private:
  const uint8_t* input_;
  int64_t size_;
  int64_t position_ = 0;
};

// A canonical prefix code read from its lengths, or a single symbol that
// takes no bits.
struct DecodeTable {
  int single;  // -1 when the table has codes
  int lengthCount[kMaxCodeLength + 1];
  int16_t symbols[kLargestTable];

  bool Build(const uint8_t* lengths, int n) {
    single = -1;
    std::fill(lengthCount, lengthCount + kMaxCodeLength + 1, 0);
    for (int i = 0; i < n; ++i) {
      if (lengths[i] > kMaxCodeLength) return false;
      ++lengthCount[lengths[i]];
    }
    uint32_t space = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len)
      space += static_cast<uint32_t>(lengthCount[len]) << (kMaxCodeLength - len);
    // Lengths are accepted only when they fill the code space exactly; overlapping codes and bit
    // patterns without a symbol are both refused.
    if (space != (1u << kMaxCodeLength)) return false;
    int offsets[kMaxCodeLength + 2] = {};
    for (int len = 1; len <= kMaxCodeLength; ++len) offsets[len + 1] = offsets[len] + lengthCount[len];
    for (int i = 0; i < n; ++i)
      if (lengths[i]) symbols[offsets[lengths[i]]++] = static_cast<int16_t>(i);
    return true;
  }
  void SetSingle(int symbol) { single = symbol; }

  int Decode(BitReader& in) const {
    if (single >= 0) return single;
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      code |= in.Bit();
      int count = lengthCount[len];
      // With lengths 1, 2, 2 and the bits 10, the first bit gives 1, which is not below the count
      // 1. At length 2 the code is 2, first is 2 and index is 1, so symbols[1] is the result.
      if (code - first < count) return symbols[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }
};

struct Unpacker {
  BitReader in;
  uint32_t blockLeft = 0;
  DecodeTable literals, positions, preCode;
};

bool ReadPtLengths(BitReader& in, DecodeTable& table, int nn, int nbit, int special) {
  int n = static_cast<int>(in.Bits(nbit));
  if (n == 0) {
    int symbol = static_cast<int>(in.Bits(nbit));
    if (symbol >= nn) return false;
    table.SetSingle(symbol);
    return true;
  }
  if (n > nn) return false;
  uint8_t lengths[kPreCodeCount] = {};
  int i = 0;
  while (i < n) {
    int c = static_cast<int>(in.Bits(3));
    if (c == 7) {
      while (in.Bit()) {
        if (++c > kMaxCodeLength) return false;
      }
    }
    lengths[i++] = static_cast<uint8_t>(c);
    if (i == special) {
      int zeros = static_cast<int>(in.Bits(2));
      // The zeros may run past n, as the writer's do when the table ends at entry 2, but not past
      // the table.
      if (i + zeros > nn) return false;
      while (zeros-- > 0) lengths[i++] = 0;
    }
  }
  return table.Build(lengths, nn);
}

bool ReadLiteralLengths(Unpacker& u) {
  BitReader& in = u.in;
  int n = static_cast<int>(in.Bits(kCodeCountBits));
  if (n == 0) {
    int symbol = static_cast<int>(in.Bits(kCodeCountBits));
    if (symbol >= kCodeCount) return false;
    u.literals.SetSingle(symbol);
    return true;
  }
  if (n > kCodeCount) return false;
  uint8_t lengths[kCodeCount] = {};
  int i = 0;
  while (i < n) {
    int c = u.preCode.Decode(in);
    if (c < 0) return false;
    if (c <= 2) {
      int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(in.Bits(4)) + 3 : static_cast<int>(in.Bits(kCodeCountBits)) + 20;
      // The run is checked before it is stored, since a long one could reach beyond the array.
      if (i + zeros > kCodeCount) return false;
      while (zeros-- > 0) lengths[i++] = 0;
    } else {
      lengths[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  return u.literals.Build(lengths, kCodeCount);
}

bool StartBlock(Unpacker& u) {
  u.blockLeft = u.in.Bits(16);
  // A count of 0 stands for 65536 codes, as a 16-bit counter has it.
  if (u.blockLeft == 0) u.blockLeft = 65536;
  // The tables must be read in this order: the literal lengths are themselves coded with the
  // pre-code.
  return ReadPtLengths(u.in, u.preCode, kPreCodeCount, kPreCodeBits, 3) && ReadLiteralLengths(u) &&
         ReadPtLengths(u.in, u.positions, kPositionCount, kPositionBits, -1);
}

}  // namespace

void ReportUnpackError(const char* text) { AlertPrintf("Unrecoverable error while unpacking file: %s", text); }

// Returns the packed size, or 0 for empty input, missing memory or a result larger than the
// capacity; the output may be partly filled in that case.
int32_t LZHPack(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity) {
  if (length <= 0 || capacity <= 0) return 0;
  Packer packer = {};
  int32_t bufferSize = kCodeBufferSize;
  while (!(packer.buffer = reinterpret_cast<uint8_t*>(NewPtr(bufferSize)))) {
    if (bufferSize < kSmallestCodeBuffer) {
      ReportUnpackError("Out of memory.");
      return 0;
    }
    // Each failed attempt asks for a tenth less. A smaller buffer just means shorter blocks with
    // more tables; the reader needs no notice of it.
    bufferSize -= bufferSize / 10;
  }
  auto* head = reinterpret_cast<int32_t*>(NewPtr(static_cast<Size>(sizeof(int32_t) << kHashBits)));
  auto* chain = reinterpret_cast<int32_t*>(NewPtr(static_cast<Size>(sizeof(int32_t) * kDictionarySize)));
  if (!head || !chain) {
    ReportUnpackError("Out of memory.");
    DisposePtr(packer.buffer);
    if (head) DisposePtr(head);
    if (chain) DisposePtr(chain);
    return 0;
  }
  // -1 marks an empty chain, as 0 is a valid position.
  std::fill(head, head + (1 << kHashBits), -1);
  std::fill(chain, chain + kDictionarySize, -1);

  BitWriter out(output, capacity);
  packer.out = &out;
  packer.bufferSize = bufferSize;
  packer.groupIndex = 8;
  MatchFinder finder = {input, length, head, chain};

  // Lazy matching: a match is taken only when the next position does not
  // start a longer one.
  int32_t at = 0;
  int32_t distance = 0;
  int current = finder.Find(0, &distance);
  // A position is entered after its own search; the other way round it would find itself at
  // distance 0.
  finder.Insert(0);
  while (at < length && !out.full()) {
    if (current == 0) {
      Output(packer, input[at], 0);
      if (++at < length) {
        current = finder.Find(at, &distance);
        finder.Insert(at);
      }
      continue;
    }
    int32_t nextDistance = 0;
    int next = at + 1 < length ? finder.Find(at + 1, &nextDistance) : 0;
    if (next > current) {
      Output(packer, input[at], 0);
      ++at;
      finder.Insert(at);
      current = next;
      distance = nextDistance;
      continue;
    }
    // Length 3 becomes symbol 256 and length 256 becomes 509. Distances are stored less one, so 1
    // is stored as 0.
    Output(packer, current + 256 - kThreshold, static_cast<uint32_t>(distance - 1));
    // The match's first position was entered when it was searched. The positions inside it are
    // entered too, so that later matches can start there.
    for (int32_t k = at + 1; k < at + current; ++k) finder.Insert(k);
    at += current;
    if (at < length) {
      current = finder.Find(at, &distance);
      finder.Insert(at);
    }
  }
  // Sends what remains in the buffer, which may end within a group of eight.
  if (packer.codeCount && !out.full()) SendBlock(packer);
  out.Finish();
  DisposePtr(packer.buffer);
  DisposePtr(head);
  DisposePtr(chain);
  return out.full() ? 0 : out.written();
}

// Returns the number of bytes written; fewer than length means that a table or code was bad and
// the rest of the output was not filled.
int32_t LZHUnpack(const uint8_t* input, int32_t stored, uint8_t* output, int32_t length) {
  if (length <= 0) return 0;
  Unpacker u{BitReader(input, stored > 0 ? stored : 0), 0, {}, {}, {}};
  int32_t written = 0;
  while (written < length) {
    // One portion of the dictionary's size at a time.
    int32_t portionEnd = written + std::min(kDictionarySize, length - written);
    while (written < portionEnd) {
      if (u.blockLeft == 0 && !StartBlock(u)) {
        ReportUnpackError("Bad table");
        return written;
      }
      --u.blockLeft;
      int symbol = u.literals.Decode(u.in);
      if (symbol < 0) {
        ReportUnpackError("Bad table");
        return written;
      }
      if (symbol < 256) {
        output[written++] = static_cast<uint8_t>(symbol);
        continue;
      }
      int matchLength = symbol - 256 + kThreshold;
      int c = u.positions.Decode(u.in);
      if (c < 0) {
        ReportUnpackError("Bad table");
        return written;
      }
      // Classes 0 and 1 are the position itself; class 3 with the bits 01 gives 4 + 1 = 5.
      int32_t position = c <= 1 ? c : static_cast<int32_t>((1u << (c - 1)) + u.in.Bits(c - 1));
      // The copy goes byte by byte because source and target may overlap: distance 1 and length 5
      // repeat the last byte five times. A source before the start of the output supplies zeros.
      int32_t from = written - position - 1;
      // A match may run past the portion; the output's length bounds it.
      for (int k = 0; k < matchLength && written < length; ++k, ++from)
        output[written++] = from >= 0 ? output[from] : 0;
    }
  }
  return written;
}
