// Writing keyed text settings: keys on their own indented lines, each value
// followed by a blank so that the reader's tokeniser finds its end.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolbox/core/settings.h"
#include "toolbox/core/quickdraw_types.h"

// Turns values into text and sends it through WriteCfgBytes, the one place that chooses between
// appending to the stream's handle and writing to its file. Numbers are formatted in a local
// buffer first, and handle contents are encoded chunk by chunk. Key writers start a line at the
// current nesting level, which the block pair raises and lowers, so begin and end calls must
// match. The first failed write ends a call with false, and what was already written stays in the
// output.
CfgStream gCfgStream = {nullptr, nullptr, 0, 0, 0};

namespace {

bool WriteFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// vsnprintf returns the length the full text needs, so a result of 512 or more is cut to the 511
// characters really stored. Four floats of the largest size take under 200.
bool WriteFormatted(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return false;
  if (length >= static_cast<int>(sizeof text)) length = sizeof text - 1;
  return WriteCfgBytes(text, length);
}

// Copies a handle's bytes to the output through a local buffer, so that the
// output may even be the same handle (appending would move its data).
template <typename Encode>
bool WriteHandleBytes(Handle h, Size size, Encode encode) {
  // An encoder may give at most three bytes for each input byte, so 256 of them fit exactly.
  char chunk[3 * 256];
  Size done = 0;
  while (done < size) {
    int used = 0;
    for (int n = 0; n < 256 && done < size; ++n, ++done) {
      // The handle is dereferenced anew for each byte because the write below may move its block.
      used += encode(static_cast<uint8_t>((*h)[done]), chunk + used);
    }
    if (!WriteCfgBytes(chunk, used)) return false;
  }
  return true;
}

}  // namespace

bool WriteCfgBytes(const void* bytes, int32_t count) {
  // A negative count would become a huge size_t in fwrite.
  if (count < 0) return false;
  if (gCfgStream.handle) {
    if (count == 0) return true;
    EnterMemoryLock();
    PtrAndHand(bytes, gCfgStream.handle, count);  // a shortage leaves MemErr set
    LeaveMemoryLock();
    return true;
  }
  if (!gCfgStream.file) return false;
  return std::fwrite(bytes, 1, static_cast<size_t>(count), gCfgStream.file) ==
         static_cast<size_t>(count);
}

bool WriteCfgChar(char c) { return WriteCfgBytes(&c, 1); }

// The line break comes before the key, not after the value. At level 2 this writes a newline and
// two tab-blank pairs, all skipped by the tokeniser.
bool WriteCfgIndent() {
  if (!WriteCfgChar('\n')) return false;
  for (int i = 0; i < gCfgStream.level; ++i) {
    if (!WriteCfgBytes("\t ", 2)) return false;
  }
  return true;
}

bool WriteCfgKey(const char* key) {
  if (!WriteCfgIndent()) return false;
  if (!key || !*key) return true;
  return WriteCfgBytes(key, static_cast<int32_t>(std::strlen(key))) && WriteCfgChar(' ');
}

bool BeginCfgBlock(const char* startKey) {
  bool ok = WriteCfgKey(startKey);
  // The level rises even after a failed write, so that the matching EndCfgBlock still balances it.
  ++gCfgStream.level;
  return ok;
}

bool EndCfgBlock(const char* endKey) {
  // Lowered before the key is written, so that the end key lines up with its start key.
  if (gCfgStream.level > 0) --gCfgStream.level;
  return WriteCfgKey(endKey);
}

bool WriteCfgShort(int16_t value) { return WriteFormatted("%d ", value); }
bool WriteCfgLong(int32_t value) { return WriteFormatted("%ld ", static_cast<long>(value)); }
bool WriteCfgBool(uint8_t value) { return WriteCfgBytes(value ? "1 " : "0 ", 2); }
// Only three decimals survive: 0.0004 reads back as 0.
bool WriteCfgFloat(float value) { return WriteFormatted("%.3f ", static_cast<double>(value)); }

bool WriteCfgRect(const Rect* r) {
  return WriteFormatted("%d %d %d %d ", r->left, r->top, r->right, r->bottom);
}

bool WriteCfgFloatRect(const float values[4]) {
  return WriteFormatted("%f %f %f %f ", static_cast<double>(values[0]),
                        static_cast<double>(values[1]), static_cast<double>(values[2]),
                        static_cast<double>(values[3]));
}

// A null text is written like an empty one, as two quotes.
bool WriteCfgString(const char* text) {
  if (!WriteCfgChar('"')) return false;
  if (text) {
    // The reader knows no escapes: an inner double quote would end the value.
    for (const char* p = text; *p;) {
      const char* quote = std::strchr(p, '"');
      size_t run = quote ? static_cast<size_t>(quote - p) : std::strlen(p);
      if (run && !WriteCfgBytes(p, static_cast<int32_t>(run))) return false;
      if (!quote) break;
      if (!WriteCfgChar('\'')) return false;
      p = quote + 1;
    }
  }
  return WriteCfgBytes("\" ", 2);
}

bool WriteCfgData(Handle h) {
  Size size = h ? GetHandleSize(h) : 0;
  // The count is the decoded size: the bytes A, $ and 10 become "3 A$$$0a".
  if (!WriteCfgLong(size)) return false;
  static const char kHex[] = "0123456789abcdef";
  return WriteHandleBytes(h, size, [](uint8_t byte, char* out) {
    if (byte == '$') {
      out[0] = out[1] = '$';
      return 2;
    }
    if (byte < 32) {
      out[0] = '$';
      out[1] = kHex[byte >> 4];
      out[2] = kHex[byte & 15];
      return 3;
    }
    out[0] = static_cast<char>(byte);
    return 1;
  });
}

bool WriteCfgHandle(Handle h) {
  Size size = h ? GetHandleSize(h) : 0;
  if (!WriteCfgLong(size)) return false;
  return WriteHandleBytes(h, size, [](uint8_t byte, char* out) {
    out[0] = static_cast<char>(byte);
    return 1;
  });
}

bool WriteCfgKeyShort(const char* key, int16_t value) {
  return WriteCfgKey(key) && WriteCfgShort(value);
}
bool WriteCfgKeyLong(const char* key, int32_t value) {
  return WriteCfgKey(key) && WriteCfgLong(value);
}
bool WriteCfgKeyBool(const char* key, uint8_t value) {
  return WriteCfgKey(key) && WriteCfgBool(value);
}
bool WriteCfgKeyFloat(const char* key, float value) {
  return WriteCfgKey(key) && WriteCfgFloat(value);
}
bool WriteCfgKeyRect(const char* key, const Rect* r) { return WriteCfgKey(key) && WriteCfgRect(r); }
bool WriteCfgKeyFloatRect(const char* key, const float values[4]) {
  return WriteCfgKey(key) && WriteCfgFloatRect(values);
}
bool WriteCfgKeyColor(const char* key, const RGBColor* color) {
  // Written as longs because a component such as 65535 would turn negative as a short.
  return WriteCfgKey(key) && WriteCfgLong(color->red) && WriteCfgLong(color->green) &&
         WriteCfgLong(color->blue);
}
bool WriteCfgKeyString(const char* key, const char* text) {
  return WriteCfgKey(key) && WriteCfgString(text);
}

bool WriteCfgPlayedBars(const void* bytes, int32_t count) {
  // Checked before the key, so a bad count leaves no key without a value.
  if (count < 0) return false;
  return WriteCfgKey("mesuresJouees") && WriteCfgLong(count) && WriteCfgBytes(bytes, count);
}
