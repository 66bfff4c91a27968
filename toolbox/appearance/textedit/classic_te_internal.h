// Shared by the classic TextEdit's sources: the record's port made current
// for a call, the text bytes, stepping by characters, and the tables of a
// styled record.
#pragma once

#include <cstdint>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/te_port_scope.h"

namespace classic_te {

using PortScope = TEPortScope<TEHandle>;

// The text bytes; null when there are none.
inline const uint8_t* TextBytes(const TERecord* r) {
  if (!r->hText || !*r->hText || r->teLength == 0) return nullptr;
  return reinterpret_cast<const uint8_t*>(*r->hText);
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool EndsWithCR(const TERecord* r) {
  const uint8_t* text = TextBytes(r);
  return text && text[r->teLength - 1] == '\r';
}

inline bool IsStyled(const TERecord* r) { return r->txSize < 0 && r->hStyle && *r->hStyle; }

// One character on or back, a Shift-JIS pair stepped over whole.
int32_t NextChar(TEHandle te, int32_t offset);
int32_t PrevChar(TEHandle te, int32_t offset);

// The tables of a style record; null when missing.
STElement* StyleTable(TEStyleHandle style);
LHElement* LineHeightTable(TEStyleHandle style);
int32_t LineHeightEntries(TEStyleHandle style);

// The style at a style index as a TextStyle.
TextStyle StyleOfElement(const STElement& element);
bool SameStyle(const TextStyle& a, const TextStyle& b);

// The port takes the record's text settings (plain) or an element's.
void UseRecordFont(const TERecord* r);
void UseElementFont(const STElement& element);

// The height of one line (styled: its entry, top bit masked).
int32_t LineHeightOf(TEHandle te, int32_t line);

// The offset after the line's last byte.
inline int32_t LineEnd(const TERecord* r, int32_t line) {
  if (line + 1 > r->nLines) return r->teLength;
  return r->lineStarts[line + 1];
}

}  // namespace classic_te
