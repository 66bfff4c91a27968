// The selector-driven converter: any supported form to UTF-16, line ends
// rewritten, UTF-16 to any supported form.
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/text_tables.h"

namespace {

// Converts text from one selector-described form to another by way of UTF-16. A selector holds a
// text kind and a line-end code; ConvertTextEncoding splits them, decodes to units, rewrites line
// ends if the two codes call for it, and encodes the units. Each stage makes a new buffer, the one
// before it is released, and the last passes to the caller. For UTF-16 kinds, counts are in units,
// not bytes, which is why the copy and the byte swap here double them.
char16_t* CopyUnits(const void* source, int32_t count, bool swap, uint32_t tag) {
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 2, tag));
  if (!out) return nullptr;
  memcpy(out, source, size_t(count) * 2);
  if (swap) SwapShortArray(out, count * 2);
  return out;
}

// The result is a separate buffer for every kind, so the caller can release it without touching
// the source. A kind not listed is taken as UTF-16 in native order, and unitCount must not be
// null.
char16_t* DecodeToUnits(const void* source, int32_t count, int kind, int32_t* unitCount) {
  const char* bytes = static_cast<const char*>(source);
  switch (kind) {
    case kTextCp437: return Cp437ToUtf16(bytes, count, unitCount);
    case kTextWindowsLatin: return AnsiToUtf16(bytes, count, unitCount);
    case kTextMacRoman: return MacRomanToUtf16(bytes, count, unitCount);
    case kTextEntities: return HtmlToUtf16(bytes, count, unitCount);
    case kTextUtf8: return Utf8ToUtf16(bytes, 0, count, unitCount);
    case kTextShiftJis: return ShiftJisToUtf16(bytes, count, unitCount);
    default:
      *unitCount = count;
      return CopyUnits(source, count, kind == kTextUtf16BigEndian, TextTag("cvu6"));
  }
}

char* EncodeFromUnits(const char16_t* units, int32_t count, int kind, int32_t* outCount) {
  switch (kind) {
    case kTextCp437: return Utf16ToCp437(units, count, outCount);
    case kTextWindowsLatin: return Utf16ToAnsi(units, count, outCount);
    case kTextMacRoman: return Utf16ToMacRoman(units, count, outCount);
    case kTextEntities: return Utf16ToHtml(units, count, outCount);
    case kTextUtf8: return Utf16ToUtf8(units, 0, count, outCount);
    case kTextShiftJis: return Utf16ToShiftJis(units, count, outCount);
    default:
      *outCount = count;
      // Even when nothing changes the units are copied, because ConvertTextEncoding releases its
      // own buffer after this call.
      return reinterpret_cast<char*>(CopyUnits(units, count, kind == kTextUtf16BigEndian, TextTag("cvcp")));
  }
}

// CR unless a lone LF or a CR LF pair is seen; the last one seen decides.
int DetectLineEnds(const char16_t* u, int32_t count) {
  int found = kLineEndsCR;
  // Stopping one unit early keeps u[i + 1] inside the text. In "a\r\nb\nc" the pair sets CR LF
  // first, then the lone LF replaces it.
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (u[i] == '\n' && (i == 0 || u[i - 1] != '\r')) found = kLineEndsLF;
    if (u[i] == '\r' && u[i + 1] == '\n') found = kLineEndsCRLF;
  }
  return found;
}

bool IsLineEndCode(int code) { return code == kLineEndsCR || code == kLineEndsLF || code == kLineEndsCRLF; }

// Any code other than CR or LF yields the pair, so callers check with IsLineEndCode first. For a
// single unit, out[1] is left unset.
int32_t LineEndUnits(int code, char16_t out[2]) {
  if (code == kLineEndsCR) { out[0] = '\r'; return 1; }
  if (code == kLineEndsLF) { out[0] = '\n'; return 1; }
  out[0] = '\r';
  out[1] = '\n';
  return 2;
}

char16_t* RewriteLineEnds(const char16_t* u, int32_t count, int from, int to, int32_t* newCount) {
  // Four bytes, or two units, per input unit covers the worst case, a text of nothing but CRs
  // turned into CR LF pairs.
  auto* out = reinterpret_cast<char16_t*>(NewTextBuffer(int64_t(count) * 4, TextTag("cvle")));
  if (!out) return nullptr;
  char16_t source[2], target[2];
  int32_t sourceLength = LineEndUnits(from, source);
  int32_t targetLength = LineEndUnits(to, target);
  int32_t n = 0;
  for (int32_t i = 0; i < count;) {
    // The length test comes first so that a pair is not read past the end, and source[1] is read
    // only when it was set. Line ends other than `from` are copied unchanged.
    bool match = i + sourceLength <= count && u[i] == source[0] && (sourceLength == 1 || u[i + 1] == source[1]);
    if (match) {
      for (int32_t k = 0; k < targetLength; ++k) out[n++] = target[k];
      i += sourceLength;
    } else {
      out[n++] = u[i++];
    }
  }
  *newCount = n;
  return out;
}

}  // namespace

Ptr ConvertTextEncoding(const void* source, int32_t count, TextEncodingSelector from,
                        TextEncodingSelector to, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!source || count <= 0) return nullptr;
  int fromKind = from & kTextKindMask, fromEnds = from & kLineEndsMask;
  int toKind = to & kTextKindMask, toEnds = to & kLineEndsMask;

  int32_t unitCount = 0;
  char16_t* units = DecodeToUnits(source, count, fromKind, &unitCount);
  if (!units) return nullptr;

  if (fromEnds == kLineEndsDetect) fromEnds = DetectLineEnds(units, unitCount);
  // A target code of kLineEndsDetect means that line ends stay as they are. Equal codes skip the
  // extra pass.
  if (toEnds != kLineEndsDetect && toEnds != fromEnds && IsLineEndCode(fromEnds) && IsLineEndCode(toEnds)) {
    int32_t rewrittenCount = 0;
    char16_t* rewritten = RewriteLineEnds(units, unitCount, fromEnds, toEnds, &rewrittenCount);
    // Released before the null test, so the old units are freed on both paths.
    DisposeTempPtr(units);
    if (!rewritten) return nullptr;
    units = rewritten;
    unitCount = rewrittenCount;
  }

  int32_t produced = 0;
  // With no units there is nothing to encode, and the caller gets null with a count of 0.
  char* result = unitCount > 0 ? EncodeFromUnits(units, unitCount, toKind, &produced) : nullptr;
  DisposeTempPtr(units);
  if (!result) return nullptr;
  if (outCount) *outCount = produced;
  return result;
}

Ptr ConvertUtf8Text(const char* text, TextEncodingSelector to, int32_t* outCount) {
  if (outCount) *outCount = 0;
  if (!text) return nullptr;
  // One CR LF anywhere makes the whole text count as CR LF; otherwise only CR is a line end and a
  // lone LF passes through unchanged.
  TextEncodingSelector from = kTextUtf8 | (strstr(text, "\r\n") ? kLineEndsCRLF : kLineEndsCR);
  // The NUL is converted with the text, so the result is terminated and outCount includes it.
  return ConvertTextEncoding(text, int32_t(strlen(text)) + 1, from, to, outCount);
}
