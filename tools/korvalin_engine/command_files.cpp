// Files of korvalin-engine's commands: whole inputs, WAV outputs written
// beside their destination and renamed, numbers from the command line.
#include "tools/korvalin_engine/command_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <string>

#include "audio/instruments/sound_samples.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/byte_reader.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/core/sound.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// Larger inputs are not recordings a bank or a stream would hold.
constexpr long kMaxWaveBytes = 1L << 30;

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

void PrintMessage(const char* text) { std::fprintf(stderr, "%s\n", text); }

// A deque: the paths handed out stay where they are as others are added.
std::deque<std::string> gStartFolderPaths;

}  // namespace

const char* FromStartFolder(const char* path) {
  std::string absolute = path;
  if (path[0] != '/') {
    char folder[4096];
    if (getcwd(folder, sizeof folder)) absolute = std::string(folder) + "/" + path;
  }
  gStartFolderPaths.push_back(absolute);
  return gStartFolderPaths.back().c_str();
}

bool ReadWholeFile(const char* path, long maxBytes, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "korvalin-engine: can't open '%s': %s\n", path, std::strerror(errno));
    return false;
  }
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= maxBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "korvalin-engine: can't read '%s'\n", path);
  return ok;
}

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    std::fprintf(stderr, "korvalin-engine: can't write '%s': %s\n", path, std::strerror(errno));
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool ok = close(fd) == 0 && written == bytes.size() && std::rename(temporary.c_str(), path) == 0;
  if (!ok) {
    std::fprintf(stderr, "korvalin-engine: can't write '%s'\n", path);
    unlink(temporary.c_str());
  }
  return ok;
}

namespace {

void AppendSample16(std::vector<uint8_t>* bytes, int16_t v) {
  bytes->push_back(static_cast<uint8_t>(v));
  bytes->push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

// The WAV header handle's bytes, the handle disposed of.
std::vector<uint8_t> TakeWaveHeader(Handle wavHeader) {
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*wavHeader),
                             reinterpret_cast<uint8_t*>(*wavHeader) + GetHandleSize(wavHeader));
  DisposeHandleGuarded(wavHeader);
  return bytes;
}

}  // namespace

bool ReadMonoWave(const char* path, MonoWave* wave) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kMaxWaveBytes, &bytes)) return false;
  ByteReader in(bytes.data(), bytes.size());
  const uint8_t* riff = in.Take(4);
  in.U32LE();
  const uint8_t* kind = in.Take(4);
  if (!in.ok() || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(kind, "WAVE", 4) != 0) {
    std::fprintf(stderr, "korvalin-engine: '%s' is not a WAV file\n", path);
    return false;
  }
  bool haveFormat = false;
  uint16_t channels = 0;
  while (in.ok() && in.remaining() >= 8) {
    const uint8_t* id = in.Take(4);
    const uint32_t length = in.U32LE();
    ByteReader chunk = in.Part(in.position(), length);
    if (!in.ok()) {
      std::fprintf(stderr, "korvalin-engine: '%s' is truncated\n", path);
      return false;
    }
    if (std::memcmp(id, "fmt ", 4) == 0) {
      uint16_t format = chunk.U16LE();
      channels = chunk.U16LE();
      wave->rate = chunk.U32LE();
      chunk.Skip(6);
      wave->bits = chunk.U16LE();
      if (format == kWaveFormatExtensible) {
        chunk.Skip(8);
        format = chunk.U16LE();  // the sub-format's first word
      }
      if (!chunk.ok() || format != kWaveFormatPcm) {
        std::fprintf(stderr, "korvalin-engine: '%s' is not PCM\n", path);
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) break;
      const uint16_t bits = wave->bits;
      if (channels != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) || wave->rate == 0) {
        std::fprintf(stderr, "korvalin-engine: '%s' is not mono 8-, 16-, 24- or 32-bit PCM\n", path);
        return false;
      }
      wave->data.assign(chunk.data(), chunk.data() + chunk.size());
      wave->data.resize(wave->data.size() / (bits / 8) * (bits / 8));
      return true;
    }
    in.Skip(length + (length & 1));  // chunks are padded to even lengths
  }
  std::fprintf(stderr, "korvalin-engine: '%s' has no sound data\n", path);
  return false;
}

bool WriteMonoWave(const char* path, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& frames) {
  uint32_t dataBytes = 0;
  const size_t frameCount = frames.size() / (bits / 8);
  Handle wavHeader =
      NewWaveHandle(rate, bits, 1, 0, static_cast<uint32_t>(std::min<size_t>(frameCount, UINT32_MAX)), &dataBytes);
  if (!wavHeader || dataBytes != frames.size()) {
    if (wavHeader) DisposeHandleGuarded(wavHeader);
    std::fprintf(stderr, "korvalin-engine: can't write '%s'\n", path);
    return false;
  }
  std::vector<uint8_t> bytes = TakeWaveHeader(wavHeader);
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  return WriteFileBytes(path, bytes);
}

bool WriteWave(const char* path, Handle sample) {
  SampleHeader header;
  ReadSampleHeader(sample, &header);
  uint32_t dataBytes = 0;
  Handle wavHeader =
      NewWaveHandle(SampleRateHz(header.rate), header.bits, 1, 0, header.frameCount, &dataBytes);
  if (!wavHeader) return false;
  std::vector<uint8_t> bytes = TakeWaveHeader(wavHeader);
  const uint8_t* data = reinterpret_cast<uint8_t*>(*sample) + kSampleHeaderSize;
  if (header.bits == 8) {
    bytes.insert(bytes.end(), data, data + dataBytes);
  } else {
    for (uint32_t i = 0; i < dataBytes / 2; ++i) {
      int16_t v;
      std::memcpy(&v, data + 2 * i, 2);
      AppendSample16(&bytes, v);
    }
  }
  return WriteFileBytes(path, bytes);
}

bool WritePcmWave(const char* path, uint32_t rate, uint16_t channels, const int16_t* samples, size_t count) {
  uint32_t dataBytes = 0;
  const auto frames = static_cast<uint32_t>(std::min<size_t>(count / channels, UINT32_MAX));
  Handle wavHeader = NewWaveHandle(rate, 16, channels, 0, frames, &dataBytes);
  if (!wavHeader) return false;
  std::vector<uint8_t> bytes = TakeWaveHeader(wavHeader);
  for (size_t i = 0; i < dataBytes / 2; ++i) AppendSample16(&bytes, samples[i]);
  return WriteFileBytes(path, bytes);
}

bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

void SendMessagesToConsole() {
  static const UserInterfaceOps kConsole = [] {
    UserInterfaceOps ops = HeadlessUserInterface();
    ops.ShowAlert = PrintMessage;
    return ops;
  }();
  SetUserInterface(&kConsole);
}

int Usage(const char* command) {
  for (const EngineCommand& c : kEngineCommands)
    if (std::strcmp(c.name, command) == 0) std::fprintf(stderr, "usage: korvalin-engine %s\n", c.usage);
  return 2;
}

Handle ReadMusicXMLScoreText(const char* path) {
  constexpr long kLargestScore = 256L << 20;
  if (HasExtension(path, "mxl")) return OpenMXLContainer(path);
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kLargestScore, &bytes)) return nullptr;
  Handle text = NewHandle(static_cast<Size>(bytes.size()));
  if (text && !bytes.empty()) std::memcpy(*text, bytes.data(), bytes.size());
  return text;
}

bool IsMusicXMLPath(const char* path) {
  return HasExtension(path, "xml") || HasExtension(path, "musicxml") || HasExtension(path, "mxl");
}
