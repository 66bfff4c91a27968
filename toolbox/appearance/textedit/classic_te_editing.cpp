// Editing a classic TextEdit record: keys, clicks and their tracking,
// inserting and deleting bytes, and the clipboard's 'TEXT' and 'styl'.
#include <cstring>
#include <utility>

#include "platform/clock_table.h"
#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/appearance/textedit/classic_te_internal.h"
#include "toolbox/core/events.h"
#include "toolbox/core/scrap.h"
#include "toolbox/core/toolbox_init.h"

using namespace classic_te;

namespace {

// Values TEKey compares its key with; a key not listed here is inserted as text.
enum : uint8_t {
  kHomeKey = 1,
  kEndKey = 4,
  kInsertKey = 5,
  kBackspaceKey = 8,
  kFunctionKey = 16,
  kEscapeKey = 27,
  kLeftKey = 28,
  kRightKey = 29,
  kUpKey = 30,
  kDownKey = 31,
  kForwardDeleteKey = 127,
};

// A byte belongs to a word when the record's wordBreak gives nonzero. Without a wordBreak no byte
// does, so a word move runs to the end or start of the text and a double click selects nothing.
bool IsWordByte(TEHandle te, int32_t offset) {
  const TERecord* r = *te;
  if (!r->wordBreak || !r->hText || offset < 0 || offset >= r->teLength) return false;
  return r->wordBreak(*r->hText, uint16_t(offset)) != 0;
}

// The text height before an edit, for the band a shorter text frees.
int32_t TextHeight(TEHandle te) {
  const int32_t lines = (*te)->nLines;
  return lines > 0 ? TEGetHeight(0, lines - 1, te) : 0;
}

// The caret is exclusive-or, so it is drawn again to remove it, and just when caretState says that
// it is showing.
void EraseDrawnCaret(TEHandle te) {
  if ((*te)->caretState) {
    TEDrawCaret(te);
    (*te)->caretState = 0;
  }
}

// Where a movement key takes selEnd.
int32_t MovedOffset(uint8_t key, bool ctrl, TEHandle te) {
  const TERecord* r = *te;
  const int32_t end = r->selEnd, length = r->teLength;
  switch (key) {
    case kHomeKey:
      return ctrl ? 0 : r->lineStarts[TELineOfOffset(end, te)];
    case kEndKey: {
      if (ctrl) return length;
      const int32_t line = TELineOfOffset(end, te);
      // On a line with another after it, End stops before the last byte, which is the CR or the
      // byte the line wraps after: with starts 0, 10 and length 25, it goes from 3 to 9.
      if (line + 1 <= r->nLines && r->lineStarts[line + 1] < length) return r->lineStarts[line + 1] - 1;
      return length;
    }
    case kLeftKey: {
      if (end <= 0) return end;
      if (!ctrl) return PrevChar(te, end);
      // Back over the bytes between words, then over the word to its start. If wordBreak counts
      // letters alone, offset 8 in "one two " goes to 7 and then to 4.
      int32_t o = end;
      while (o > 0 && !IsWordByte(te, o - 1)) --o;
      while (o > 0 && IsWordByte(te, o - 1)) --o;
      return o;
    }
    case kRightKey: {
      if (end >= length) return end;
      if (!ctrl) return NextChar(te, end);
      // The mirror of the move left, ending behind the next word: in "one two", 3 goes to 4 and
      // then to 7.
      int32_t o = end;
      while (o < length && !IsWordByte(te, o)) ++o;
      while (o < length && IsWordByte(te, o)) ++o;
      return o;
    }
    case kUpKey: {
      // nLines is tested first because lineStarts[1] has meaning only when there is a line.
      if (r->nLines < 1 || end < r->lineStarts[1]) return 0;
      Point p = r->selPoint;
      // selPoint.v is the line's bottom, so its height plus 1 leads just above its top: 24 - 13 =
      // 11 lies in the line from 0 to 12. The horizontal position is kept.
      p.v = int16_t(p.v - (LineHeightOf(te, TELineOfOffset(end, te)) + 1));
      return TEGetOffset(p, te);
    }
    default: {  // down
      if (r->nLines < 1 || end >= r->lineStarts[r->nLines - 1]) return length;
      Point p = r->selPoint;
      // Two below the bottom of this line is inside the next one.
      p.v = int16_t(p.v + 2);
      return TEGetOffset(p, te);
    }
  }
}

}  // namespace

