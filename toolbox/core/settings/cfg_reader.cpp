// Reading keyed text settings: a tokeniser over the input handle or file,
// typed readers built on it, and the walkers that find keys and blocks.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "toolbox/core/log.h"
#include "toolbox/core/settings.h"
#include "toolbox/core/settings_tokens.h"
#include "toolbox/core/quickdraw_types.h"

namespace {

bool ReadingMemory() { return gCfgStream.handle != nullptr; }

// The next byte (0..255) of the input, or kCfgEnd.
int NextChar() {
  if (ReadingMemory()) {
    Size size = GetHandleSize(gCfgStream.handle);
    if (gCfgStream.position < 0 || gCfgStream.position >= size) return kCfgEnd;
    return static_cast<uint8_t>((*gCfgStream.handle)[gCfgStream.position++]);
  }
  if (!gCfgStream.file) return kCfgEnd;
  // Unlocked: the settings stream is read by one thread, one byte at a time.
  int c = getc_unlocked(gCfgStream.file);
  gCfgStream.lastChar = static_cast<int16_t>(c == EOF ? -1 : c);
  return c == EOF ? kCfgEnd : c;
}

void PushBack(int c) {
  if (ReadingMemory()) {
    --gCfgStream.position;
  } else if (gCfgStream.file) {
    std::ungetc(c, gCfgStream.file);
  }
}

// The current stream as a source of the token rules.
struct StreamSource {
  int Next() { return NextChar(); }
  void Unread(int c) { PushBack(c); }
  bool HighBytesBlank() const { return ReadingMemory(); }
};

// Bytes left in the input: every count read from the input is checked
// against this before it is used.
int64_t Remaining() {
  if (ReadingMemory()) {
    int64_t left = static_cast<int64_t>(GetHandleSize(gCfgStream.handle)) - gCfgStream.position;
    return left > 0 ? left : 0;
  }
  if (!gCfgStream.file) return 0;
  struct stat info;
  long at = std::ftell(gCfgStream.file);
  if (at < 0 || fstat(fileno(gCfgStream.file), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size > at ? info.st_size - at : 0;
}

long TokenAsLong();

// Reads a byte count and checks it against the caller's limit and the rest
// of the input; each counted byte takes at least one byte of input. The
// count is read whole, so that one past 32 bits is not taken for its low
// bits.
bool ReadCount(int32_t* count, int32_t limit) {
  const long value = TokenAsLong();
  if (value < 0 || value >= INT32_MAX || value > limit || value > Remaining()) {
    AlertPrintf("Settings: bad byte count %ld", value);
    *count = 0;
    return false;
  }
  *count = static_cast<int32_t>(value);
  return true;
}

// Copies raw bytes straight from the input; the number copied.
int32_t ReadRaw(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (ReadingMemory()) {
    int64_t left = Remaining();
    int32_t n = count < left ? count : static_cast<int32_t>(left);
    std::memcpy(buffer, *gCfgStream.handle + gCfgStream.position, static_cast<size_t>(n));
    gCfgStream.position += n;
    return n;
  }
  if (!gCfgStream.file) return 0;
  size_t n = std::fread(buffer, 1, static_cast<size_t>(count), gCfgStream.file);
  if (n < static_cast<size_t>(count)) gCfgStream.lastChar = -1;
  return static_cast<int32_t>(n);
}

// Two characters as a hexadecimal number, the way "%hx" reads them.
uint8_t HexPair(int first, int second) {
  char text[3] = {static_cast<char>(first), static_cast<char>(second), 0};
  return static_cast<uint8_t>(std::strtol(text, nullptr, 16));
}

long TokenAsLong() {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token)) return 0;
  return std::strtol(token, nullptr, 10);
}

}  // namespace

bool AtCfgEnd() {
  if (ReadingMemory()) {
    return gCfgStream.position < 0 || gCfgStream.position >= GetHandleSize(gCfgStream.handle);
  }
  if (!gCfgStream.file) return true;
  return feof_unlocked(gCfgStream.file) || gCfgStream.lastChar == -1;
}

bool ReadCfgToken(char* buffer, int size) {
  if (AtCfgEnd()) return false;
  StreamSource in;
  ScanCfgToken(in, buffer, size);
  return true;
}

int16_t ReadCfgShort() { return static_cast<int16_t>(TokenAsLong()); }
int32_t ReadCfgLong() { return static_cast<int32_t>(TokenAsLong()); }

