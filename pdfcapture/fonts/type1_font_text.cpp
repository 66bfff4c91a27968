// Type 1 font program to text listing: removes the eexec and charstring
// encryption and writes every charstring out as numbers and operator names.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdfcapture/fonts/type1_font.h"

namespace {

// Starting cipher state for the eexec part; charstrings inside it are encrypted a second time and
// start from the next constant. Both layers share the multiplier and addend below, and all four
// values are fixed by the Type 1 format.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharstringKey = 4330;
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;
// The eexec part opens with four padding bytes. Decrypt drops them, so ListTextFile has to add
// them back when it turns a plain offset into a cipher offset.
constexpr size_t kEexecSkip = 4;

// The state moves on with each cipher byte, so bytes must be fed in order and padding must be
// decrypted too, not jumped over. With the state at 55665 (0xD971) a first cipher byte of 0xD9
// gives plain 0.
uint8_t DecryptByte(uint16_t* r, uint8_t cipher) {
  const uint8_t plain = uint8_t(cipher ^ (*r >> 8));
  // In unsigned arithmetic: the int the operands promote to overflows.
  *r = uint16_t((uint32_t{cipher} + *r) * kC1 + kC2);
  return plain;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Indexed by the operator byte. Entries 12 and 28 are null because ListCharstring handles the
// escape prefix and the 16-bit number before it looks here.
const char* const kOperators[32] = {
    "error",    "hstem",     "UNKNOWN_2", "vstem",     "vmoveto",   "rlineto",   "hlineto",
    "vlineto",  "rrcurveto", "closepath", "callsubr",  "return",    nullptr,     "hsbw",
    "endchar",  "UNKNOWN_15", "blend",    "UNKNOWN_17", "hstemhm",  "hintmask",  "cntrmask",
    "rmoveto",  "hmoveto",   "vstemhm",   "rcurveline", "rlinecurve", "vvcurveto", "hhcurveto",
    nullptr,    "callgsubr", "vhcurveto", "hvcurveto"};

// Indexed by the byte that follows 12. Null means no name, and the caller then writes escape_N
// with the number.
const char* EscapeName(uint8_t b) {
  static const char* const kNames[38] = {
      "dotsection", "vstem3", "hstem3", "and",  "or",    "not",     "seac",   "sbw",
      "store",      "abs",    "add",    "sub",  "div",   "load",    "neg",    "eq",
      "callothersubr", "pop", "drop",   nullptr, "put",  "get",     "ifelse", "random",
      "mul",        nullptr,  "sqrt",   "dup",  "exch",  "index",   "roll",   nullptr,
      nullptr,      "setcurrentpoint", "hflex", "flex", "hflex1", "flex1"};
  return b < 38 ? kNames[b] : nullptr;
}

// Writes one charstring (still encrypted unless lenIV < 0) as listing lines.
void ListCharstring(const uint8_t* bytes, size_t length, int lenIV, std::string* out) {
  std::vector<uint8_t> plain(bytes, bytes + length);
  size_t begin = 0;
  if (lenIV >= 0) {
    uint16_t r = kCharstringKey;
    // The whole string is decrypted, lead bytes included, because later bytes depend on the state
    // those leave behind; `begin` then skips them.
    for (uint8_t& b : plain) b = DecryptByte(&r, b);
    // A lenIV beyond the length is clamped, which leaves an empty listing rather than a start past
    // the end.
    begin = size_t(lenIV) < length ? size_t(lenIV) : length;
  }
  bool lineStart = true;
  // Operands gather on one line until an operator ends it, so 100, 50 and rmoveto come out as a
  // tab, "100 50 rmoveto" and a newline.
  auto token = [&](const char* text) {
    out->push_back(lineStart ? '\t' : ' ');
    out->append(text);
    lineStart = false;
  };
  auto endLine = [&]() {
    out->push_back('\n');
    lineStart = true;
  };
  char buffer[32];
  size_t i = begin;
  while (i < length) {
    const uint8_t v = plain[i++];
    if (v >= 32 || v == 28) {
      long number;
      size_t need = 0;
      if (v == 28) need = 2;
      else if (v >= 247 && v <= 254) need = 1;
      else if (v == 255) need = 4;
      // `i` never exceeds `length`, so the subtraction cannot wrap. An operand cut short ends the
      // listing with an error token, since nothing after it could be decoded.
      if (length - i < need) {
        out->append("\terror\n");
        return;
      }
      if (v <= 246) {
        // One-byte numbers cover -107 to 107: byte 139 is 0 and byte 239 is 100.
        number = long(v) - 139;
      } else if (v <= 250) {
        // Two-byte positives run from 108 (247, 0) to 1131 (250, 255): 3 * 256 + 255 + 108.
        number = (long(v) - 247) * 256 + plain[i] + 108;
      } else if (v <= 254) {
        // Mirror of the case above, from -108 (251, 0) to -1131 (254, 255).
        number = -(long(v) - 251) * 256 - plain[i] - 108;
      } else if (v == 255) {
        // Big-endian 32-bit value, assembled unsigned so that a high top byte does not shift into
        // the sign bit, then reinterpreted as signed.
        number = long(int32_t(uint32_t(plain[i]) << 24 | uint32_t(plain[i + 1]) << 16 |
                              uint32_t(plain[i + 2]) << 8 | plain[i + 3]));
      } else {
        // Only byte 28 gets here: a signed big-endian 16-bit value, so FF FE is -2.
        number = long(int16_t(uint16_t(plain[i] << 8 | plain[i + 1])));
      }
      i += need;
      std::snprintf(buffer, sizeof buffer, "%ld", number);
      token(buffer);
      continue;
    }
    if (v == 12) {
      if (i >= length) {
        out->append("\terror\n");
        return;
      }
      const uint8_t e = plain[i++];
      const char* name = EscapeName(e);
      if (name) {
        token(name);
      } else {
        std::snprintf(buffer, sizeof buffer, "escape_%d", e);
        token(buffer);
      }
      endLine();
      continue;
    }
    // Numbers took every byte from 32 up, so the index stays inside the 32-entry table.
    const char* name = kOperators[v];
    if (!name || std::strncmp(name, "UNKNOWN_", 8) == 0) {
      std::snprintf(buffer, sizeof buffer, "UNKNOWN_%d", v);
      token(buffer);
    } else {
      token(name);
    }
    endLine();
  }
  // Operands left without an operator still get their line end, so the closing brace the caller
  // writes starts on its own line.
  if (!lineStart) endLine();
}

// Parses the head of a charstring line: name (or dup and a number), blank,
// length, blank, start token, blank. Returns the offset of the first
// charstring byte and fills the length and the offset of the blank before
// the length; false when the line is not of that form.
bool MatchCharstringLine(const uint8_t* line, size_t available, const std::string& startToken,
                         size_t* dataOffset, size_t* length, size_t* nameEnd) {
  // The token is empty until the lister has met its definition; before that no line can be a
  // charstring.
  if (startToken.empty()) return false;
  size_t i = 0;
  while (i < available && IsBlank(char(line[i]))) ++i;
  auto word = [&](size_t* from, size_t* to) {
    *from = i;
    while (i < available && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
           line[i] != '\n')
      ++i;
    *to = i;
    return *to > *from;
  };
  size_t a, b;
  if (!word(&a, &b)) return false;
  // Two forms are accepted. "/A 45 RD " gives a name end of 2, a length of 45 and a data offset of
  // 9; "dup 5 23 RD " is a numbered subroutine, whose name end falls after the 5.
  const bool isDup = b - a == 3 && std::memcmp(line + a, "dup", 3) == 0;
  if (!isDup && line[a] != '/') return false;
  if (isDup) {
    if (i >= available || line[i] != ' ') return false;
    ++i;
    if (!word(&a, &b)) return false;
    for (size_t k = a; k < b; ++k)
      if (line[k] < '0' || line[k] > '9') return false;
  }
  if (i >= available || line[i] != ' ') return false;
  *nameEnd = i;
  ++i;
  if (!word(&a, &b)) return false;
  size_t count = 0;
  for (size_t k = a; k < b; ++k) {
    if (line[k] < '0' || line[k] > '9') return false;
    count = count * 10 + size_t(line[k] - '0');
    // Checked after each digit, so a long digit run is refused before `count` can overflow.
    if (count > (size_t(1) << 30)) return false;
  }
  if (i >= available || line[i] != ' ') return false;
  ++i;
  if (!word(&a, &b)) return false;
  if (b - a != startToken.size() || std::memcmp(line + a, startToken.data(), b - a) != 0)
    return false;
  if (i >= available || line[i] != ' ') return false;
  // Exactly one blank is consumed: the next byte is already binary data and may itself look like a
  // blank.
  ++i;
  *dataOffset = i;
  *length = count;
  return true;
}

bool Contains(const std::string& line, const char* what) {
  return line.find(what) != std::string::npos;
}

// The eexec part, decrypted, cut into lines and listed.
class EncryptedLister {
 public:
  // Keeps the pointer, so the string must outlive the lister. The lenIV and start token found on
  // earlier lines decide how later charstrings are recognised and decoded.
  explicit EncryptedLister(std::string* out) : out_(out) {}

  // Lists the plain bytes; returns how many were used, up to and including
  // the "currentfile closefile" line (all of them when it is absent).
  size_t List(const uint8_t* plain, size_t size) {
    size_t position = 0;
    while (position < size) {
      const uint8_t* line = plain + position;
      const size_t available = size - position;
      size_t dataOffset, length, nameEnd;
      // This test comes before the search for a line end because charstring bytes may contain CR
      // or LF. A length that runs past the data makes the line plain text instead.
      if (MatchCharstringLine(line, available, startToken_, &dataOffset, &length, &nameEnd) &&
          length <= available - dataOffset) {
        // The length and start token give way to a brace: "/A 45 RD", its 45 bytes and " ND"
        // become "/A {", the operator lines and "} ND".
        out_->append(reinterpret_cast<const char*>(line), nameEnd);
        out_->append(" {\n");
        ListCharstring(line + dataOffset, length, lenIV_, out_);
        out_->append("\t}");
        size_t k = dataOffset + length;
        while (k < available && line[k] != '\r' && line[k] != '\n') out_->push_back(char(line[k++]));
        out_->push_back('\n');
        position += SkipLineEnd(line, available, k);
        continue;
      }
      size_t k = 0;
      while (k < available && line[k] != '\r' && line[k] != '\n') ++k;
      std::string text(reinterpret_cast<const char*>(line), k);
      position += SkipLineEnd(line, available, k);
      Examine(text);
      out_->append(text);
      out_->push_back('\n');
      if (Contains(text, "currentfile closefile")) return position;
    }
    return size;
  }

 private:
  // Takes CR, LF or CR LF as one line end; at the end of the data `k` comes back unchanged.
  static size_t SkipLineEnd(const uint8_t* line, size_t available, size_t k) {
    if (k < available && line[k] == '\r') {
      ++k;
      if (k < available && line[k] == '\n') ++k;
    } else if (k < available) {
      ++k;
    }
    return k;
  }

  void Examine(const std::string& line) {
    const size_t at = line.find("/lenIV ");
    if (at != std::string::npos) {
      const char* p = line.c_str() + at + 7;
      char* end = nullptr;
      const long value = std::strtol(p, &end, 10);
      // -1 marks charstrings that are not encrypted. A missing or out-of-range number keeps the
      // previous value.
      if (end != p && value >= -1 && value < 1000) lenIV_ = int(value);
    }
    // Fonts choose their own name for the procedure that reads charstring bytes, so it is
    // recognised by its body: "/RD {string currentfile exch readstring pop}" yields "RD".
    const size_t sc = line.find("string currentfile");
    if (sc != std::string::npos && line.find("readstring", sc) != std::string::npos) {
      const size_t slash = line.find('/');
      if (slash != std::string::npos) {
        size_t end = slash + 1;
        while (end < line.size() && !IsBlank(line[end]) && line[end] != '{') ++end;
        startToken_ = line.substr(slash + 1, end - slash - 1);
      }
    }
  }

  std::string* out_;
  int lenIV_ = 4;
  std::string startToken_;
};

// Copies clear text line by line (line ends become \n) up to and including
// the "currentfile eexec" line; returns the bytes used and whether that line
// was found.
size_t CopyClearText(const uint8_t* bytes, size_t size, std::string* out, bool* foundEexec) {
  *foundEexec = false;
  size_t position = 0;
  while (position < size) {
    size_t k = position;
    while (k < size && bytes[k] != '\r' && bytes[k] != '\n') ++k;
    std::string line(reinterpret_cast<const char*>(bytes + position), k - position);
    if (k < size && bytes[k] == '\r') {
      ++k;
      if (k < size && bytes[k] == '\n') ++k;
    } else if (k < size) {
      ++k;
    }
    position = k;
    out->append(line);
    out->push_back('\n');
    size_t end = line.size();
    while (end > 0 && IsBlank(line[end - 1])) --end;
    static const char kEexec[] = "currentfile eexec";
    const size_t n = sizeof kEexec - 1;
    if (end >= n && line.compare(end - n, n, kEexec) == 0) {
      *foundEexec = true;
      return position;
    }
  }
  return position;
}

// Input of four bytes or fewer gives an empty result, as only padding was there.
std::vector<uint8_t> Decrypt(const uint8_t* cipher, size_t size) {
  std::vector<uint8_t> plain;
  plain.reserve(size);
  uint16_t r = kEexecKey;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t p = DecryptByte(&r, cipher[i]);
    if (i >= kEexecSkip) plain.push_back(p);
  }
  return plain;
}

void AppendClear(const uint8_t* bytes, size_t size, std::string* out) {
  bool unused;
  CopyClearText(bytes, size, out, &unused);
}

std::string ListTextFile(const uint8_t* bytes, size_t size) {
  std::string out;
  bool found;
  size_t position = CopyClearText(bytes, size, &out, &found);
  if (!found) return out;
  const uint8_t* rest = bytes + position;
  const size_t restSize = size - position;
  bool hex = restSize >= 4;
  // The format requires a binary eexec part to have a non-hex character among its first four
  // bytes, so four hex digits mean hexadecimal.
  for (size_t i = 0; i < 4 && hex; ++i) hex = HexValue(rest[i]) >= 0;
  EncryptedLister lister(&out);
  if (hex) {
    // Decoded byte i came from the hex digits ending at source[i].
    std::vector<uint8_t> cipher;
    std::vector<size_t> source;
    int high = -1;
    size_t i = 0;
    for (; i < restSize; ++i) {
      const int value = HexValue(rest[i]);
      if (value < 0) {
        // White space may fall anywhere, even between the two digits of a byte; any other
        // character ends the cipher text. An unpaired last digit is dropped.
        if (std::isspace(rest[i])) continue;
        break;
      }
      if (high < 0) {
        high = value;
      } else {
        cipher.push_back(uint8_t(high << 4 | value));
        source.push_back(i + 1);
        high = -1;
      }
    }
    const std::vector<uint8_t> plain = Decrypt(cipher.data(), cipher.size());
    const size_t used = lister.List(plain.data(), plain.size());
    if (used < plain.size()) {
      // The last cipher byte used has index `used` + 4 - 1. With `used` at 10 and no white space
      // that is byte 13, whose digits end at offset 28, where clear text resumes.
      const size_t from = source[used + kEexecSkip - 1];
      AppendClear(rest + from, restSize - from, &out);
    } else if (i < restSize) {
      AppendClear(rest + i, restSize - i, &out);
    }
  } else {
    const std::vector<uint8_t> plain = Decrypt(rest, restSize);
    // Nothing marks the end of a binary cipher part, so everything is decrypted and the lister
    // reports where closefile stood. Bytes after it are then read again from the undecrypted
    // input.
    const size_t used = lister.List(plain.data(), plain.size());
    if (used < plain.size()) {
      const size_t from = used + kEexecSkip;
      AppendClear(rest + from, restSize - from, &out);
    }
  }
  return out;
}

std::string ListSegmentedFile(const uint8_t* bytes, size_t size) {
  std::string out;
  std::vector<uint8_t> cipher;
  std::string trailer;
  bool afterBinary = false;
  size_t position = 0;
  // Each segment starts with 0x80, a type and a little-endian length: 80 01 10 02 00 00 announces
  // 528 bytes of text.
  while (size - position >= 2 && bytes[position] == 0x80) {
    const uint8_t type = bytes[position + 1];
    if (type == 3) break;
    if (size - position < 6) break;
    const uint32_t length = uint32_t(bytes[position + 2]) | uint32_t(bytes[position + 3]) << 8 |
                            uint32_t(bytes[position + 4]) << 16 |
                            uint32_t(bytes[position + 5]) << 24;
    position += 6;
    // A segment cut short keeps what is there.
    const size_t take = length <= size - position ? length : size - position;
    if (type == 1) {
      // Text after the binary part is held back, because the cipher is listed only once all
      // segments are read and must come first.
      if (afterBinary) AppendClear(bytes + position, take, &trailer);
      else AppendClear(bytes + position, take, &out);
    } else if (type == 2) {
      // Binary segments are joined before decryption since the cipher state runs on across their
      // borders.
      cipher.insert(cipher.end(), bytes + position, bytes + position + take);
      afterBinary = true;
    } else {
      break;
    }
    position += take;
  }
  if (!cipher.empty()) {
    const std::vector<uint8_t> plain = Decrypt(cipher.data(), cipher.size());
    EncryptedLister lister(&out);
    lister.List(plain.data(), plain.size());
  }
  out.append(trailer);
  return out;
}

}  // namespace

// The first byte picks the reader: 0x80 for segments, '%' for a text file. Null, empty or other
// input gives an empty listing.
std::string MakeType1FontText(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return std::string();
  if (bytes[0] == 0x80) return ListSegmentedFile(bytes, size);
  if (bytes[0] == '%') return ListTextFile(bytes, size);
  return std::string();
}
