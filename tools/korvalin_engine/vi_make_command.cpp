// korvalin-engine vi-make DESCRIPTION.json OUT.vph|OUT.vpl: a preset
// written from the JSON that vi-dump prints. An object is a chunk under
// its tag (the tags that repeat hold one object per decimal id); a string
// is a text value, a number or an array of numbers a value whose type the
// name gives (bytes, 16-bit and 32-bit integers as the instrument stores
// them, floats otherwise).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/virtual/chunk_files.h"
#include "toolbox/core/program_folders.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr long kLargestDescription = 16L << 20;
// Counts objects, not chunks. The outer object is depth 0 and a plain chunk adds one level, but a
// repeated tag adds two: one for its map of ids and one for the chunk under each id. The limit
// also bounds the recursion of the parser.
constexpr int kDeepestNesting = 16;

constexpr const char* kByteNames[] = {
    "isSimplifiedBody", "isSimplifiedStrings", "isSimplifiedMicrophones", "isSimplifiedStrumming",
    "revertMicRow1", "revertMicRow2", "revertMicRow3", "ambiantMic", "humanModeArpeggio", "humanModeVelocity",
    "humanModeAppui", "humanStopOnRest",
};
constexpr const char* kShortNames[] = {
    "nbeq", "nbStrings", "nbfrets", "nbMics", "IsVibrato", "delaiVibrato", "dureeVibrato", "vitesseVibrato",
    "amplitudeVibrato", "IsTremolo", "delaiTremolo", "dureeTremolo", "vitesseTremolo", "amplitudeTremolo", "IsFx",
};
constexpr const char* kLongNames[] = {"apertureType", "IRSpectrumsize", "slapsize"};
constexpr const char* kRepeatedTags[] = {"STRG", "MROW", "MIC_", "STRM"};

