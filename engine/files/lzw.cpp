#include "engine/files/lzw.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kDictionarySize = 4096;
constexpr int kFirstFreeCode = 256;
constexpr int kStartWidth = 9;
constexpr int kOutputBufferSize = 8192;

// ---- Encoder ----

struct EncoderNode {
  uint8_t value;
  int16_t firstChild;   // -1 = none
  int16_t lastChild;
  int16_t nextSibling;
};

struct Encoder {
  bool active;
  bool firstByte;
  bool error;
  int current;
  int nextCode;
  int width;
  uint32_t accumulator;
  int bitCount;
  EncoderNode nodes[kDictionarySize];
};

Encoder gEncoder;

void ResetEncoderDictionary() {
  for (int i = 0; i < kDictionarySize; ++i)
    gEncoder.nodes[i] = {static_cast<uint8_t>(i & 0xFF), -1, -1, -1};
  gEncoder.nextCode = kFirstFreeCode;
  gEncoder.width = kStartWidth;
}

void PutByte(int byte, EngineStream* stream) {
  if (!stream->file || std::fputc(byte, stream->file) == EOF) gEncoder.error = true;
}

void OutputCode(int code, EngineStream* stream) {
  Encoder& e = gEncoder;
  e.accumulator = (e.accumulator << e.width) | static_cast<uint32_t>(code);
  e.bitCount += e.width;
  while (e.bitCount >= 8) {
    e.bitCount -= 8;
    PutByte(static_cast<int>((e.accumulator >> e.bitCount) & 0xFF), stream);
    e.accumulator &= (1u << e.bitCount) - 1;
  }
}

// ---- Decoder ----

struct Decoder {
  bool active;
  bool firstCode;
  bool resetPending;
  bool end;
  bool damaged;
  int nextCode;
  int width;
  int previousCode;
  uint8_t firstOfLast;
  int lookAhead;  // -1 = none
  uint32_t accumulator;
  int bitCount;
  int16_t prefix[kDictionarySize];
  uint8_t value[kDictionarySize];
  uint8_t output[kOutputBufferSize];
  int outputFill;
  int outputRead;
};

Decoder gDecoder;

void ResetDecoderTable() {
  for (int i = 0; i < kDictionarySize; ++i) {
    gDecoder.prefix[i] = -1;
    gDecoder.value[i] = static_cast<uint8_t>(i & 0xFF);
  }
  gDecoder.nextCode = kFirstFreeCode;
  gDecoder.width = kStartWidth;
}

int NextFileByte(EngineStream* stream) {
  if (!stream->file) return -1;
  int c = std::fgetc(stream->file);
  return c == EOF ? -1 : c;
}

bool MoreCodes(EngineStream* stream) {
  Decoder& d = gDecoder;
  if (d.lookAhead >= 0) return true;
  d.lookAhead = NextFileByte(stream);
  return d.lookAhead >= 0 || d.bitCount >= d.width;
}

// The next code, or -1 when the file ends inside it.
int ReadCode(EngineStream* stream) {
  Decoder& d = gDecoder;
  while (d.bitCount < d.width) {
    int byte = d.lookAhead;
    d.lookAhead = -1;
    if (byte < 0) byte = NextFileByte(stream);
    if (byte < 0) return -1;
    d.accumulator = (d.accumulator << 8) | static_cast<uint32_t>(byte);
    d.bitCount += 8;
  }
  d.bitCount -= d.width;
  int code = static_cast<int>(d.accumulator >> d.bitCount);
  d.accumulator &= (1u << d.bitCount) - 1;
  return code;
}

// Appends the string of code (followed by extra when extra >= 0) to the
// undelivered bytes of the output buffer.
void OutputString(int code, int extra) {
  Decoder& d = gDecoder;
  uint8_t reversed[kDictionarySize + 1];
  int length = 0;
  if (extra >= 0) reversed[length++] = static_cast<uint8_t>(extra);
  for (int c = code; c >= 0 && length <= kDictionarySize; c = d.prefix[c]) reversed[length++] = d.value[c];
  if (d.outputRead > 0) {
    std::memmove(d.output, d.output + d.outputRead, static_cast<size_t>(d.outputFill - d.outputRead));
    d.outputFill -= d.outputRead;
    d.outputRead = 0;
  }
  if (d.outputFill + length > kOutputBufferSize) length = kOutputBufferSize - d.outputFill;
  for (int i = 0; i < length; ++i) d.output[d.outputFill + i] = reversed[length - 1 - i];
  d.outputFill += length;
  d.firstOfLast = reversed[length - 1];
}

// The first code of a dictionary cycle can only be a single byte.
void StartCycle(EngineStream* stream) {
  Decoder& d = gDecoder;
  int code = ReadCode(stream);
  if (code < 0 || code >= kFirstFreeCode) {
    d.end = true;
    d.damaged = true;
    return;
  }
  OutputString(code, -1);
  d.previousCode = code;
}

}  // namespace

