// The engine's byte stream over a file or memory.
#include "toolbox/core/engine_stream.h"

#include "toolbox/core/files.h"
#include "toolbox/core/log.h"

// Gives the engine one global byte stream whose source or target can be a file, a compressed
// section of a file, or memory. Callers read and write through ReadCar and WriteCar, which
// SelectStreamCallbacks points at the routines for the current mode, so it has to run after a
// change of memoryMode, memoryWriting or compression. A failed write sets writeError, which stays
// set until OpenEngineFile clears it. Compressed sections are started and ended through the hooks
// in gStreamCompression while their file is open.
EngineStream gEngineStream = {};

namespace {

// With these default hooks a compressed section reads as already at its end, and a write into one
// fails and sets writeError.
int NoCompressedStart(EngineStream* stream) {
  stream->endOfInput = 1;
  return 1;
}
int NoCompressedByte(EngineStream*) { return -1; }
void NoCompressedEnd(EngineStream*) {}
void NoCompressedWriteStart() {}
bool RefuseCompressedByte(uint8_t, EngineStream*) { return false; }

int FileRead() {
  if (!gEngineStream.file) return -1;
  int c = std::fgetc(gEngineStream.file);
  // A missing file, a read error and the end of the file all read as -1.
  return c == EOF ? -1 : c;
}

bool FileWrite(int c) {
  if (gEngineStream.file && std::fputc(c & 0xFF, gEngineStream.file) != EOF) return true;
  gEngineStream.writeError = 1;
  return false;
}

int CompressedRead() { return gStreamCompression.ReadByte(&gEngineStream); }

bool CompressedWrite(int c) {
  if (gStreamCompression.WriteByte(static_cast<uint8_t>(c), &gEngineStream)) return true;
  gEngineStream.writeError = 1;
  return false;
}

// The pointer and memoryInputPosition move together here, in SeekStream and in UnGetCar; a change
// to one needs the same change to the other.
int MemoryRead() {
  EngineStream& s = gEngineStream;
  if (!s.memoryPointer || s.memoryPointer >= s.memoryEnd) return -1;
  ++s.memoryInputPosition;
  return *s.memoryPointer++;
}

bool MemoryOutputWrite(int c) {
  EngineStream& s = gEngineStream;
  if (!s.memoryTarget) {
    s.writeError = 1;
    return false;
  }
  if (s.memoryPosition >= s.memoryCapacity) {
    Size capacity = s.memoryCapacity;
    // SeekStream can put the position far past the capacity, so one step may not be enough: the
    // loop adds steps until the byte at memoryPosition fits.
    while (capacity <= s.memoryPosition) {
      // Tested before the addition, since the sum would overflow a 32-bit Size.
      if (capacity > INT32_MAX - kMemoryStreamStep) {
        s.writeError = 1;
        return false;
      }
      capacity += kMemoryStreamStep;
    }
    SetHandleSizeGuarded(s.memoryTarget, capacity);
    if (MemError() != noErr) {
      s.writeError = 1;
      return false;
    }
    // Stored only after the handle has grown, so a failed resize leaves the old capacity in force.
    s.memoryCapacity = capacity;
  }
  (*s.memoryTarget)[s.memoryPosition++] = static_cast<char>(c);
  return true;
}

// Writes through the same pointer and end that MemoryRead uses. The buffer does not grow, so a
// byte past its end is an error.
bool FixedBufferWrite(int c) {
  EngineStream& s = gEngineStream;
  if (!s.memoryPointer || s.memoryPointer >= s.memoryEnd) {
    s.writeError = 1;
    return false;
  }
  *s.memoryPointer++ = static_cast<uint8_t>(c);
  return true;
}

// Ends an open compressed section on the file it belongs to.
void EndCompressedSection() {
  if (!gEngineStream.compression || gEngineStream.memoryMode) return;
  if (gEngineStream.writing)
    gStreamCompression.StopWrite(&gEngineStream);
  else
    gStreamCompression.StopRead(&gEngineStream);
}

}  // namespace

// The hooks are called without a null test, so a replacement set has to fill in all six.
StreamCompressionHooks gStreamCompression = {
    .StartRead = NoCompressedStart,
    .ReadByte = NoCompressedByte,
    .StopRead = NoCompressedEnd,
    .StartWrite = NoCompressedWriteStart,
    .WriteByte = RefuseCompressedByte,
    .StopWrite = NoCompressedEnd,
};

void SelectStreamCallbacks() {
  EngineStream& s = gEngineStream;
  // Memory mode is tested first and wins over the compression flag, which may still be set for the
  // file.
  if (s.memoryMode) {
    s.ReadCar = MemoryRead;
    s.WriteCar = s.memoryWriting ? MemoryOutputWrite : FixedBufferWrite;
  } else if (s.compression) {
    s.ReadCar = CompressedRead;
    s.WriteCar = CompressedWrite;
  } else {
    s.ReadCar = FileRead;
    s.WriteCar = FileWrite;
  }
}

