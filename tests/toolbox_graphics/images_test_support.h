// Shared by the image tests: handles from bytes and back, offscreens from
// pixel lists, a private temporary folder, running the checking tools, and
// a PNG builder that writes chunks by hand (so the reader is checked
// against bytes it did not write itself).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_graphics/colors_test_palette.h"
#include "toolbox/graphics/images.h"

extern char** environ;

namespace images_test {

inline Handle HandleOf(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandleGuarded(Size(bytes.size()));
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

inline std::vector<uint8_t> BytesOf(Handle h) {
  if (!h) return {};
  Size n = GetHandleSize(h);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + n);
}

// One pixel of a test image: red, green, blue, alpha.
struct RGBA {
  uint8_t r, g, b, a;
  bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A new offscreen with alpha holding the pixels row by row.
inline GWorldPtr WorldOf(int16_t width, int16_t height, const std::vector<RGBA>& pixels) {
  Rect r{0, 0, height, width};
  GWorldPtr world = NewAlphaGWorld(&r);
  if (!world) return nullptr;
  uint8_t *base, *alpha;
  int32_t rowBytes;
  GetGWorldBuffers(world, nullptr, &base, &rowBytes, nullptr, &alpha, nullptr, nullptr);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const RGBA& p = pixels[size_t(y) * width + x];
      uint8_t* q = base + y * rowBytes + x * 3;
      q[0] = p.b, q[1] = p.g, q[2] = p.r;
      alpha[y * width + x] = p.a;
    }
  return world;
}

// The pixels of an offscreen row by row (alpha 255 without an alpha buffer).
inline std::vector<RGBA> PixelsOf(GWorldPtr world) {
  Rect bounds;
  uint8_t *base, *alpha;
  int32_t rowBytes;
  GetGWorldBuffers(world, &bounds, &base, &rowBytes, nullptr, &alpha, nullptr, nullptr);
  std::vector<RGBA> out;
  for (int y = 0; y < bounds.bottom; ++y)
    for (int x = 0; x < bounds.right; ++x) {
      const uint8_t* q = base + y * rowBytes + x * 3;
      out.push_back(RGBA{q[2], q[1], q[0], alpha ? alpha[y * bounds.right + x] : uint8_t(255)});
    }
  return out;
}

// A private folder for the test program, removed at exit.
inline std::string TempFolder() {
  static std::string folder = NewTestFolder();
  return folder;
}

// The tool's exit status, or -1 when it cannot be started.
inline int RunTool(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::string outPath = TempFolder() + "/tool-output.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  if (output) {
    output->clear();
    if (FILE* f = std::fopen(outPath.c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) output->append(buffer, n);
      std::fclose(f);
    }
  }
  // 127: the program was not found by the spawned process.
  return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

inline bool ToolPresent(const char* name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty file is written without handing fwrite a null buffer.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

// ---- Hand-made PNG files ----

inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

inline void AddChunk(std::vector<uint8_t>* png, const char* type,
                     const std::vector<uint8_t>& data) {
  PutU32(png, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png->insert(png->end(), body.begin(), body.end());
  PutU32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, raw.data(), uLong(raw.size()));
  out.resize(n);
  return out;
}

inline std::vector<uint8_t> Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t type,
                                   uint8_t interlace = 0) {
  std::vector<uint8_t> d;
  PutU32(&d, width);
  PutU32(&d, height);
  d.insert(d.end(), {depth, type, 0, 0, interlace});
  return d;
}

// Signature, IHDR, an optional PLTE, one IDAT of the raw (already
// filtered) rows, IEND.
inline std::vector<uint8_t> BuildPNG(uint32_t width, uint32_t height, uint8_t depth, uint8_t type,
                                     const std::vector<uint8_t>& rawRows,
                                     const std::vector<uint8_t>& palette = {}) {
  std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(&png, "IHDR", Header(width, height, depth, type));
  if (!palette.empty()) AddChunk(&png, "PLTE", palette);
  AddChunk(&png, "IDAT", Deflate(rawRows));
  AddChunk(&png, "IEND", {});
  return png;
}

}  // namespace images_test
