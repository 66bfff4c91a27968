// Replaying tagged text: while a picture plays, a tagged text comment is
// held as the pending text and drawn, through the Unicode text path, in
// place of the 8-bit text opcode that follows it.
#include <cstdint>
#include <cstring>

#include "toolbox/core/memory.h"
#include "toolbox/graphics/antialiased_path.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/unicode_text.h"

namespace {

struct PendingUnicodeText {
  Ptr bytes;  // UTF-8, null when nothing waits
  int32_t length;
  int16_t angle;
};

PendingUnicodeText gPendingText = {nullptr, 0, 0};

// The procedures the replacements hand everything else to (null: the
// standard ones).
void (*gPreviousTextProc)(int16_t, const void*, Point, Point) = nullptr;
void (*gPreviousCommentProc)(int16_t, int16_t, Handle) = nullptr;

void ForgetPendingText() {
  if (gPendingText.bytes) DisposePtr(gPendingText.bytes);
  gPendingText = {nullptr, 0, 0};
}

void PreviousText(int16_t byteCount, const void* textBuf, Point numer, Point denom) {
  if (gPreviousTextProc)
    gPreviousTextProc(byteCount, textBuf, numer, denom);
  else
    DrawText(textBuf, 0, byteCount);
}

void PreviousComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
  if (gPreviousCommentProc)
    gPreviousCommentProc(kind, dataSize, dataHandle);
  else
    StdComment(kind, dataSize, dataHandle);
}

}  // namespace

void UnicodeTextCommentProc(int16_t kind, int16_t dataSize, Handle dataHandle) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (PortRecords(port)) {
    PreviousComment(kind, dataSize, dataHandle);
    return;
  }
  // The angle needs the whole 8-byte header; the handle must back the size.
  if (kind != kCommentTaggedText || dataSize < kTaggedTextHeaderSize || !dataHandle ||
      !*dataHandle || GetHandleSize(dataHandle) < dataSize)
    return;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*dataHandle);
  if (memcmp(data, kTaggedTextTag, sizeof kTaggedTextTag) != 0) return;
  int32_t length = dataSize - kTaggedTextHeaderSize;
  Ptr bytes = NewPtrGuarded(length > 0 ? length : 1);
  if (!bytes) return;
  memcpy(bytes, data + kTaggedTextHeaderSize, size_t(length));
  ForgetPendingText();
  gPendingText = {bytes, length, LoadPicShort(data + 6)};
}

void UnicodeTextProc(int16_t byteCount, const void* textBuf, Point numer, Point denom) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (!gPendingText.bytes || PortRecords(port) || !UsesUnicodeApi()) {
    PreviousText(byteCount, textBuf, numer, denom);
    return;
  }
  int16_t savedSize = port->txSize;
  float savedScale = TextHorizontalScale;
  // A zero term would divide by zero: the text is then drawn unscaled.
  if (numer.v != 0 && denom.v != 0 && denom.h != 0) {
    int32_t size = savedSize != 0 ? savedSize : 12;
    size = int32_t(numer.v) * size / denom.v;
    TextSize(int16_t(size > 32767 ? 32767 : size < -32768 ? -32768 : size));
    float current = savedScale != 0.0f ? savedScale : 1.0f;
    float scale = float(int32_t(numer.h) * denom.v) * current / float(int32_t(numer.v) * denom.h);
    SetTextHorizontalScale(scale);
  }
  PendingUnicodeText text = gPendingText;
  gPendingText = {nullptr, 0, 0};
  // Text drawing leaves ports with drawing procedures to those procedures;
  // this procedure is the one drawing, so the port draws as a plain one.
  QDProcs* procs = port->grafProcs;
  port->grafProcs = nullptr;
  DrawTextUnicode(port, text.bytes, 0, text.length, text.angle);
  port->grafProcs = procs;
  DisposePtr(text.bytes);
  TextSize(savedSize);
  TextHorizontalScale = savedScale;
}

void InstallUnicodeTextProcs(GrafPtr port, QDProcs* procs, QDProcs** saved) {
  if (!port || !procs) return;
  if (saved) *saved = port->grafProcs;
  if (port->grafProcs)
    *procs = *port->grafProcs;
  else
    memset(procs, 0, sizeof *procs);
  // A nested playback finds the replacements in place and keeps them, so
  // they never hand over to themselves.
  if (procs->textProc != UnicodeTextProc) {
    gPreviousTextProc = procs->textProc;
    procs->textProc = UnicodeTextProc;
  }
  if (procs->commentProc != UnicodeTextCommentProc) {
    gPreviousCommentProc = procs->commentProc;
    procs->commentProc = UnicodeTextCommentProc;
  }
  port->grafProcs = procs;
}

void RemoveUnicodeTextProcs(GrafPtr port, QDProcs* saved) {
  ForgetPendingText();
  if (port) port->grafProcs = saved;
}

bool HasPendingUnicodeText() { return gPendingText.bytes != nullptr; }

void DrawPictureUnicode(PicHandle picture, const Rect* dst) {
  GrafPtr port = GetPort();
  if (port == nullptr || picture == nullptr) return;
  QDProcs procs;
  QDProcs* saved = nullptr;
  InstallUnicodeTextProcs(port, &procs, &saved);
  DrawPictureWithOutlines(picture, dst);
  RemoveUnicodeTextProcs(port, saved);
}