bool OpenEngineFile(const char* path, const char* mode) {
  EngineStream& s = gEngineStream;
  if (s.file) {
    // The section still open belongs to the old file: it is ended there,
    // not on the file opened next.
    EndCompressedSection();
    std::fclose(s.file);
    s.file = nullptr;
    ReportErrorAlert("BIG_BAD_ERROR %s %d", "..\\sources\\NerFiles", 4);
  }
  s.writeError = 0;
  s.memoryMode = 0;
  s.endOfInput = 0;
  // Modes starting with 'w' or "r+" count as writing, all others as reading. The flag later
  // decides which pair of compression hooks runs.
  s.writing = mode[0] == 'w' || (mode[0] == 'r' && mode[1] == '+');
  s.file = OpenFileUtf8(path, mode);
  if (!s.file && mode[0] == 'w') EngineReportError("Can't open the file '%s' for writing.", path);
  // A new file starts uncompressed; SetStreamCompression opens a section later, at the point where
  // the data needs it.
  s.compression = 0;
  SelectStreamCallbacks();
  return s.file != nullptr;
}

int CloseEngineFile() {
  EngineStream& s = gEngineStream;
  if (!s.file) return 0;
  // The section is ended before fclose, while its hooks still have an open file to work on.
  if (s.compression) {
    if (s.writing)
      gStreamCompression.StopWrite(&s);
    else
      gStreamCompression.StopRead(&s);
  }
  // fclose writes out what is still buffered, so a full disk may show only in this result.
  int result = std::fclose(s.file);
  s.file = nullptr;
  return result;
}

uint8_t SetStreamCompression(uint8_t on) {
  EngineStream& s = gEngineStream;
  uint8_t former = s.compression;
  if (s.memoryMode) return former;
  on = on ? 1 : 0;
  // Only a real change runs the hooks, so asking twice for the same state does nothing. The former
  // state is returned so that a caller can put it back.
  if (on && !former) {
    if (s.writing)
      gStreamCompression.StartWrite();
    else
      gStreamCompression.StartRead(&s);
  } else if (!on && former) {
    if (s.writing)
      gStreamCompression.StopWrite(&s);
    else
      gStreamCompression.StopRead(&s);
  }
  s.compression = on;
  SelectStreamCallbacks();
  return former;
}

void BeginMemoryStream(Handle h) {
  EngineStream& s = gEngineStream;
  s.memoryMode = 1;
  s.memoryWriting = 1;
  s.memoryTarget = h;
  s.memoryPosition = 0;
  // Starting from 0 makes the first write resize the handle, whatever size it had before; its old
  // bytes are written over from the start.
  s.memoryCapacity = 0;
  s.WriteCar = MemoryOutputWrite;
}

Size EndMemoryStream() {
  EngineStream& s = gEngineStream;
  s.memoryMode = 0;
  // The length is the position, not the furthest byte written: after 100 bytes and a seek back to
  // 10, the handle is cut to 10. A caller that goes back to patch a value has to return to the end
  // first.
  Size length = s.memoryPosition;
  if (s.memoryTarget) {
    SetHandleSizeGuarded(s.memoryTarget, length);
    s.memoryTarget = nullptr;
  }
  return length;
}

void SeekStream(int32_t position) {
  EngineStream& s = gEngineStream;
  if (position < 0) return;
  if (!s.memoryMode) {
    if (s.file) std::fseek(s.file, position, SEEK_SET);
  } else if (s.memoryWriting) {
    // No limit is applied here; the next write grows the handle to reach the position.
    s.memoryPosition = position;
  } else {
    // A position past the memory's end reads as its end.
    Size length = s.memoryEnd && s.memoryBase ? static_cast<Size>(s.memoryEnd - s.memoryBase) : 0;
    if (position > length) position = length;
    s.memoryInputPosition = position;
    s.memoryPointer = s.memoryBase + position;
  }
}

void UnGetCar(int c) {
  EngineStream& s = gEngineStream;
  // A compressed section cannot step back, so the byte is not returned and the next read goes on
  // after it.
  if (s.compression && !s.memoryMode) {
    ReportAlert("UnGetCar");
    return;
  }
  if (s.memoryMode) {
    // Memory input steps back over the byte it gave.
    if (!s.memoryWriting && s.memoryPointer && s.memoryPointer > s.memoryBase) {
      // The value of c is not used: the next read gives the byte that is in memory there.
      --s.memoryPointer;
      --s.memoryInputPosition;
    }
    return;
  }
  if (s.file) std::ungetc(c, s.file);
}