// The effect values of DGFX are all 16-bit.
bool IsEffectName(const std::string& name) {
  // Only the start of the name is compared, so "reverb" followed by anything counts as an effect
  // value. For the equalizer the dot must be there too.
  for (const char* prefix : {"resonateur", "distorsion", "overdrive", "flanger", "panning", "reverb", "equalizer."})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

template <size_t N>
bool Listed(const char* const (&names)[N], const std::string& name) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// The tables are tried in order and anything they don't list becomes a float. A new integer field
// must therefore be added to one of them, or its value is written with the wrong type.
ChunkValueType NumberType(const std::string& name) {
  if (Listed(kByteNames, name)) return kChunkByte;
  if (Listed(kShortNames, name) || IsEffectName(name)) return kChunkShort;
  if (Listed(kLongNames, name)) return kChunkLong;
  return kChunkFloat;
}

// A JSON reader that writes as it reads, keeping the order of the keys.
struct Parser {
  const char* p;
  const char* end;
  ChunkWriter* writer;
  std::string error;
  // The source text of each number of the value being read, in step with the doubles that Value
  // collects. WriteNumbers uses the texts for floats and the doubles for integers.
  std::vector<std::string> numberTexts;

  // Keeps the first reason only. The callers up the stack may fail with vaguer words while they
  // unwind, and the innermost cause is the one to print.
  bool Fail(const char* what) {
    if (error.empty()) error = what;
    return false;
  }
  void Space() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
  }
  // Moves past c only when it is there. On a mismatch just the white space is gone, so the caller
  // can try another character at the same place.
  bool Take(char c) {
    Space();
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool String(std::string* out) {
    if (!Take('"')) return Fail("a text was expected");
    while (p < end && *p != '"') {
      char c = *p++;
      if (c == '\\') {
        // A backslash as the last byte leaves the loop with no closing quote ahead, and the text
        // is reported as unterminated.
        if (p >= end) break;
        c = *p++;
        if (c == 'u') {
          if (end - p < 4) return Fail("a broken \\u escape");
          const std::string hex(p, 4);
          p += 4;
          const long unit = std::strtol(hex.c_str(), nullptr, 16);
          // Texts are stored as bytes: units above 0xFF have no place.
          if (unit <= 0 || unit > 0xFF) return Fail("a \\u escape outside the stored bytes");
          c = static_cast<char>(unit);
        } else if (c == 'n') {
          c = '\n';
        } else if (c == 't') {
          c = '\t';
        } else if (c != '"' && c != '\\' && c != '/') {
          return Fail("an unknown escape");
        }
      }
      out->push_back(c);
    }
    return Take('"') || Fail("an unterminated text");
  }
  bool Number(double* out) {
    Space();
    char* stop = nullptr;
    // strtod needs a terminated string and the file's bytes have no terminator, so a short piece
    // is copied. The cap of 64 characters keeps a long array from being copied again for each of
    // its numbers.
    const std::string text(p, static_cast<size_t>(std::min<ptrdiff_t>(end - p, 64)));
    // strtod sets errno on a range error but doesn't clear it, so an old value would reject a good
    // number. With it cleared, 1e999 is caught as out of range.
    errno = 0;
    *out = std::strtod(text.c_str(), &stop);
    if (stop == text.c_str() || errno == ERANGE) return Fail("a number was expected");
    p += stop - text.c_str();
    return true;
  }
  bool WriteNumbers(const std::string& name, const std::vector<double>& values) {
    const ChunkValueType type = NumberType(name);
    const auto n = static_cast<int32_t>(values.size());
    if (type == kChunkFloat) {
      // Each float from its own text: the nearest float to what was
      // written, not to a double on the way.
      std::vector<float> floats;
      for (const std::string& t : numberTexts) floats.push_back(std::strtof(t.c_str(), nullptr));
      WriteNamedValue(writer, name.c_str(), kChunkFloat, n, floats.data());
      return true;
    }
    // Four bytes a value is room for the widest integer type. Narrower ones are packed from the
    // front without gaps, and n tells the writer how many there are.
    std::vector<uint8_t> packed(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
      const double v = values[i];
      const double low = type == kChunkByte ? 0 : type == kChunkShort ? -32768 : -2147483648.0;
      const double high = type == kChunkByte ? 255 : type == kChunkShort ? 32767 : 2147483647.0;
      // The check comes before the casts, since converting a double outside the target's range is
      // undefined. NaN fails the first comparison because it equals nothing, 2.5 fails it too, and
      // 40000 for "nbfrets" fails against 32767.
      if (v != std::floor(v) || v < low || v > high) return Fail("an integer value out of its range");
      if (type == kChunkByte) {
        packed[i] = static_cast<uint8_t>(v);
      } else if (type == kChunkShort) {
        const auto s = static_cast<int16_t>(v);
        std::memcpy(&packed[2 * i], &s, 2);
      } else {
        const auto l = static_cast<int32_t>(v);
        std::memcpy(&packed[4 * i], &l, 4);
      }
    }
    WriteNamedValue(writer, name.c_str(), type, n, packed.data());
    return true;
  }
  bool NumberText(double* value) {
    // White space is skipped before start is taken, so that the recorded text begins at the number
    // itself.
    Space();
    const char* start = p;
    if (!Number(value)) return false;
    numberTexts.emplace_back(start, static_cast<size_t>(p - start));
    return true;
  }
  // The first character decides: a brace opens a chunk, a quote a text, and the rest must be a
  // number or an array. Chunks come back here through Members for each of their own keys. Members
  // has already refused an empty name, so name[0] is a real character.
  bool Value(const std::string& name, int depth) {
    // A name that the format could not tell from a chunk, or too long.
    if (static_cast<unsigned char>(name[0]) == 0xFF || name.size() >= 1024) return Fail("a name the format cannot hold");
    Space();
    if (p >= end) return Fail("the description ends early");
    if (*p == '{') {
      if (name.size() != 4) return Fail("a chunk tag is four characters");
      bool repeated = false;
      for (const char* t : kRepeatedTags) repeated = repeated || name == t;
      return repeated ? Repeated(name, depth) : Chunk(name, 0, depth);
    }
    if (*p == '"') {
      std::string text;
      if (!String(&text)) return false;
      WriteNamedText(writer, name.c_str(), text.c_str());
      return true;
    }
    std::vector<double> values;
    // Texts left from the previous key would come first in the float list and be written in place
    // of this value's numbers.
    numberTexts.clear();
    double v = 0;
    if (Take('[')) {
      // An empty array is accepted and written as a value with a count of zero. A trailing comma,
      // as in [1,], is not: a number must follow each comma.
      if (!Take(']')) {
        do {
          if (!NumberText(&v)) return false;
          values.push_back(v);
        } while (Take(','));
        if (!Take(']')) return Fail("an unterminated array");
      }
    } else {
      if (!NumberText(&v)) return false;
      values.push_back(v);
    }
    return WriteNumbers(name, values);
  }
  // The members of an object, each written as it is read.
  template <typename Member>
  bool Members(int depth, Member member) {
    // Checked before the brace is taken, so a description nested too deep stops here instead of
    // using up the stack.
    if (depth > kDeepestNesting) return Fail("chunks nested too deep");
    if (!Take('{')) return Fail("an object was expected");
    if (Take('}')) return true;
    do {
      std::string key;
      if (!String(&key) || !Take(':')) return Fail("a key and ':' were expected");
      if (key.empty()) return Fail("an empty name");
      if (!member(key)) return false;
    } while (Take(','));
    return Take('}') || Fail("an unterminated object");
  }
  bool Chunk(const std::string& tag, int32_t id, int depth) {
    // body marks the open chunk and CloseChunk needs it once the members are written. After a
    // failure the chunk stays open, which has no effect on disk because the command then drops the
    // whole writer.
    const int32_t body = OpenChunk(writer, tag.c_str(), id);
    if (!Members(depth + 1, [&](const std::string& key) { return Value(key, depth + 1); })) return false;
    CloseChunk(writer, body);
    return true;
  }
  // Writes nothing for the map itself: "STRG": {"0": {...}, "1": {...}} becomes two STRG chunks in
  // a row, with the ids 0 and 1.
  bool Repeated(const std::string& tag, int depth) {
    return Members(depth + 1, [&](const std::string& key) {
      char* stop = nullptr;
      errno = 0;
      const long id = std::strtol(key.c_str(), &stop, 10);
      // The key is not empty, so a stop at its end means all of it was read as a number. The
      // explicit limits matter where long is wider than 32 bits.
      if (*stop || errno == ERANGE || id < INT32_MIN || id > INT32_MAX) return Fail("a chunk id is a decimal number");
      return Chunk(tag, static_cast<int32_t>(id), depth + 1);
    });
  }
};

}  // namespace

