// The classic TextEdit record: creation and disposal, replacing the text,
// the selection and its showing, the caret's blinking, the word test and
// the character boundaries of Shift-JIS text, and the one-off text box.
#include <cstring>
#include <utility>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"
#include "toolbox/core/events.h"
#include "toolbox/core/toolbox_init.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/fonts.h"

using namespace classic_te;

// Works on a text record reached through a handle: the record points to a separate text handle
// and, when styled, a style record. Text set through TESetText goes to TECalText for its lines,
// and later drawing relies on both. Highlight and caret are painted by inverting, so drawing the
// same thing twice removes it. For that reason active and caretState must match what is on the
// screen, and the selection routines change them in step with their drawing. Pointers taken from
// the handle are read again after calls that may move memory.
uint8_t TEInsertMode = 1;

namespace {

// Bytes 0xA0 to 0xDF lie between the two ranges, so half-width katakana count as characters of one
// byte.
bool IsShiftJisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// A lead byte before a CR or another control is a broken character of its
// own: the CR stays a line end.
bool IsShiftJisTrail(uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Where the input method composes: the point of selStart in the port's
// image, in the typing style.
void PlaceInputMethod(TEHandle te) {
  if (!gWindowLayerHooks.SetInputMethodPosition) return;
  TERecord* r = *te;
  const Point p = TEGetPoint(r->selStart, te);
  r = *te;
  int16_t h = p.h, v = p.v;
  // Taking off the origin of the port's bounds turns port coordinates into image offsets: with a
  // left bound of -10, a horizontal position of 5 becomes 15.
  if (r->inPort) {
    h = int16_t(h - r->inPort->portBits.bounds.left);
    v = int16_t(v - r->inPort->portBits.bounds.top);
  }
  STElement style{};
  if (IsStyled(r)) {
    TEGetNullStyle(r->hStyle, &style);
  } else {
    style.stFont = r->txFont;
    style.stFace = r->txFace;
    style.stSize = r->txSize;
  }
  gWindowLayerHooks.SetInputMethodPosition(h, v, &style);
}

void ResetInputMethod() {
  if (gWindowLayerHooks.SetInputMethodPosition) gWindowLayerHooks.SetInputMethodPosition(-1, -1, nullptr);
}

}  // namespace

// A trail byte can have the same value as a lead byte, so one byte alone can't tell where a
// character starts; the walk has to begin at offset 0. With bytes 82 A0 41, offset 1 splits the
// first character and becomes 2 for a positive step, otherwise 0, while offset 2 is returned
// unchanged.
int32_t AdjustOffsetToCharBoundary(TEHandle te, int32_t offset, int32_t step) {
  if (!te || !*te || !InterfaceTextIsShiftJis()) return offset;
  const TERecord* r = *te;
  const uint8_t* text = TextBytes(r);
  if (!text || offset <= 0 || offset >= r->teLength) return offset;
  int32_t at = 0;
  while (at < offset) {
    const int32_t size = IsShiftJisLead(text[at]) && at + 1 < r->teLength && IsShiftJisTrail(text[at + 1]) ? 2 : 1;
    if (at + size > offset) return step > 0 ? at + size : at;
    at += size;
  }
  return offset;
}

// Moves one byte on and lets the adjustment round up out of a split character: from 0 before the
// bytes 82 A0 it tries 1 and gets 2. The handle must be valid, as it is not checked here.
int32_t classic_te::NextChar(TEHandle te, int32_t offset) {
  const int32_t length = (*te)->teLength;
  if (offset >= length) return length;
  return Clamp(AdjustOffsetToCharBoundary(te, offset + 1, 1), 0, length);
}

int32_t classic_te::PrevChar(TEHandle te, int32_t offset) {
  if (offset <= 0) return 0;
  return Clamp(AdjustOffsetToCharBoundary(te, offset - 1, -1), 0, (*te)->teLength);
}

int16_t DefaultWordBreak(const char* text, uint16_t offset) {
  return IsNameChar(text, int16_t(offset)) ? 1 : 0;
}

TEHandle TENew(const Rect* dest, const Rect* view) {
  if (!dest || !view) return nullptr;
  // The cleared block gives an inactive record with an empty selection, no text length and no
  // style record, so only the fields that differ from zero are set below.
  auto te = reinterpret_cast<TEHandle>(NewHandleClear(TERecordSize(0)));
  if (!te) return nullptr;
  Handle text = NewHandleGuarded(0);
  if (!text) {
    DisposeHandleGuarded(reinterpret_cast<Handle>(te));
    return nullptr;
  }
  TERecord* r = *te;
  r->destRect = *dest;
  r->viewRect = *view;
  r->hText = text;
  r->inPort = GetPort();
  FontInfo info{0, 0, 0, 0};
  // Without a current port the font fields and the metrics stay zero, and so does the line height.
  if (r->inPort) {
    r->txFont = r->inPort->txFont;
    r->txFace = r->inPort->txFace;
    r->txMode = r->inPort->txMode;
    r->txSize = r->inPort->txSize;
    GetFontInfo(&info);
  }
  r->fontAscent = info.ascent;
  r->lineHeight = int16_t(info.ascent + info.descent + info.leading);
  r->wordBreak = DefaultWordBreak;
  r->clickLoop = TEDefaultClickLoop;
  r->just = 0;
  return te;
}

void TEDispose(TEHandle te) {
  ResetInputMethod();
  if (!te) return;
  // The styles and the text are reached only through the record, so they must be freed before it.
  TEDisposeStyles(te);
  if ((*te)->hText) DisposeHandleGuarded((*te)->hText);
  DisposeHandleGuarded(reinterpret_cast<Handle>(te));
}

// Replaces the whole text and leaves the caret at its end. A null text or a negative length gives
// an empty text, and a length over kTEMaxLength is cut to it. The source must not lie in the
// record's own text handle, which is resized before the copy.
void TESetText(const void* text, int32_t length, TEHandle te) {
  if (!te || !*te) return;
  if (length < 0 || !text) length = 0;
  if (length > kTEMaxLength) length = kTEMaxLength;
  TERecord* r = *te;
  if (!r->hText) r->hText = NewHandleGuarded(0);
  if (r->hText) SetHandleSizeGuarded(r->hText, length);
  r = *te;
  if (!r->hText || MemError() != noErr) {
    // Without its bytes the record holds no text, so nothing reads past them.
    if (r->hText) DisposeHandleGuarded(r->hText);
    r->hText = nullptr;
    r->teLength = 0;
    r->selStart = r->selEnd = 0;
    r->nLines = 0;
    r->lineStarts[0] = 0;
    return;
  }
  if (length > 0) std::memcpy(*r->hText, text, size_t(length));
  r->teLength = uint16_t(length);
  r->selStart = r->selEnd = uint16_t(length);
  // The old lines describe the old text: none are kept.
  if (r->nLines > 0) TEMoveLineStarts(0, -r->nLines, te);
  (*te)->lineStarts[0] = 0;
  // teLength must be set by now, because the reset places the closing run boundary at teLength +
  // 1.
  if (IsStyled(*te)) TEStyleReset(te);
  TECalText(-1, 0, 0, te, nullptr, nullptr);
}

bool TEIsStyled(TEHandle te) { return te && *te && IsStyled(*te); }

void TESetSelect(int32_t start, int32_t end, TEHandle te) {
  if (!te || !*te) return;
  TERecord* r = *te;
  if (start > end) std::swap(start, end);
  start = Clamp(start, 0, r->teLength);
  end = Clamp(end, 0, r->teLength);
  int32_t oldStart = r->selStart, oldEnd = r->selEnd;
  if (oldStart > oldEnd) std::swap(oldStart, oldEnd);
  if ((start != oldStart || end != oldEnd) && r->active) {
    PortScope port(te);
    // The caret goes first, while selPoint still names the place where it was drawn.
    if (oldStart == oldEnd && r->caretState) {
      TEDrawCaret(te);
      (*te)->caretState = 0;
    }
    // Separate ranges are both inverted, one on and one off. Overlapping or touching ones only
    // toggle their differences: going from 2-8 to 4-10 inverts 2-4 and 8-10, and 4-8 stays lit
    // without a flicker.
    if (end < oldStart || oldEnd < start) {
      TEHiliteRange(te, start, end);
      TEHiliteRange(te, oldStart, oldEnd);
    } else {
      TEHiliteRange(te, oldStart, start);
      TEHiliteRange(te, oldEnd, end);
    }
  }
  r = *te;
  r->selStart = uint16_t(start);
  r->selEnd = uint16_t(end);
  // Reads selStart and selEnd from the record, so the new selection has to be stored first.
  ReapplyLastStyle(te);
  if (start == end) {
    const Point p = TEGetPoint(start, te);
    (*te)->selPoint = p;
  }
}

void TEDrawSelection(TEHandle te) {
  if (!te || !*te || !(*te)->active) return;
  const TERecord* r = *te;
  if (r->selStart != r->selEnd) TEHiliteRange(te, r->selStart, r->selEnd);
  else if (r->caretState) TEDrawCaret(te);
}

void TEActivate(TEHandle te) {
  if (!te || !*te || (*te)->active) return;
  TERecord* r = *te;
  // Set before any drawing, since TEDrawSelection returns at once for an inactive record.
  r->active = 1;
  if (r->selStart == r->selEnd) {
    const Point p = TEGetPoint(r->selStart, te);
    (*te)->selPoint = p;
    TEDrawSelection(te);
  } else {
    TEHiliteRange(te, r->selStart, r->selEnd);
  }
}

void TEDeactivate(TEHandle te) {
  ResetInputMethod();
  if (!te || !*te || !(*te)->active) return;
  const TERecord* r = *te;
  if (r->selStart != r->selEnd) {
    // Inverting the range a second time takes the highlight off.
    TEHiliteRange(te, r->selStart, r->selEnd);
  } else if (r->caretState) {
    TEDrawCaret(te);
    (*te)->caretState = 0;
  }
  (*te)->active = 0;
}

void TEIdle(TEHandle te) {
  if (!te || !*te || !(*te)->active) return;
  TERecord* r = *te;
  const uint32_t now = TickCount();
  // caretTime is the tick of the next toggle: at tick 1000 with an interval of 30, nothing blinks
  // again before 1030. A selected range has no blinking caret.
  if (r->selStart == r->selEnd && now >= r->caretTime) {
    r->caretTime = now + uint32_t(GetCaretTime());
    // Drawn (or erased) first: the caret inverts what is there.
    TEDrawCaret(te);
    (*te)->caretState = (*te)->caretState ? 0 : 1;
  }
  // Done on every idle call of an active record, not just on a blink, so the position follows the
  // selection.
  PlaceInputMethod(te);
}

void TETextBox(const void* text, int32_t length, const Rect* box, int16_t just) {
  if (!box) return;
  TEHandle te = TENew(box, box);
  if (!te) return;
  (*te)->just = just;
  TESetText(text, length, te);
  {
    PortScope port(te);
    EraseRect(box);
  }
  TEUpdate(box, te);
  // Disposal also resets the input method's position, even though this temporary record was never
  // active.
  TEDispose(te);
}
