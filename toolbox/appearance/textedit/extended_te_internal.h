// Shared by the extended TextEdit's sources: the record's port made current
// for a call, the text bytes, and stepping by characters.
#pragma once

#include <cstdint>

#include "toolbox/appearance/extended_textedit.h"
#include "toolbox/appearance/textedit/te_port_scope.h"
#include "toolbox/core/text_charsets.h"

namespace extended_te {

using PortScope = TEPortScope<ExtendedTEHandle>;

// The text bytes; null when there are none.
inline const uint8_t* TextBytes(const ExtendedTERecord* r) {
  if (!r->hText || r->teLength <= 0) return nullptr;
  return reinterpret_cast<const uint8_t*>(*r->hText);
}

inline bool IsBreakByte(uint8_t c) { return c == '\r' || c == '\n'; }

// The next character of UTF-8 text. A sequence ends at the first byte
// that cannot continue it: a CR or a word after a cut lead byte is a
// character of its own, never swallowed into the broken one.
inline int32_t NextUtf8Char(const uint8_t* text, int32_t offset, int32_t end) {
  int32_t next = NextUtf8Offset(text, offset, end);
  for (int32_t q = offset + 1; q < next; ++q)
    if ((text[q] & 0xC0) != 0x80) return q;
  return next;
}

// One character on or back, within 0..teLength.
inline int32_t NextCharOffset(const ExtendedTERecord* r, int32_t offset) {
  if (offset >= r->teLength) return r->teLength;
  if (offset < 0) return 0;
  const uint8_t* text = TextBytes(r);
  if (r->encoding == kTEEncodingUtf8 && text) return NextUtf8Char(text, offset, r->teLength);
  return offset + 1;
}
inline int32_t PrevCharOffset(const ExtendedTERecord* r, int32_t offset) {
  if (offset <= 0) return 0;
  if (offset > r->teLength) offset = r->teLength;
  const uint8_t* text = TextBytes(r);
  if (r->encoding == kTEEncodingUtf8 && text) return PrevUtf8Offset(text, offset, r->teLength);
  return offset - 1;
}

inline bool IsWordChar(ExtendedTEHandle te, int32_t offset) {
  const ExtendedTEHooks& hooks = (*te)->hooks;
  if (hooks.wordBreakHook && hooks.wordBreakHook(te, offset)) return true;
  return hooks.wordCharHook && hooks.wordCharHook(te, offset);
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The hooks a new record starts with.
void InstallDefaultTEHooks(ExtendedTEHooks* hooks);

// The pixel height of one line: its entry in a styled record (times the
// scale), lineHeight otherwise.
float LineHeightOf(const ExtendedTERecord* r, int32_t line);

// The last line whose start is at or before the offset; 0 without lines.
int32_t FindLine(const ExtendedTERecord* r, int32_t offset);

}  // namespace extended_te