int ViMakeCommand(int argc, char** argv) {
  if (argc != 2) return Usage("vi-make");
  const char* out = argv[1];
  if (!HasExtension(out, "vph") && !HasExtension(out, "vpl")) return Usage("vi-make");
  std::vector<uint8_t> json;
  if (!ReadWholeFile(argv[0], kLargestDescription, &json)) return 1;
  ChunkWriter* writer = NewChunkWriter();
  if (!writer) return 1;
  const char* text = reinterpret_cast<const char*>(json.data());
  Parser parser{text, text + json.size(), writer, {}, {}};
  // The outer object is no chunk: its members go straight into the writer at the top level.
  bool ok = parser.Members(0, [&](const std::string& key) { return parser.Value(key, 0); });
  parser.Space();
  if (ok && parser.p != parser.end) ok = parser.Fail("text after the description");
  // Failures to grow the buffer are looked up once here, not after each write.
  if (ok && writer->failed) ok = parser.Fail("out of memory");
  if (!ok) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" is not an instrument description: %s (byte %ld)\n", argv[0],
                 parser.error.c_str(), static_cast<long>(parser.p - text));
    DisposeChunkWriter(writer);
    return 1;
  }
  // Written beside, then moved over: a failed write leaves no half file.
  const std::string part = std::string(out) + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  bool written = f && (writer->used == 0 ||
                       std::fwrite(ChunkWriterBytes(writer), 1, static_cast<size_t>(writer->used), f) ==
                           static_cast<size_t>(writer->used));
  // fclose comes first in the expression so that it runs even after a short write. Its result
  // counts because buffered bytes may reach the disk only then.
  if (f) written = std::fclose(f) == 0 && written;
  written = written && std::rename(part.c_str(), out) == 0;
  DisposeChunkWriter(writer);
  if (!written) {
    std::remove(part.c_str());
    std::fprintf(stderr, "korvalin-engine: cannot write \"%s\"\n", out);
    return 1;
  }
  return 0;
}
