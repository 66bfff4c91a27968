// Helpers for the Type 1 manager tests: error-line capture, charstring and
// eexec encoders, a small font program builder, and expected outlines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "tests/support/test_interface.h"

namespace type1test {

// Collects the error lines written while it lives.
class ErrorLines {
 public:
  // The list is shared by all instances, so it is emptied here; creating a second capture while
  // one is alive would wipe the lines of the first.
  ErrorLines() : saved_(gCaptureFolders) {
    lines().clear();
    // The lambda captures nothing and reaches the lines through the static list. The number passed
    // between module and text is dropped.
    DiagnosticHooks::OnError() = [](const char* module, long, const char* text) {
      lines().push_back(std::string(module) + ": " + text);
    };
  }
  // Puts back the folder settings copied at construction, so a test that changes them does not
  // affect the next.
  ~ErrorLines() { gCaptureFolders = saved_; }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> collected;
    return collected;
  }
  // Matches any part of a stored line, which has the form "module: text".
  bool Contains(const std::string& text) const {
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Gives an empty string when nothing was reported, which is how tests check for silence.
  std::string All() const {
    std::string all;
    for (const std::string& line : lines()) all += line + "\n";
    return all;
  }

 private:
  DiagnosticHooks diagnostics_;
  CaptureFolders saved_;
};

// Serves both Type 1 encryption layers: key 55665 for the eexec part and 4330 for charstrings.
// Each cipher byte enters the key for the next, so a reader must decrypt from the first lead byte
// on, even though it throws the lead bytes away.
inline std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& plain, uint16_t key,
                                    int skip) {
  std::vector<uint8_t> in;
  // The filler is fixed to make fonts repeatable. With the eexec key 0xD971 the first byte becomes
  // 0x5A ^ 0xD9 = 0x83, which is no hex digit, so a binary program cannot pass for a hex one.
  for (int i = 0; i < skip; ++i) in.push_back(uint8_t(0x5A + 17 * i));
  in.insert(in.end(), plain.begin(), plain.end());
  std::vector<uint8_t> out;
  uint16_t r = key;
  for (uint8_t p : in) {
    const uint8_t c = uint8_t(p ^ (r >> 8));
    r = uint16_t((c + r) * 52845 + 22719);
    out.push_back(c);
  }
  return out;
}

// Type 1 charstring bytes from text ("0 500 hsbw ...").
inline std::vector<uint8_t> EncodeCharstring(const std::string& text) {
  static const std::map<std::string, int> kOps = {
      {"hstem", 1},    {"vstem", 3},      {"vmoveto", 4},    {"rlineto", 5},
      {"hlineto", 6},  {"vlineto", 7},    {"rrcurveto", 8},  {"closepath", 9},
      {"callsubr", 10}, {"return", 11},   {"hsbw", 13},      {"endchar", 14},
      {"rmoveto", 21}, {"hmoveto", 22},   {"vhcurveto", 30}, {"hvcurveto", 31},
      {"callgsubr", 29}};
  // These operators take two bytes: the escape byte 12 and then the number given here.
  static const std::map<std::string, int> kEscapes = {
      {"dotsection", 0}, {"vstem3", 1}, {"hstem3", 2},         {"seac", 6},
      {"sbw", 7},        {"div", 12},   {"callothersubr", 16}, {"pop", 17},
      {"setcurrentpoint", 33}};
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    auto op = kOps.find(token);
    if (op != kOps.end()) {
      out.push_back(uint8_t(op->second));
      continue;
    }
    auto escape = kEscapes.find(token);
    if (escape != kEscapes.end()) {
      out.push_back(12);
      out.push_back(uint8_t(escape->second));
      continue;
    }
    // A token in neither table has to be a number; std::stol throws on a misspelled operator, so
    // the test fails instead of encoding something else.
    const long v = std::stol(token);
    // One byte covers -107 to 107 as 32 to 246, with 0 at 139.
    if (v >= -107 && v <= 107) {
      out.push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
      // For 500 the rest is 392, giving the bytes 248 and 136.
      out.push_back(uint8_t((v - 108) / 256 + 247));
      out.push_back(uint8_t((v - 108) % 256));
    } else if (v <= -108 && v >= -1131) {
      // For -300 the rest is 192, giving the bytes 251 and 192.
      out.push_back(uint8_t((-v - 108) / 256 + 251));
      out.push_back(uint8_t((-v - 108) % 256));
    } else {
      // Larger values follow the byte 255 as 32 bits, high byte first: 1200 becomes 255 0 0 4 176.
      out.push_back(255);
      for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(uint32_t(v) >> s));
    }
  }
  return out;
}

struct FontSpec {
  std::string header = "%!PS-AdobeFont-1.0: Test 001";
  std::string encoding =  // the clear-text encoding lines
      "/Encoding 256 array\n"
      "0 1 255 {1 index exch /.notdef put} for\n"
      "dup 65 /A put\n"
      "dup 66 /B put\n"
      "dup 67 /A put\n"
      "readonly def\n";
  // Counts the lead bytes of each charstring; a negative value leaves the charstrings unencrypted.
  int lenIV = 4;
  // When false the program does not state lenIV, so lenIV should stay 4, the value a reader
  // assumes by default.
  bool writeLenIV = false;
  // The position in the vector is the number that callsubr uses.
  std::vector<std::string> subroutines;
  std::vector<std::pair<std::string, std::string>> glyphs;  // name, charstring text
};

