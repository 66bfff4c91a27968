// Growable text buffers of the SVG writer and the formatted pieces that go
// into the body and the definitions.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolbox/graphics/svg.h"

// Collects the SVG text in handles that grow as needed. SVGPrintf leaves a compacted piece in the
// shared SVGLineBuffer, which must be appended or prepended before the next SVGPrintf overwrites
// it, while SVGPrintLine writes straight to the body. When a buffer cannot grow, the new text is
// dropped and the old text stays.
char SVGLineBuffer[kSVGLineBufferSize];
SVGBuffer* SVGFontOutput = nullptr;

// Text already in the handle counts as used, so appending continues after it.
void SVGBufferInit(Handle h, SVGBuffer* buffer) {
  Size size = GetHandleSize(h);
  if (size < 0) size = 0;
  buffer->handle = h;
  buffer->capacity = size;
  buffer->length = size;
  buffer->growthStep = kSVGGrowthStep;
}

SVGBuffer* SVGBufferNew() {
  SVGBuffer* buffer = reinterpret_cast<SVGBuffer*>(NewPtrClear(sizeof(SVGBuffer)));
  if (buffer == nullptr) return nullptr;
  buffer->handle = NewHandleGuarded(0);
  buffer->growthStep = kSVGGrowthStep;
  return buffer;
}

// Frees the record as well as its handle, so it suits buffers from SVGBufferNew, not those
// embedded in gSVGState.
void SVGBufferDispose(SVGBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer->handle != nullptr) DisposeHandleGuarded(buffer->handle);
  DisposePtr(buffer);
}

// Makes room for n more bytes; false (MemErr set) when the handle cannot grow.
static bool GrowFor(SVGBuffer* buffer, int32_t n) {
  if (buffer == nullptr || buffer->handle == nullptr || n < 0) return false;
  if (buffer->length > INT32_MAX - n) return false;
  if (buffer->length + n <= buffer->capacity) return true;
  // Growing by an extra step saves resizing on each append: an empty buffer given 10 bytes gets
  // 100010. Near the int32_t limit the exact size is requested instead.
  int64_t wanted = int64_t(buffer->capacity) + n + buffer->growthStep;
  if (wanted > INT32_MAX) wanted = int64_t(buffer->length) + n;
  SetHandleSizeGuarded(buffer->handle, Size(wanted));
  if (MemError() != noErr) return false;
  buffer->capacity = int32_t(wanted);
  return true;
}

void SVGBufferAppend(const void* text, SVGBuffer* buffer, int32_t n) {
  if (n <= 0 || !GrowFor(buffer, n)) return;
  // The handle is dereferenced after GrowFor because resizing can move its block.
  std::memcpy(*buffer->handle + buffer->length, text, size_t(n));
  buffer->length += n;
}

void SVGBufferPrepend(const void* text, SVGBuffer* buffer, int32_t n) {
  if (n <= 0 || !GrowFor(buffer, n)) return;
  char* data = *buffer->handle;
  std::memmove(data + n, data, size_t(buffer->length));
  std::memcpy(data, text, size_t(n));
  buffer->length += n;
}

void SVGFontAppendBuffer(SVGBuffer* buffer) {
  if (SVGFontOutput == nullptr || buffer == nullptr || buffer->handle == nullptr) return;
  SVGBufferAppend(*buffer->handle, SVGFontOutput, buffer->length);
}

void SVGAppend(const char* text) {
  SVGBufferAppend(text, &gSVGState.output, int32_t(std::strlen(text)));
}

void SVGAppendDefsLine(const char* text) {
  SVGBufferAppend(text, &gSVGState.definitions, int32_t(std::strlen(text)));
  SVGBufferAppend("\r", &gSVGState.definitions, 1);
}

void SVGPrependLineToDefs() {
  SVGBufferPrepend(SVGLineBuffer, &gSVGState.definitions, int32_t(std::strlen(SVGLineBuffer)));
  SVGBufferAppend("\r\n", &gSVGState.definitions, 2);
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CompactSVGNumberText(char* piece) {
  // The XML declaration is left alone, or a version of 1.0 would shrink to 1.
  if (piece[0] == '<' && piece[1] == '?') return;
  int32_t n = int32_t(std::strlen(piece));
  // Working backwards, this drops zeros that end a fraction, then a bare dot: "12.500 " becomes
  // "12.5 " and "3.000 " becomes "3 ", while "100 " stays. A number at the very end of the piece
  // is untouched because a character must follow it.
  for (int32_t i = n - 1; i >= 1; --i) {
    char before = piece[i - 1];
    char after = piece[i];
    if ((before != '0' && before != '.') || IsDigit(after) || after == '.') continue;
    int32_t j = i - 1;
    if (before == '0') {
      while (j >= 0 && IsDigit(piece[j])) --j;
      if (j < 0 || piece[j] != '.') continue;
    }
    std::memmove(piece + i - 1, piece + i, size_t(n - i + 1));
    --n;
  }
}

void CompactSVGNumbers() { CompactSVGNumberText(SVGLineBuffer); }

void SVGPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Pieces are element heads and short values; a longer one is cut, never overrun.
  std::vsnprintf(SVGLineBuffer, sizeof SVGLineBuffer, format, args);
  va_end(args);
  CompactSVGNumbers();
}

void SVGPrintLine(const char* format, ...) {
  // A separate buffer leaves a piece waiting in SVGLineBuffer intact. Numbers are not compacted
  // here, and text beyond 8191 bytes is cut.
  static char work[kSVGPrintLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(work, sizeof work, format, args);
  va_end(args);
  SVGAppend(work);
  SVGAppend("\r\n");
}
