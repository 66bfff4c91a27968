// The picture recorder: every drawing call of a recording port appends its
// opcode here. Operands are stored little-endian (the layer's own
// variant); repeated state opcodes are kept out by the port's cache flags.
#include <climits>
#include <cstring>

#include "toolbox/core/log.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/recording_hooks.h"

namespace {

constexpr int32_t kGrowthStep = 10000;

uint32_t CacheFlagOf(uint16_t opcode) {
  switch (opcode) {
    case opFgColor: return kPicCacheFgColor;
    case opBkColor: return kPicCacheBkColor;
    case opPnMode: return kPicCachePnMode;
    case opPnSize: return kPicCachePnSize;
    case opPnPat: return kPicCachePnPat;
    case opBkPat: return kPicCacheBkPat;
    case opTxFont: return kPicCacheTxFont;
    case opTxSize: return kPicCacheTxSize;
    case opTxFace: return kPicCacheTxFace;
    case opTxMode: return kPicCacheTxMode;
    case opSpExtra: return kPicCacheSpExtra;
    default: return 0;
  }
}

// Whether the operand equals the port's value in force (too short an
// operand never matches).
bool SameAsPort(const GrafPort* port, uint16_t opcode, const uint8_t* data, int32_t length) {
  auto word = [&](int32_t at) { return LoadPicShort(data + at); };
  switch (opcode) {
    case opBkPat: return length >= 8 && std::memcmp(port->bkPat.pat, data, 8) == 0;
    case opPnPat: return length >= 8 && std::memcmp(port->pnPat.pat, data, 8) == 0;
    case opTxFont: return length >= 2 && port->txFont == word(0);
    case opTxMode: return length >= 2 && port->txMode == word(0);
    case opPnMode: return length >= 2 && port->pnMode == word(0);
    case opTxSize: return length >= 2 && port->txSize == word(0);
    case opTxFace: return length >= 1 && port->txFace == data[0];
    case opPnSize:
      return length >= 4 && port->pnSize.v == word(0) && port->pnSize.h == word(2);
    case opSpExtra: return length >= 2 && port->spExtra == word(0);
    case opFgColor: return length >= 2 && port->fgColor == word(0);
    case opBkColor: return length >= 2 && port->bkColor == word(0);
    default: return false;
  }
}

int32_t RunningLength(PicHandle pic) { return LoadPicLong(reinterpret_cast<uint8_t*>(*pic) + 10); }

void SetRunningLength(PicHandle pic, int32_t length) {
  StorePicLong(reinterpret_cast<uint8_t*>(*pic) + 10, length);
}

// A picture handle the recorder can still write: alive, and its running
// length within its size.
bool UsablePicture(PicHandle pic) {
  if (!pic) return false;
  Size size = GetHandleSize(pic);
  if (size < kPicHeaderSize - 2 || !*pic) return false;  // 0 for a dead handle
  int32_t running = RunningLength(pic);
  return running >= kPicHeaderSize - 2 && running <= size;
}

void Append(GrafPtr port, uint16_t opcode, const uint8_t* data, int32_t length) {
  PicHandle pic = port->picSave;
  if (length < 0 || (length > 0 && !data) || !UsablePicture(pic)) {
    port->picOverflow = 1;
    return;
  }
  int64_t at = RunningLength(pic);
  if (opcode != 0 && (at & 1)) ++at;
  int64_t end = at + length + (opcode != 0 ? 2 : 0);
  if (end > INT32_MAX - kGrowthStep) {
    port->picOverflow = 1;
    return;
  }
  if (GetHandleSize(pic) < end) {
    SetHandleSizeGuarded(pic, Size(end + kGrowthStep));
    if (MemError() != noErr) {
      port->picOverflow = 1;
      return;
    }
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(*pic);
  if (at > RunningLength(pic)) bytes[at - 1] = 0;  // pad byte
  if (opcode != 0) {
    bytes[at++] = 0;
    bytes[at++] = uint8_t(opcode);
  }
  if (length > 0) std::memcpy(bytes + at, data, size_t(length));
  SetRunningLength(pic, int32_t(end));
}

void AppendLine(GrafPtr port, uint16_t opcode, const uint8_t* data, int32_t length) {
  bool shortForm = opcode == opShortLineFrom;
  if (length < (shortForm ? 2 : 4)) return;
  // The polygon being recorded takes its points from the line drawing
  // itself (with or without a picture), so they are not added here again.
  if (port->picStateFlags & kPicPenMoved) {
    uint8_t start[4];
    StorePicPoint(start, port->pnLoc);
    Append(port, shortForm ? opShortLine : opLine, start, 4);
    Append(port, 0, data, shortForm ? 2 : 4);
    port->picStateFlags &= ~kPicPenMoved;
    return;
  }
  Append(port, opcode, data, length);
}

void RecordClip(GrafPtr port) {
  if (!port->clipRgn) return;
  EnterMemoryLock();
  Handle bytes = NewHandle(0);
  LeaveMemoryLock();
  if (!bytes) {
    port->picOverflow = 1;
    return;
  }
  if (RgnToPictureBytes(port->clipRgn, bytes))
    PutPicOpcode(opClip, *bytes, GetHandleSize(bytes));
  DisposeHandleGuarded(bytes);
}

}  // namespace

void PutPicOpcode(uint16_t opcode, const void* data, int32_t length) {
  GrafPtr port = GetPort();
  if (!port || !port->picSave || port->picOverflow) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (uint32_t flag = CacheFlagOf(opcode)) {
    if ((port->picStateFlags & flag) && SameAsPort(port, opcode, bytes, length)) return;
    port->picStateFlags |= flag;
  }
  if (opcode == opRGBFgCol) port->picStateFlags &= ~kPicCacheFgColor;
  if (opcode == opRGBBkCol) port->picStateFlags &= ~kPicCacheBkColor;
  if (opcode == opPenMoved) {
    port->picStateFlags |= kPicPenMoved;
    return;
  }
  if (opcode == opLineFrom || opcode == opShortLineFrom) {
    AppendLine(port, opcode, bytes, length);
    return;
  }
  Append(port, uint16_t(opcode & 0xFF), bytes, length);
}

PicHandle OpenPicture(const Rect* frame) {
  GrafPtr port = GetPort();
  if (port) --port->pnVis;
  if (!port) return nullptr;
  EnterMemoryLock();
  PicHandle pic = NewHandle(kPicHeaderSize);
  LeaveMemoryLock();
  port->picSave = pic;
  if (!pic) return nullptr;
  uint8_t* header = reinterpret_cast<uint8_t*>(*pic);
  std::memset(header, 0, kPicHeaderSize);
  StorePicShort(header, kPicHeaderSize);
  StorePicRect(header + kPicFrameOffset, frame);
  SetRunningLength(pic, kPicHeaderSize);
  header[14] = 0x0C;
  header[15] = 0x00;
  header[40] = 0x00;
  header[41] = 0x1E;
  port->picStateFlags = 0;
  port->picOverflow = 0;

  port->bkIndex = Color2Index(&port->rgbBkColor);
  uint8_t color[6];
  StorePicRGB(color, &port->rgbBkColor);
  PutPicOpcode(opRGBBkCol, color, 6);
  RecordClip(port);
  return pic;
}

void ClosePicture() {
  GrafPtr port = GetPort();
  if (!port) return;
  ++port->pnVis;
  PicHandle pic = port->picSave;
  if (port->picOverflow) {
    port->picOverflow = 0;
    if (UsablePicture(pic)) {
      SetHandleSizeGuarded(pic, kPicHeaderSize - 2);
      SetRunningLength(pic, kPicHeaderSize - 2);
    } else {
      pic = nullptr;  // nothing left to complete
    }
    port->picSave = nullptr;
    AlertPrintf("Depassement de la taille maximale en pict");
    port->picSave = pic;
  }
  if (!port->picSave) return;
  const uint8_t none = 0;
  Append(port, opEndPic, &none, 0);
  if (UsablePicture(pic) && !port->picOverflow) {
    int32_t length = RunningLength(pic);
    SetHandleSizeGuarded(pic, length);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*pic);
    StorePicShort(bytes, length & 0xFFFF);
    bytes[10] = 0x00;
    bytes[11] = 0x11;
    bytes[12] = 0xCA;
    bytes[13] = 0xFE;
  }
  port->picSave = nullptr;
  port->picOverflow = 0;
}

void StdComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
  GrafPtr port = GetPort();
  if (!port || !PortRecords(port)) return;
  uint8_t word[2];
  StorePicShort(word, kind);
  if (dataSize == 0) {
    PutPicOpcode(opShortComment, word, 2);
    return;
  }
  // A size the handle cannot back would copy bytes that are not there.
  if (dataSize < 0 || !dataHandle || !*dataHandle || GetHandleSize(dataHandle) < dataSize) return;
  PutPicOpcode(opLongComment, word, 2);
  StorePicShort(word, dataSize);
  PutPicOpcode(0, word, 2);
  PutPicOpcode(0, *dataHandle, dataSize);
}

void PicComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (port->grafProcs && port->grafProcs->commentProc) {
    port->grafProcs->commentProc(kind, dataSize, dataHandle);
    return;
  }
  StdComment(kind, dataSize, dataHandle);
}

void StdLine(Point newPt) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (PortRecords(port)) {
    uint8_t data[4];
    StorePicPoint(data, newPt);
    PutPicOpcode(opLineFrom, data, 4);
  }
  if (port->pnVis >= 0) DrawPenLine(port->pnLoc.h, port->pnLoc.v, newPt.h, newPt.v);
  port->pnLoc = newPt;
}

void PicCommentUnicodeText(const char16_t* text, int16_t count, int16_t angle) {
  GrafPtr port = GetPort();
  if (!port || !PortRecords(port) || count < 0 || (count > 0 && !text)) return;
  // The comment size is a signed 16-bit word.
  if (count > 16382) count = 16382;
  uint8_t head[6];
  StorePicShort(head, kCommentUnicodeText);
  StorePicShort(head + 2, 2 * count + 2);
  StorePicShort(head + 4, angle);
  PutPicOpcode(opLongComment, head, 6);
  uint8_t units[512];
  for (int16_t i = 0; i < count;) {
    int32_t n = 0;
    for (; n < 256 && i < count; ++n, ++i) StorePicShort(units + 2 * n, text[i]);
    PutPicOpcode(0, units, 2 * n);
  }
}

void InstallPictureServices() { gGraphicsServices.PutPicOpcode = PutPicOpcode; }