// The clear head (ending with the eexec line) and the plain private part.
inline void BuildFontParts(const FontSpec& spec, std::string* head, std::vector<uint8_t>* plain) {
  *head = spec.header + "\n/FontName /Test def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
          "/FontBBox {-10 -200 1000 800} readonly def\n" + spec.encoding +
          "currentfile eexec\n";
  auto text = [&](const std::string& s) { plain->insert(plain->end(), s.begin(), s.end()); };
  auto charstring = [&](const std::string& source) {
    std::vector<uint8_t> bytes = EncodeCharstring(source);
    // This is the inner layer; BuildFont encrypts the finished private part once more as a whole.
    if (spec.lenIV >= 0) bytes = Encrypt(bytes, 4330, spec.lenIV);
    return bytes;
  };
  text("dup /Private 8 dict dup begin\n");
  text("/RD{string currentfile exch readstring pop}executeonly def\n");
  text("/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n");
  if (spec.writeLenIV) text("/lenIV " + std::to_string(spec.lenIV) + " def\n");
  text("/Subrs " + std::to_string(spec.subroutines.size()) + " array\n");
  for (size_t i = 0; i < spec.subroutines.size(); ++i) {
    const std::vector<uint8_t> bytes = charstring(spec.subroutines[i]);
    // The length counts the encrypted bytes, lead bytes included. Exactly one space follows RD,
    // and since the data may hold any byte value, a reader can only find its end by this count.
    text("dup " + std::to_string(i) + " " + std::to_string(bytes.size()) + " RD ");
    plain->insert(plain->end(), bytes.begin(), bytes.end());
    text(" NP\n");
  }
  text("ND\n2 index /CharStrings " + std::to_string(spec.glyphs.size()) + " dict dup begin\n");
  for (const auto& glyph : spec.glyphs) {
    const std::vector<uint8_t> bytes = charstring(glyph.second);
    text("/" + glyph.first + " " + std::to_string(bytes.size()) + " RD ");
    plain->insert(plain->end(), bytes.begin(), bytes.end());
    text(" ND\n");
  }
  text("end\nend\nreadonly put\nnoaccess put\ndup/FontName get exch definefont pop\n"
       "mark currentfile closefile\n");
}

// Type 1 programs close with 512 zeros, here 8 lines of 64, and cleartomark.
inline std::string Trailer() {
  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
  return trailer + "cleartomark\n";
}

enum class Layout { kBinary, kHex, kSegmented };

// The private part is encrypted once and the same cipher bytes go into whichever layout is asked
// for, so the layouts differ only in packaging and must decrypt to the same text.
inline std::vector<uint8_t> BuildFont(const FontSpec& spec, Layout layout) {
  std::string head;
  std::vector<uint8_t> plain;
  BuildFontParts(spec, &head, &plain);
  const std::vector<uint8_t> cipher = Encrypt(plain, 55665, 4);
  std::vector<uint8_t> out;
  auto text = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  if (layout == Layout::kSegmented) {
    auto segment = [&](uint8_t type, const uint8_t* data, size_t size) {
      out.push_back(0x80);
      out.push_back(type);
      // The length is written low byte first: 300 becomes 2C 01 00 00.
      for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(size >> s));
      out.insert(out.end(), data, data + size);
    };
    segment(1, reinterpret_cast<const uint8_t*>(head.data()), head.size());
    segment(2, cipher.data(), cipher.size());
    // The leading newline stands for the one the other layouts write after the cipher, which keeps
    // the trailers equal.
    const std::string trailer = "\n" + Trailer();
    segment(1, reinterpret_cast<const uint8_t*>(trailer.data()), trailer.size());
    out.push_back(0x80);
    // The closing segment is only a marker and a type, with no length.
    out.push_back(3);
    return out;
  }
  text(head);
  if (layout == Layout::kBinary) {
    out.insert(out.end(), cipher.begin(), cipher.end());
    text("\n");
  } else {
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < cipher.size(); ++i) {
      out.push_back(uint8_t(kHex[cipher[i] >> 4]));
      out.push_back(uint8_t(kHex[cipher[i] & 15]));
      // Breaks the line after 32 bytes, which is 64 digits; a reader has to skip these newlines
      // between digits.
      if (i % 32 == 31) out.push_back('\n');
    }
    text("\n");
  }
  text(Trailer());
  return out;
}

// Builds an expected outline item by item.
class Outline {
 public:
  Outline& Op(uint8_t opcode, std::initializer_list<float> values) {
    const std::vector<float> v(values);
    PutOutlineOp(handle_, opcode, v.data(), int(v.size()));
    return *this;
  }
  Outline& Stem(uint8_t opcode, std::initializer_list<float> values) {
    // The item begins with its opcode and a one-byte count of values, and the values are appended
    // after it.
    const char head[2] = {char(opcode), char(values.size())};
    PtrAndHand(head, handle_, 2);
    for (float v : values) PutOutlineValue(handle_, v);
    return *this;
  }
  Outline& Close() {
    PutOutlineModeOp(handle_, GlyphOp::CLOSEPATH, 1);
    return *this;
  }
  Outline& End() {
    PutOutlineEnd(handle_);
    return *this;
  }
  // Copies the bytes out, so the result stays valid after the outline and its handle are gone.
  std::vector<uint8_t> Bytes() const {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*handle_);
    return std::vector<uint8_t>(p, p + GetHandleSize(handle_));
  }
  Outline() : handle_(NewGlyphOutline()) {}
  ~Outline() { DisposeHandle(handle_); }
  // The destructor disposes of the handle, so a copy would dispose of it twice.
  Outline(const Outline&) = delete;
  Outline& operator=(const Outline&) = delete;

 private:
  Handle handle_;
};

inline std::vector<uint8_t> HandleBytes(Handle h) {
  // A missing outline gives an empty vector, which then fails a comparison instead of being
  // dereferenced.
  if (!h) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
  return std::vector<uint8_t>(p, p + GetHandleSize(h));
}

}  // namespace type1test