// The record is deactivated before selection or text change and activated after, so the highlight
// is not inverted over a range other than the one drawn. The caret is left off, with caretTime at
// 0.
void TEKey(uint8_t key, TEHandle te) {
  if (!te || !*te) return;
  TEDeactivate(te);
  const uint16_t modifiers = GetModifierKeys();
  const bool ctrl = (modifiers & cmdKey) != 0, shift = (modifiers & shiftKey) != 0;
  switch (key) {
    case kHomeKey:
    case kEndKey:
    case kLeftKey:
    case kRightKey:
    case kUpKey:
    case kDownKey: {
      const int32_t moved = MovedOffset(key, ctrl, te);
      TERecord* r = *te;
      r->selEnd = uint16_t(moved);
      // With shift, selStart stays as the anchor and selEnd may move below it; TEDelete and TECopy
      // put the two in order.
      if (!shift) r->selStart = uint16_t(moved);
      TESelView(te);
      // selPoint has to follow selEnd, as the caret and the up and down keys start from it.
      const Point p = TEGetPoint(moved, te);
      (*te)->selPoint = p;
      ReapplyLastStyle(te);
      break;
    }
    case kInsertKey:
      // Taken off before the mode changes: the caret's width depends on TEInsertMode, and one of
      // another width would not erase it fully.
      EraseDrawnCaret(te);
      TEInsertMode = TEInsertMode ? 0 : 1;
      break;
    case kBackspaceKey: {
      TERecord* r = *te;
      // With nothing selected, the character before the caret becomes the selection and TEDelete
      // does the rest; at offset 0 the range stays empty.
      if (r->selStart == r->selEnd && r->selStart > 0) r->selStart = uint16_t(PrevChar(te, r->selStart));
      TEDelete(te);
      break;
    }
    case kForwardDeleteKey: {
      TERecord* r = *te;
      if (r->selStart == r->selEnd && r->selEnd < r->teLength) r->selEnd = uint16_t(NextChar(te, r->selEnd));
      TEDelete(te);
      break;
    }
    case kFunctionKey:
    case kEscapeKey:
      break;
    default: {
      TERecord* r = *te;
      const uint8_t* text = TextBytes(r);
      // In overtype mode the next character is selected so that TEDelete removes it. A CR is left
      // alone, so typing at the end of a line does not join it to the next.
      if (!TEInsertMode && r->selStart == r->selEnd && r->selStart < r->teLength && text &&
          text[r->selStart] != '\r')
        r->selEnd = uint16_t(NextChar(te, r->selStart));
      TEDelete(te);
      Handle scrap = nullptr;
      if (IsStyled(*te)) {
        auto* null = reinterpret_cast<NullStRec*>((*(*te)->hStyle)->nullStyle ? *(*(*te)->hStyle)->nullStyle : nullptr);
        if (null) scrap = null->nullScrap;
      }
      const char byte = char(key);
      TEInsert(&byte, 1, scrap, te);
      break;
    }
  }
  TEActivate(te);
  TESelView(te);
  EraseDrawnCaret(te);
  (*te)->caretTime = 0;
}

// Inserts at selStart and does not remove the selected bytes; TEKey and TEPaste call TEDelete
// first. A text too long for the record is cut to the room left.
void TEInsert(const void* text, int32_t length, Handle styleScrap, TEHandle te) {
  if (!te || !*te || !text || length <= 0) return;
  TERecord* r = *te;
  if (length > kTEMaxLength - r->teLength) length = kTEMaxLength - r->teLength;
  if (length <= 0) return;
  if (!r->hText) return;
  const int32_t at = Clamp(r->selStart, 0, r->teLength);
  // Measured while the line table still describes the old text.
  const int32_t oldHeight = TextHeight(te);
  SetHandleSizeGuarded((*te)->hText, (*te)->teLength + length);
  // The handle grows before anything else changes, so running out of memory leaves text, runs and
  // selection as they were.
  if (MemError() != noErr) return;
  TEShiftRuns(at, length, te);
  r = *te;
  char* bytes = *r->hText;
  // The tail moves up before the new bytes go in, or they would overwrite it: for "cd" at 2 in
  // "abef", "ef" goes from 2 to 4.
  std::memmove(bytes + at + length, bytes + at, size_t(r->teLength - at));
  std::memcpy(bytes + at, text, size_t(length));
  r->teLength = uint16_t(r->teLength + length);
  r->selStart = uint16_t(Clamp(r->selStart + length, 0, r->teLength));
  r->selEnd = uint16_t(Clamp(r->selEnd + length, 0, r->teLength));
  if (IsStyled(r)) {
    Handle scrap = styleScrap;
    if (!scrap) {
      // Without a scrap from the caller, the text takes the one kept in the record's null style.
      Handle nullStyle = (*r->hStyle)->nullStyle;
      if (nullStyle && *nullStyle) scrap = reinterpret_cast<NullStRec*>(*nullStyle)->nullScrap;
    }
    TEInsertStyleScrap(at, at + length, scrap, te);
  }
  int32_t first = 0, last = 0;
  // Needs the new text and length with the old line table, and gives back the range to redraw.
  TECalText(at, at + length, length, te, &first, &last);
  TEUpdateRange(te, first, last, oldHeight);
  ReapplyLastStyle(te);
}

