// korvalin-engine vi-dump FILE.vph|FILE.vpl|SCORE.tlv: the instrument
// chunks as JSON. A chunk is an object under its tag holding its named
// values by name (one value as itself, more as an array); the chunks that
// repeat with ids (strings, microphone rows, microphones, strum levels)
// are an object under their tag keyed by the decimal id. A score gives an
// object keyed by the index of each instrument that has a virtual
// instrument.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/virtual/chunk_files.h"
#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "audio/playback/model_playback_services.h"
#include "engine/files/file_dispatch.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/graphics/fonts.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr long kLargestFile = 64L << 20;
// Nesting deeper than any instrument's is not followed.
constexpr int kDeepestChunk = 16;
constexpr const char* kRepeatedTags[] = {"STRG", "MROW", "MIC_", "STRM"};

bool IsRepeated(const char* tag) {
  for (const char* t : kRepeatedTags)
    if (std::strncmp(t, tag, 4) == 0) return true;
  return false;
}

void Indent(std::string* out, int depth) { out->append(static_cast<size_t>(2 * depth), ' '); }

void AppendText(std::string* out, const char* text, size_t n) {
  out->push_back('"');
  for (size_t i = 0; i < n && text[i]; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out->append(escaped);
    } else {
      out->push_back(static_cast<char>(c));
    }
  }
  out->push_back('"');
}

// The shortest decimal form that reads back as the same float.
void AppendFloat(std::string* out, float v) {
  if (!std::isfinite(v)) {
    out->append("null");
    return;
  }
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(text, nullptr) == v) break;
  }
  out->append(text);
}

uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void AppendOne(std::string* out, const ChunkItem& item, int32_t i, size_t* textAt) {
  const uint8_t* v = item.values;
  switch (item.type) {
    case kChunkText: {
      const size_t left = static_cast<size_t>(item.length) - *textAt;
      const char* text = reinterpret_cast<const char*>(v + *textAt);
      const void* nul = std::memchr(text, 0, left);
      const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : left;
      AppendText(out, text, n);
      *textAt += nul ? n + 1 : n;
      break;
    }
    case kChunkByte: out->append(std::to_string(v[i])); break;
    case kChunkShort: out->append(std::to_string(static_cast<int16_t>(v[2 * i] << 8 | v[2 * i + 1]))); break;
    case kChunkLong: out->append(std::to_string(static_cast<int32_t>(Load32(v + 4 * i)))); break;
    case kChunkFloat: {
      const uint32_t bits = Load32(v + 4 * i);
      float f;
      std::memcpy(&f, &bits, 4);
      AppendFloat(out, f);
      break;
    }
  }
}

void AppendValue(std::string* out, const ChunkItem& item) {
  int32_t count = item.count;
  const int width = item.type == kChunkByte ? 1 : item.type == kChunkShort ? 2 : item.type == kChunkText ? 0 : 4;
  if (width > 0) count = std::min(count, item.length / width);
  size_t textAt = 0;
  if (item.type == kChunkText) {
    // As many strings as the bytes hold.
    int32_t strings = 0;
    for (int32_t i = 0; i < item.length; ++i)
      if (item.values[i] == 0) ++strings;
    count = std::min(count, std::max(strings, 1));
    if (item.length == 0) count = 0;
  }
  if (count == 1) {
    AppendOne(out, item, 0, &textAt);
    return;
  }
  out->push_back('[');
  for (int32_t i = 0; i < count; ++i) {
    if (i) out->append(", ");
    AppendOne(out, item, i, &textAt);
  }
  out->push_back(']');
}

bool IsKnownType(const ChunkItem& item) { return item.type <= kChunkFloat; }

void AppendBody(std::string* out, const ChunkBuffer& b, int32_t body, int depth);

// The chunks tagged `tag` of a body, keyed by id.
void AppendRepeated(std::string* out, const ChunkBuffer& b, int32_t body, const char* tag, int depth) {
  out->append("{");
  bool first = true;
  int32_t cursor = 0;
  ChunkItem item;
  while (NextChunkItem(b, body, &cursor, &item)) {
    if (!item.isChunk || std::strncmp(item.tag, tag, 4) != 0) continue;
    out->append(first ? "\n" : ",\n");
    first = false;
    Indent(out, depth + 1);
    out->append("\"" + std::to_string(item.id) + "\": ");
    AppendBody(out, b, item.body, depth + 1);
  }
  if (!first) {
    out->push_back('\n');
    Indent(out, depth);
  }
  out->append("}");
}

void AppendBody(std::string* out, const ChunkBuffer& b, int32_t body, int depth) {
  out->append("{");
  if (depth >= kDeepestChunk) {
    out->append("}");
    return;
  }
  std::vector<std::string> repeatedDone;
  bool first = true;
  int32_t cursor = 0;
  ChunkItem item;
  while (NextChunkItem(b, body, &cursor, &item)) {
    if (!item.isChunk && !IsKnownType(item)) continue;
    std::string key = item.isChunk ? std::string(item.tag, 4) : std::string(item.name);
    if (item.isChunk && IsRepeated(item.tag)) {
      bool done = false;
      for (const std::string& t : repeatedDone) done = done || t == key;
      if (done) continue;
      repeatedDone.push_back(key);
    }
    out->append(first ? "\n" : ",\n");
    first = false;
    Indent(out, depth + 1);
    AppendText(out, key.c_str(), key.size());
    out->append(": ");
    if (!item.isChunk)
      AppendValue(out, item);
    else if (IsRepeated(item.tag))
      AppendRepeated(out, b, body, item.tag, depth + 1);
    else
      AppendBody(out, b, item.body, depth + 1);
  }
  if (!first) {
    out->push_back('\n');
    Indent(out, depth);
  }
  out->append("}");
}

std::string DumpBytes(const uint8_t* bytes, size_t size, int depth) {
  std::string out;
  AppendBody(&out, ChunkBuffer{bytes, size}, 0, depth);
  return out;
}

// Every instrument of the score that has a virtual instrument, its block
// as the native file writes it.
int DumpScore(const char* path) {
  SendMessagesToConsole();
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  InstallModelPlaybackServices();
  InstallVirtualInstrumentServices();
  MusicDocument document{};
  if (!OpenPartitionFile(&document, path, nullptr, "", 1, 0) || !document.currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot read the score \"%s\"\n", path);
    FreeMusicDocument(&document);
    return 1;
  }
  std::string out = "{";
  bool first = true;
  Partition score = document.currentScore;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    const ScoreInstrument* r = GetScoreInstrument(score, i);
    if (!r || !r->used || !r->virtualInstrument) continue;
    ChunkWriter* w = NewChunkWriter();
    if (!w) continue;
    WriteVirtualInstrumentChunks(w, r->virtualInstrument);
    out.append(first ? "\n  \"" : ",\n  \"");
    first = false;
    out.append(std::to_string(i) + "\": ");
    out.append(DumpBytes(ChunkWriterBytes(w), static_cast<size_t>(w->used), 1));
    DisposeChunkWriter(w);
  }
  out.append(first ? "}\n" : "\n}\n");
  FreeMusicDocument(&document);
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace

int ViDumpCommand(int argc, char** argv) {
  if (argc != 1) return Usage("vi-dump");
  const char* path = argv[0];
  if (HasExtension(path, "tlv")) return DumpScore(path);
  if (!HasExtension(path, "vph") && !HasExtension(path, "vpl")) return Usage("vi-dump");
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kLargestFile, &bytes)) return 1;
  const std::string out = DumpBytes(bytes.data(), bytes.size(), 0);
  std::printf("%s\n", out.c_str());
  return 0;
}