int StartLZWRead(EngineStream* stream) {
  Decoder& d = gDecoder;
  d.accumulator = 0;
  d.bitCount = 0;
  d.outputFill = d.outputRead = 0;
  d.resetPending = false;
  d.damaged = false;
  d.lookAhead = NextFileByte(stream);
  if (d.lookAhead < 0) {
    d.end = true;
    d.active = false;
    stream->endOfInput = 1;
    return 1;
  }
  d.active = true;
  d.firstCode = true;
  d.end = false;
  return 0;
}

int LZWReadByte(EngineStream* stream) {
  Decoder& d = gDecoder;
  if (!d.active) return -1;
  if (d.firstCode) {
    d.firstCode = false;
    ResetDecoderTable();
    StartCycle(stream);
  } else if (d.resetPending) {
    d.resetPending = false;
    ResetDecoderTable();
    if (MoreCodes(stream)) StartCycle(stream);
  }
  if (d.outputRead == d.outputFill && !d.end) {
    bool more = MoreCodes(stream);
    int code = more ? ReadCode(stream) : -1;
    if (code < 0 || code > d.nextCode) {
      // No more codes, or a corrupt one; a clean end leaves only zero bits.
      d.end = true;
      if (more || d.accumulator != 0) d.damaged = true;
    } else {
      int first;
      if (code < d.nextCode) {
        OutputString(code, -1);
        first = d.firstOfLast;
      } else {
        // A string that repeats its own first byte.
        OutputString(d.previousCode, -1);
        first = d.firstOfLast;
        if (d.outputFill < kOutputBufferSize) d.output[d.outputFill++] = static_cast<uint8_t>(first);
      }
      if (d.nextCode == kDictionarySize - 2) {
        d.resetPending = true;
      } else {
        d.prefix[d.nextCode] = static_cast<int16_t>(d.previousCode);
        d.value[d.nextCode] = static_cast<uint8_t>(first);
        ++d.nextCode;
        if (d.nextCode + 1 == (1 << d.width)) ++d.width;
      }
      d.previousCode = code;
    }
  }
  if (d.outputRead == d.outputFill) return -1;
  int byte = d.output[d.outputRead++];
  if (d.outputRead == d.outputFill) d.outputRead = d.outputFill = 0;
  return byte;
}

bool LZWSectionDamaged() { return gDecoder.damaged; }

void StopLZWRead(EngineStream* stream) {
  Decoder& d = gDecoder;
  if (!d.active) return;
  long undelivered = d.outputFill - d.outputRead;
  if (undelivered > 0 && stream->file) {
    long position = std::ftell(stream->file);
    long back = undelivered + 1;
    if (position >= back) std::fseek(stream->file, -back, SEEK_CUR);
  }
  d.outputFill = d.outputRead = 0;
  d.active = false;
}

void StartLZWWrite() {
  gEncoder.active = true;
  gEncoder.firstByte = true;
  gEncoder.error = false;
  gEncoder.accumulator = 0;
  gEncoder.bitCount = 0;
  ResetEncoderDictionary();
}

bool LZWWriteByte(uint8_t byte, EngineStream* stream) {
  Encoder& e = gEncoder;
  if (!e.active) return false;
  if (e.firstByte) {
    ResetEncoderDictionary();
    e.current = byte;
    e.firstByte = false;
    return !e.error;
  }
  for (int child = e.nodes[e.current].firstChild; child >= 0; child = e.nodes[child].nextSibling)
    if (e.nodes[child].value == byte) {
      e.current = child;
      return !e.error;
    }
  OutputCode(e.current, stream);
  EncoderNode& parent = e.nodes[e.current];
  int code = e.nextCode;
  e.nodes[code] = {byte, -1, -1, -1};
  if (parent.lastChild >= 0)
    e.nodes[parent.lastChild].nextSibling = static_cast<int16_t>(code);
  else
    parent.firstChild = static_cast<int16_t>(code);
  parent.lastChild = static_cast<int16_t>(code);
  ++e.nextCode;
  if (e.nextCode == (1 << e.width)) ++e.width;
  if (e.nextCode == kDictionarySize) ResetEncoderDictionary();
  e.current = byte;
  return !e.error;
}

void StopLZWWrite(EngineStream* stream) {
  Encoder& e = gEncoder;
  if (!e.active) return;
  // A section into which nothing was written leaves no bytes.
  if (!e.firstByte) {
    OutputCode(e.current, stream);
    if (e.bitCount > 0) PutByte(static_cast<int>((e.accumulator << (8 - e.bitCount)) & 0xFF), stream);
  }
  if (e.error) stream->writeError = 1;
  e.accumulator = 0;
  e.bitCount = 0;
  e.active = false;
}

void InstallLZWStreamHooks() {
  gStreamCompression = {
      .StartRead = StartLZWRead,
      .ReadByte = LZWReadByte,
      .StopRead = StopLZWRead,
      .StartWrite = StartLZWWrite,
      .WriteByte = LZWWriteByte,
      .StopWrite = StopLZWWrite,
  };
}