// Removes the selected bytes, whichever end of the selection comes first. An empty selection
// leaves the text unchanged.
void TEDelete(TEHandle te) {
  if (!te || !*te) return;
  const bool wasActive = (*te)->active != 0;
  TEDeactivate(te);
  TERecord* r = *te;
  int32_t start = Clamp(r->selStart, 0, r->teLength), end = Clamp(r->selEnd, 0, r->teLength);
  if (start > end) std::swap(start, end);
  r->selStart = uint16_t(start);
  r->selEnd = uint16_t(end);
  if (start < end && r->hText) {
    const int32_t length = end - start;
    const int32_t oldHeight = TextHeight(te);
    TEShiftRuns(start, -length, te);
    r = *te;
    char* bytes = *r->hText;
    // The tail moves down before the handle shrinks, which would otherwise cut it off.
    std::memmove(bytes + start, bytes + end, size_t(r->teLength - end));
    r->teLength = uint16_t(r->teLength - length);
    SetHandleSizeGuarded(r->hText, r->teLength);
    r = *te;
    r->selEnd = r->selStart;
    int32_t first = 0, last = 0;
    TECalText(start, start, -length, te, &first, &last);
    TEUpdateRange(te, first, last, oldHeight);
    TESelView(te);
    ReapplyLastStyle(te);
  }
  if (wasActive) TEActivate(te);
}

void TECopy(TEHandle te) {
  if (!te || !*te) return;
  // Comes before the selection is looked at, so copying an empty selection still empties the
  // clipboard.
  ZeroScrap();
  TERecord* r = *te;
  int32_t start = Clamp(r->selStart, 0, r->teLength), end = Clamp(r->selEnd, 0, r->teLength);
  if (start > end) std::swap(start, end);
  r->selStart = uint16_t(start);
  r->selEnd = uint16_t(end);
  if (start == end || !r->hText) return;
  if (IsStyled(r)) {
    Handle scrap = TEGetStyleScrap(te);
    if (scrap) {
      PutScrap(GetHandleSize(scrap), kScrapStyleType, *scrap);
      DisposeHandleGuarded(scrap);
    }
  }
  // Read again because the calls for the style scrap may have moved the record.
  r = *te;
  PutScrap(end - start, kScrapTextType, *r->hText + start);
}

void TEPaste(TEHandle te) {
  if (!te || !*te) return;
  // Deleted first, so the bytes this frees count as room for the pasted text.
  TEDelete(te);
  // With no handle given, just the length is asked for.
  const int32_t length = GetScrap(nullptr, kScrapTextType, nullptr);
  // A text that does not fit is not cut into the record.
  if (length <= 0 || length > kTEMaxLength - (*te)->teLength) return;
  Handle text = NewHandleGuarded(0);
  if (!text) return;
  // The text goes in only if the second read agrees with the first on the length.
  if (GetScrap(text, kScrapTextType, nullptr) == length && GetHandleSize(text) == length)
    TEInsert(*text, length, nullptr, te);
  DisposeHandleGuarded(text);
  TESelView(te);
}

void TEClick(Point mouse, bool extend, TEHandle te) {
  if (!te || !*te) return;
  const int32_t clicked = TEGetOffset(mouse, te);
  if (!extend) TESetSelect(clicked, clicked, te);
  TEActivate(te);
  const uint32_t now = TickCount();
  TERecord* r = *te;
  // A double click is told by time alone, and selects the word around the clicked offset.
  if (!extend && now < r->clickTime + uint32_t(GetDblTime())) {
    int32_t start = clicked, end = clicked;
    while (start > 0 && IsWordByte(te, start - 1)) --start;
    while (end < (*te)->teLength && IsWordByte(te, end)) ++end;
    TESetSelect(start, end, te);
  } else {
    r->clickTime = now;
    int32_t anchor = clicked;
    // The anchor is the end of the selection away from the click: for 5 to 10, a click at 2
    // anchors at 10, one at 12 at 5. A click inside anchors at the start.
    if (extend) anchor = r->selStart >= clicked ? r->selEnd : r->selStart;
    for (;;) {
      Point where{0, 0};
      {
        // GetMouse answers in the current port's coordinates, so the record's port is made current
        // for this call and released before clickLoop runs.
        PortScope port(te);
        GetMouse(&where);
      }
      TESetSelect(anchor, TEGetOffset(where, te), te);
      // clickLoop ends the tracking by returning false, and is asked only while autoView is on.
      if ((*te)->autoView && (*te)->clickLoop && !(*te)->clickLoop(where, te)) break;
      PumpMessages(false);
      if (!StillDown()) break;
      PlatformClock()->Sleep(16);
    }
  }
  ReapplyLastStyle(te);
  EraseDrawnCaret(te);
  (*te)->caretTime = 0;
}
