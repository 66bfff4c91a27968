// Text that is not 8-bit: measuring and drawing UTF-8 text through the
// Unicode text path, the way such text is stored in a recorded picture so
// that it replays identically (a tagged text comment, the UTF-16 comment
// and an 8-bit fallback), the procedures that replay it, keyboard bytes
// and Mac OS Roman characters to UTF-16, whole text files read as Unicode,
// and the rotation of points and rectangles inside a rotated text box.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/graphics/quickdraw.h"

// ---- Tagged text comment (picture comment 100), little-endian ----
// "Nerz", 0x01, 0x00, the angle (signed 16-bit, degrees), then the UTF-8
// text bytes.
constexpr uint8_t kTaggedTextTag[6] = {'N', 'e', 'r', 'z', 0x01, 0x00};
constexpr int32_t kTaggedTextHeaderSize = 8;

// ---- Measuring and drawing ----

// Width in pixels of `length` bytes of text in the port's font, at most
// 32767. The selector names the text's character set (normally UTF-8);
// control characters measure as spaces. 0 when the text cannot be
// converted.
int16_t TextWidthUnicode(GrafPtr port, const char* text, int32_t length,
                         TextEncodingSelector selector);
// Draws `length` UTF-8 bytes from `offset` at the pen of the port (the
// current port) at the angle in degrees and advances the pen. A recording
// port gets the plain text opcode when the text is plain 8-bit text at
// angle 0, else the tagged comment, the UTF-16 comment and the 8-bit text.
void DrawTextUnicode(GrafPtr port, const char* text, int32_t offset, int32_t length,
                     int16_t angle);

// ---- Replaying tagged text from a picture ----
// While a picture plays, these replace the port's comment and text
// procedures: a tagged text comment becomes the pending text, and the next
// text opcode draws the pending text with DrawTextUnicode instead of its
// own 8-bit bytes. Every other comment or text goes to the procedures that
// were in place before (the standard ones when the port had none).
void UnicodeTextCommentProc(int16_t kind, int16_t dataSize, Handle dataHandle);
void UnicodeTextProc(int16_t byteCount, const void* textBuf, Point numer, Point denom);
// Copies the port's procedures into *procs, replaces the copy's text and
// comment procedures by the two above (unless the port already uses them)
// and makes the copy the port's procedures. The previous table goes to
// *saved for RemoveUnicodeTextProcs.
void InstallUnicodeTextProcs(GrafPtr port, QDProcs* procs, QDProcs** saved);
// Puts the saved procedures back and forgets any pending text.
void RemoveUnicodeTextProcs(GrafPtr port, QDProcs* saved);
// Whether a tagged text comment is waiting for its text opcode.
bool HasPendingUnicodeText();
// Plays the picture into dst with the replacements above in the current
// port, so text stored with a tagged comment draws as its Unicode text.
void DrawPictureUnicode(PicHandle picture, const Rect* dst);

// ---- Characters ----

// The UTF-16 unit of a Mac OS Roman byte (bytes below 0x80 unchanged).
char16_t MacRomanCharToUnicode(uint8_t byte);
// A keyboard byte to UTF-16; a Shift-JIS lead byte is held (0 is returned)
// until its trail byte comes, for at most 60 ticks.
char16_t KeyByteToUnicode(uint8_t byte);

// The whole file, its character set and byte-order mark detected, converted
// to the requested form (a NewTempPtr result, DisposeTempPtr); the count of
// the result goes to *outLength. Null for a null file, an unreadable or
// empty one, or one of 2 GB or more.
Ptr ReadTextFileUnicode(FILE* file, TextEncodingSelector selector, int32_t* outLength);

// ---- Rotated text boxes ----

// A text box turned about its centre: bounds[0] and bounds[1] are the
// horizontal bounds, bounds[2] and bounds[3] the vertical ones.
struct RotatedTextBox {
  int32_t bounds[4];
  int16_t angle;  // degrees
};

// The point turned about the box centre by the box angle (unchanged at 0).
void RotatePointInBox(Point pt, const RotatedTextBox* box, Point* out);
// A new region covering the rectangle turned about the box centre.
RgnHandle RotatedRectRgn(const RotatedTextBox* box, const Rect* r);