float ReadCfgFloat() {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token)) return 0;
  return std::strtof(token, nullptr);
}

bool ReadCfgBool() {
  char token[kCfgTokenMax + 1];
  if (!ReadCfgToken(token, sizeof token)) return false;
  return strcasecmp(token, "true") == 0 || std::strcmp(token, "1") == 0;
}

void ReadCfgRect(Rect* r) {
  r->left = ReadCfgShort();
  r->top = ReadCfgShort();
  r->right = ReadCfgShort();
  r->bottom = ReadCfgShort();
}

void ReadCfgFloatRect(float values[4]) {
  for (int i = 0; i < 4; ++i) values[i] = ReadCfgFloat();
}

void ReadCfgColor(RGBColor* color) {
  color->red = static_cast<uint16_t>(TokenAsLong());
  color->green = static_cast<uint16_t>(TokenAsLong());
  color->blue = static_cast<uint16_t>(TokenAsLong());
}

void ReadCfgString(char* buffer, int size) {
  StreamSource in;
  ScanCfgString(in, buffer, size);
}

bool ReadCfgData(Handle h, int32_t limit) {
  int32_t count;
  if (!ReadCount(&count, limit)) return false;
  SetHandleSizeGuarded(h, count);
  if (MemError() != noErr) return false;
  int32_t done = 0;
  while (done < count) {
    int c = NextChar();
    if (c == kCfgEnd) break;
    if (c == '$') {
      int first = NextChar();
      if (first == kCfgEnd) break;
      if (first != '$') {
        int second = NextChar();
        if (second == kCfgEnd) break;
        c = HexPair(first, second);
      }
    }
    (*h)[done++] = static_cast<char>(c);
  }
  if (done < count) {
    // The input ended early: the rest is zero, never stale memory.
    std::memset(*h + done, 0, static_cast<size_t>(count - done));
    return false;
  }
  return true;
}

Handle ReadCfgHandle(int32_t limit) {
  int32_t count;
  if (!ReadCount(&count, limit)) return nullptr;
  Handle h = NewHandleGuarded(count);
  if (!h) return nullptr;
  if (ReadRaw(*h, count) != count) {
    DisposeHandleGuarded(h);
    return nullptr;
  }
  return h;
}

Ptr ReadCfgStringPtr() {
  int32_t count;
  if (!ReadCount(&count, INT32_MAX)) return nullptr;
  Ptr p = NewPtrGuarded(count + 1);
  if (!p) return nullptr;
  int32_t n = ReadRaw(p, count);
  p[n] = 0;
  return p;
}

Handle ReadCfgStringHandle() {
  Ptr p = ReadCfgStringPtr();
  if (!p) return nullptr;
  Size length = static_cast<Size>(std::strlen(p)) + 1;
  Handle h = NewHandleGuarded(length);
  if (h) std::memcpy(*h, p, static_cast<size_t>(length));
  DisposePtr(p);
  return h;
}

void ReadCfgHex(uint8_t* buffer, int size) {
  if (size <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  int c;
  do {
    c = NextChar();
  } while (c != kCfgEnd && c != '<');
  if (c == kCfgEnd) return;
  for (int n = 0; n < size; ++n) {
    int first = NextChar();
    if (first == kCfgEnd || first == '>') return;
    int second = NextChar();
    if (second == kCfgEnd || second == '>') return;
    buffer[n] = HexPair(first, second);
  }
}

bool ReadCfgBytes(void* buffer, int32_t count) {
  if (count < 0) {
    AlertPrintf("BlockMove negatif");
    return false;
  }
  return ReadRaw(buffer, count) == count;
}

bool FindCfgKey(const char* key, CfgKeyCallback callback) {
  char token[kCfgTokenMax + 1];
  while (!AtCfgEnd()) {
    ReadCfgToken(token, sizeof token);
    if (std::strcmp(token, key) == 0) return true;
    if (callback && !callback(token)) return false;
  }
  return false;
}

bool ReadCfgBlock(const char* endKey, CfgBlockCallback callback, void* context) {
  char token[kCfgTokenMax + 1];
  while (!AtCfgEnd()) {
    ReadCfgToken(token, sizeof token);
    if (std::strcmp(token, endKey) == 0) return true;
    if (callback && !callback(token, context)) return false;
  }
  return false;
}
