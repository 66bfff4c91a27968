// The capture device: every buffer handed to it is appended to a WAV file
// and comes back at once, so playback runs as fast as the machine renders.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/wave_output_table.h"

namespace {

struct CaptureDevice {
  std::FILE* file = nullptr;
  // Held in 64 bits so that a long recording cannot wrap the count; CaptureClose clamps it to what
  // the header can hold.
  uint64_t dataBytes = 0;
  int queued = 0;
  // Kept from CaptureOpen because it decides where CaptureClose finds the data size.
  bool extensible = false;
};
CaptureDevice gCapture;
// Plain storage: the back-end may be chosen while other files' statics
// are being made, before any constructor of this file has run.
char gCapturePath[4096];

// Low byte first, as RIFF wants it: 0x1234 is stored as 34 12. Bits above the sixteenth are
// dropped.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// RIFF header with the format chunk; the sizes are patched at close.
size_t BuildHeader(const PlatformWaveFormat& f, uint8_t* h) {
  const uint32_t fmtSize = f.extensible ? 40 : 16;
  // Bytes of one sample across the channels: 16-bit stereo gives 2 * 2 = 4, so at 44100 Hz the
  // byte rate below is 176400.
  const uint32_t blockAlign = static_cast<uint32_t>(f.channels * (f.bits / 8));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 0);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, fmtSize);
  Put16(h + 20, f.extensible ? 0xFFFE : 1);
  Put16(h + 22, static_cast<uint32_t>(f.channels));
  Put32(h + 24, f.rate);
  Put32(h + 28, f.rate * blockAlign);
  Put16(h + 32, blockAlign);
  Put16(h + 34, static_cast<uint32_t>(f.bits));
  // The data chunk follows 12 bytes of RIFF header, 8 of chunk header and 16 of format, or 40 when
  // extensible, which makes 60.
  size_t at = 36;
  if (f.extensible) {
    // The bytes of extension after this field: 2 for the valid bits, 4 for the speaker mask, 16
    // for the GUID.
    Put16(h + 36, 22);
    Put16(h + 38, static_cast<uint32_t>(f.bits));
    Put32(h + 40, f.speakerMask);
    // The PCM sub-format GUID.
    static const uint8_t kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::memcpy(h + 44, kPcm, 16);
    at = 60;
  }
  std::memcpy(h + at, "data", 4);
  Put32(h + at + 4, 0);
  return at + 8;
}

int CaptureOpen(int, const PlatformWaveFormat* format, int32_t, int) {
  if (gCapture.file) return -EBUSY;
  if (!gCapturePath[0]) return -ENOENT;
  std::FILE* file = std::fopen(gCapturePath, "wb");
  // An errno of 0 would read as success, so it becomes -EIO.
  if (!file) return errno ? -errno : -EIO;
  uint8_t header[68];
  const size_t size = BuildHeader(*format, header);
  if (std::fwrite(header, 1, size, file) != size) {
    std::fclose(file);
    return -EIO;
  }
  gCapture = CaptureDevice{file, 0, 0, format->extensible};
  return 0;
}

int CaptureWrite(const uint8_t* data, int32_t bytes) {
  if (!gCapture.file) return -EBADF;
  // An empty buffer writes nothing but still counts as queued, so that CaptureWaitDone hands it
  // back like the others.
  if (bytes > 0 && std::fwrite(data, 1, static_cast<size_t>(bytes), gCapture.file) != static_cast<size_t>(bytes))
    return -EIO;
  gCapture.dataBytes += static_cast<uint64_t>(bytes > 0 ? bytes : 0);
  ++gCapture.queued;
  return 0;
}

// Written means played, so the timeout is ignored and one buffer is returned per call.
int CaptureWaitDone(uint32_t) {
  if (gCapture.queued == 0) return kPlatformWaveNotYet;
  --gCapture.queued;
  return 0;
}

// Forgets the buffers not yet handed back; their bytes stay in the file and in dataBytes.
int CaptureReset() {
  gCapture.queued = 0;
  return 0;
}

int CaptureClose() {
  if (!gCapture.file) return -EBADF;
  const size_t at = gCapture.extensible ? 64 : 40;
  uint8_t size[4];
  // The cap leaves room for the header bytes added next, so the RIFF size cannot wrap.
  const auto data = static_cast<uint32_t>(gCapture.dataBytes > 0xFFFFFF00u ? 0xFFFFFF00u : gCapture.dataBytes);
  bool ok = true;
  // The RIFF size leaves out its first 8 bytes: 1000 data bytes after a plain header give 1000 +
  // 40 - 4 = 1036.
  Put32(size, data + static_cast<uint32_t>(at) - 4);
  ok = std::fseek(gCapture.file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, gCapture.file) == 4;
  Put32(size, data);
  ok = ok && std::fseek(gCapture.file, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(size, 1, 4, gCapture.file) == 4;
  // fclose stands first so that the file is closed even when patching failed; its result counts
  // because buffered bytes may fail to reach the disk only here.
  ok = std::fclose(gCapture.file) == 0 && ok;
  gCapture = CaptureDevice{};
  return ok ? 0 : -EIO;
}

bool AcceptsEveryFormat(uint32_t) { return true; }
int NoOtherDevice() { return 0; }

bool CaptureName(int index, char* name, size_t size) {
  if (size) name[0] = 0;
  if (index != -1) return false;
  std::snprintf(name, size, "capture");
  return true;
}

void CaptureErrorText(int code, char* text, size_t size) {
  std::snprintf(text, size, "%s: %s", gCapturePath, std::strerror(-code));
}

const PlatformWaveOutputOps kCapture = {"capture", AcceptsEveryFormat, NoOtherDevice, CaptureName, CaptureOpen,
                                        CaptureWrite, CaptureWaitDone, CaptureReset, CaptureClose, CaptureErrorText};

}  // namespace

const PlatformWaveOutputOps* CaptureWaveOutput() { return &kCapture; }

// Read at the next CaptureOpen; null empties the path, and opening then answers -ENOENT.
void SetCaptureWaveFile(const char* path) { std::snprintf(gCapturePath, sizeof gCapturePath, "%s", path ? path : ""); }
