// The Type 1 glyph manager: parses the font listing (matrix, encoding,
// subroutines, charstrings), converts each charstring into a GlyphOutline
// with a small stack interpreter, and answers the font table's dispatch.
#include "pdfcapture/fonts/type1_font.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_dispatch_debug.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/outlines/glyph_outline_walker.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Loading runs from InitType1Manager into ParseFontText, which needs the encoding first: it
// creates the glyph entries, and the charstrings then fill in outlines for entries whose names
// match. CharstringInterpreter writes the outlines while following subroutine offsets into the
// same text, so that text must stay unchanged until parsing ends. Afterwards the entries answer
// code lookup, drawing, measuring and the hand-over to OCR by glyph index, the position in the
// manager's list. The manager owns the outline handles until FreeType1Manager, and an entry
// without a readable charstring keeps a null outline that the later calls test for.
const char kModule[] = "managetype1fontfile";

// Tokens one glyph may interpret, subroutine calls included: subroutines
// calling each other many times over could otherwise run for ages within
// the nesting bound.
constexpr long kMaxTokensPerGlyph = 200000;

// The index is the character code, so a slot must stay in place even when it is null. The table
// serves fonts that declare StandardEncoding and also supplies the lower half of MacRomanName.
const char* const kStandardEncoding[256] = {
    // 0..31
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
    // 32..126
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
    "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a", "b", "c", "d", "e",
    "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x",
    "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    // 127..160
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
    // 161..175
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl",
    // 176..191
    nullptr, "endash", "dagger", "daggerdbl", "periodcentered", nullptr, "paragraph", "bullet",
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand",
    nullptr, "questiondown",
    // 192..207
    nullptr, "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis",
    nullptr, "ring", "cedilla", nullptr, "hungarumlaut", "ogonek", "caron",
    // 208..223
    "emdash", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 224..239
    nullptr, "AE", nullptr, "ordfeminine", nullptr, nullptr, nullptr, nullptr, "Lslash", "Oslash",
    "OE", "ordmasculine", nullptr, nullptr, nullptr, nullptr,
    // 240..255
    nullptr, "ae", nullptr, nullptr, nullptr, "dotlessi", nullptr, nullptr, "lslash", "oslash",
    "oe", "germandbls", nullptr, nullptr, nullptr, nullptr};

// The PDF MacRomanEncoding (names from 128 on; below, as the standard one
// except quotesingle and grave).
const char* const kMacRomanHigh[128] = {
    "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute",
    "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave",
    "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute",
    "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex", "udieresis",
    "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph", "germandbls",
    "registered", "copyright", "trademark", "acute", "dieresis", nullptr, "AE", "Oslash",
    nullptr, "plusminus", nullptr, nullptr, "yen", "mu", nullptr, nullptr,
    nullptr, nullptr, nullptr, "ordfeminine", "ordmasculine", nullptr, "ae", "oslash",
    "questiondown", "exclamdown", "logicalnot", nullptr, "florin", nullptr, nullptr,
    "guillemotleft", "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE",
    "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide",
    nullptr, "ydieresis", "Ydieresis", "fraction", "currency", "guilsinglleft", "guilsinglright",
    "fi", "fl", "daggerdbl", "periodcentered", "quotesinglbase", "quotedblbase", "perthousand",
    "Acircumflex", "Ecircumflex", "Aacute", "Edieresis", "Egrave", "Iacute", "Icircumflex",
    "Idieresis", "Igrave", "Oacute", "Ocircumflex", nullptr, "Ograve", "Uacute", "Ucircumflex",
    "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla",
    "hungarumlaut", "ogonek", "caron"};

// The code must lie in 0 to 255. The two exceptions are tested first because the standard table
// holds quoteright at 39 and quoteleft at 96. Code 128 reads slot 0 of the high table; the result
// is null for a code without a name.
const char* MacRomanName(int code) {
  if (code == 39) return "quotesingle";
  if (code == 96) return "grave";
  if (code < 128) return kStandardEncoding[code];
  return kMacRomanHigh[code - 128];
}

// Besides separating tokens, this covers the carriage return that SplitLines leaves at the end of
// a line when the text uses CR LF.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---- Charstring interpreter ----

class CharstringInterpreter {
 public:
  // The text and the subroutine table are held by reference and must outlive the interpreter. The
  // outline is borrowed: ConvertType1Charstring disposes it when Run fails.
  CharstringInterpreter(const std::string& text, const std::vector<size_t>& subroutines,
                        Handle outline)
      : text_(text), subroutines_(subroutines), outline_(outline) {
    stack_.reserve(64);
  }

  // False when the glyph must be dropped.
  bool Run(size_t start) {
    // A charstring may stop at its closing brace without endchar. The outline then still needs its
    // end mark, which is added below unless endchar or seac has already written one.
    Interpret(start, 0);
    if (failed_) return false;
    if (!ended_ && !Put(PutOutlineEnd(outline_))) return false;
    return !failed_;
  }

 private:
  // Every write to the outline goes through here, so one failed write sets failed_ and stops the
  // interpreter loops at all nesting levels. The message is logged for the first failure only.
  bool Put(bool written) {
    if (!written) {
      if (!failed_) LogError(kModule, __LINE__, "no memory for a glyph outline");
      failed_ = true;
    }
    return written;
  }

  // On a full stack the new value is dropped and the glyph goes on; overflow is logged but does
  // not set failed_.
  void Push(float value) {
    if (stack_.size() >= size_t(kType1StackSize)) {
      LogError(kModule, __LINE__, "postscriptstack overflow");
      return;
    }
    stack_.push_back(value);
  }

  // Underflow yields 0 instead of dropping the glyph, so an operator with too few operands still
  // writes its full number of values.
  float Pop() {
    if (stack_.empty()) {
      LogError(kModule, __LINE__, "postscriptstack underflow");
      return 0;
    }
    const float value = stack_.back();
    stack_.pop_back();
    return value;
  }

  // Pops n values into v in stack order (bottom first).
  void PopN(float* v, int n) {
    // Filling from the last slot down restores the order in which the values were pushed. With
    // only 5 on the stack and n = 2, v[1] becomes 5 and v[0] becomes the underflow value 0.
    for (int i = n - 1; i >= 0; --i) v[i] = Pop();
  }

  // Moves n operands from the stack to the outline in pushed order. The buffer limits n to 6, the
  // count rrcurveto needs.
  void Op(uint8_t opcode, int n) {
    float v[6];
    PopN(v, n);
    Put(PutOutlineOp(outline_, opcode, v, n));
  }

  // Stem hints carry their value count in a byte after the opcode, which lets one opcode stand for
  // both the single form (2 values) and the triple form (6 values).
  void Stem(uint8_t opcode, int n) {
    float v[6];
    PopN(v, n);
    uint8_t bytes[2 + 6 * kOutlineValueSize];
    bytes[0] = opcode;
    bytes[1] = uint8_t(n);
    for (int i = 0; i < n; ++i)
      StoreOutlineValue(bytes + 2 + i * kOutlineValueSize, OutlineValueFromFloat(v[i]));
    // Only the filled part of the buffer is appended: for n = 2 that is the two header bytes and
    // two stored values, although the buffer has room for six.
    const size_t size = 2 + size_t(n) * kOutlineValueSize;
    Put(outline_ && PtrAndHand(bytes, outline_, Size(size)) == 0);
  }

  // Interprets tokens from `position` until "}", return, the end of the
  // glyph or the end of the text.
  void Interpret(size_t position, int depth) {
    // A subroutine runs through a nested call of this method on the same stack_, tokens_, ended_
    // and failed_. Only the position and depth belong to one level, so operands pass freely
    // between caller and subroutine.
    const size_t size = text_.size();
    while (!failed_ && !ended_) {
      while (position < size && IsSpace(text_[position])) ++position;
      // Running out of text is not an error here; Run then closes the outline with what has been
      // drawn so far.
      if (position >= size) return;
      const size_t begin = position;
      while (position < size && !IsSpace(text_[position])) ++position;
      // The count covers the whole glyph, not one subroutine: token 200000 is still interpreted
      // and the next one drops the glyph.
      if (++tokens_ > kMaxTokensPerGlyph) {
        LogError(kModule, __LINE__, "glyph takes too many steps");
        failed_ = true;
        return;
      }
      const char first = text_[begin];
      // Only the first character is tested, so a closing brace must begin its token, with white
      // space before it, to end the charstring.
      if (first == '}') return;
      if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
        // Parsing starts inside the full text, and strtof stops at the first character that cannot
        // belong to the number, so no copy of the token is needed.
        Push(std::strtof(text_.c_str() + begin, nullptr));
        continue;
      }
      // Tokens that begin with something else, such as an opening brace, are passed over silently,
      // though they still count as steps. A name beginning with a slash passes this test and is
      // then reported by Operator as unknown.
      if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '/'))
        continue;
      const std::string name = text_.substr(begin, position - begin);
      // Leaves this level alone; the caller resumes after its callsubr because ended_ stays false.
      if (name == "return") return;
      if (!Operator(name, depth)) return;
    }
  }

  // False when the current (sub)charstring must stop.
  bool Operator(const std::string& name, int depth) {
    // Six slots match the largest operand count, that of rrcurveto and the triple stems. Operands
    // reach v in pushed order, so v[0] is the deepest one.
    float v[6];
    if (name == "div") {
      PopN(v, 2);
      // For "1000 4 div" v[0] is 1000 and v[1] is 4, and 250 goes back on the stack. This is how a
      // charstring expresses fractions.
      Push(v[0] / v[1]);
    } else if (name == "add") {
      PopN(v, 2);
      Push(v[0] + v[1]);
    } else if (name == "and") {
      PopN(v, 2);
      // The bitwise operation needs integers, so fractions are cut off first: 6 and 3 give 2.
      Push(float(long(v[0]) & long(v[1])));
    } else if (name == "dup") {
      v[0] = Pop();
      Push(v[0]);
      Push(v[0]);
    } else if (name == "abs") {
      Push(std::fabs(Pop()));
    } else if (name == "hsbw") {
      Op(GlyphOp::HSBW, 2);
    } else if (name == "sbw") {
      PopN(v, 4);
      // The four operands are written last first, unlike those that pass through Op: "10 20 500 0
      // sbw" is stored as 0, 500, 20, 10. Code that reads this opcode has to count on that order.
      const float w[4] = {v[3], v[2], v[1], v[0]};
      Put(PutOutlineOp(outline_, GlyphOp::SBW, w, 4));
    } else if (name == "hstem") {
      Stem(GlyphOp::HSTEM, 2);
    } else if (name == "vstem") {
      Stem(GlyphOp::VSTEM, 2);
    } else if (name == "hstem3") {
      // The count byte of 6 written by Stem tells this from a plain hstem, since both share one
      // opcode.
      Stem(GlyphOp::HSTEM, 6);
    } else if (name == "vstem3") {
      Stem(GlyphOp::VSTEM, 6);
    } else if (name == "rmoveto") {
      Op(GlyphOp::RMOVETO, 2);
    } else if (name == "rlineto") {
      Op(GlyphOp::RLINETO, 2);
    } else if (name == "vmoveto") {
      Op(GlyphOp::VMOVETO, 1);
    } else if (name == "hmoveto") {
      Op(GlyphOp::HMOVETO, 1);
    } else if (name == "hlineto") {
      Op(GlyphOp::HLINETO, 1);
    } else if (name == "vlineto") {
      Op(GlyphOp::VLINETO, 1);
    } else if (name == "vhcurveto") {
      Op(GlyphOp::VHCURVETO, 4);
    } else if (name == "hvcurveto") {
      Op(GlyphOp::HVCURVETO, 4);
    } else if (name == "rrcurveto") {
      Op(GlyphOp::RRCURVETO, 6);
    } else if (name == "closepath") {
      Put(PutOutlineModeOp(outline_, GlyphOp::CLOSEPATH, uint8_t(FILL)));
    } else if (name == "endchar") {
      // Setting ended_ rather than just returning false matters inside a subroutine: false stops
      // this level, while ended_ stops the levels that called it. If the write fails, failed_ does
      // the same job.
      ended_ = Put(PutOutlineEnd(outline_));
      return false;
    } else if (name == "seac") {
      // An accented character built from two others ends the glyph just as endchar does. The
      // outline holds only the five operands; the parts are fetched at drawing time through
      // Type1SeacCallback.
      Op(GlyphOp::SEAC, 5);
      ended_ = Put(PutOutlineEnd(outline_));
      return false;
    } else if (name == "callsubr") {
      const float number = Pop();
      // The comparison is negated so that NaN is refused along with negative numbers, before the
      // value is converted to an index. A slot holding npos is a subroutine the font text never
      // defined.
      if (!(number >= 0) || number >= float(subroutines_.size()) ||
          subroutines_[size_t(number)] == std::string::npos) {
        LogError(kModule, __LINE__, "Sous routine '%ld' inconnue",
                        std::isfinite(number) ? long(number) : -1L);
        // An unknown subroutine is skipped and the glyph continues, whereas nesting too deep drops
        // the glyph.
        return true;
      }
      if (depth >= kType1MaxSubroutineDepth) {
        LogError(kModule, __LINE__, "subroutine calls nested deeper than %d",
                        kType1MaxSubroutineDepth);
        failed_ = true;
        return false;
      }
      // The result is still true afterwards: if the subroutine met endchar or failed, the loop of
      // the calling level sees ended_ or failed_ and stops by itself.
      Interpret(subroutines_[size_t(number)], depth + 1);
    } else if (name == "callothersubr") {
      // The two values popped are the argument count and the routine number. In "3 1 3
      // callothersubr pop callsubr" they are 1 and 3; the first 3 remains, pop leaves it alone,
      // and callsubr runs subroutine 3.
      PopN(v, 2);  // the arguments stay for the pop and callsubr that follow
    } else if (name == "pop" || name == "dotsection") {
    } else if (name == "setcurrentpoint") {
      PopN(v, 2);
    } else {
      // An unknown operator leaves its operands on the stack and the glyph goes on.
      LogError(kModule, __LINE__, "Commande postscript '%s' inconnue", name.c_str());
    }
    return true;
  }

  const std::string& text_;
  // Indexed by subroutine number; the value is the text offset just after the opening brace, or
  // npos where none was defined.
  const std::vector<size_t>& subroutines_;
  Handle outline_;
  std::vector<float> stack_;
  // Counts across subroutine calls and is not reset, as one interpreter serves one glyph.
  long tokens_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// ---- Font text parsing ----

struct Line {
  // Offsets into the font text rather than copies, so they can be used directly as start positions
  // for charstrings.
  size_t begin, end;  // end excludes the \n
};

// A last line without a newline ends at the text size, and an empty text gives no lines. Blank
// lines are kept, with begin equal to end.
std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back({begin, end});
    begin = end + 1;
  }
  return lines;
}

// The length test keeps the comparison within the line, so a prefix cannot match across a newline.
bool StartsWith(const std::string& text, const Line& line, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return line.end - line.begin >= n && text.compare(line.begin, n, prefix) == 0;
}

// Reads up to `count` numbers after the first `open` character from `from`.
void ReadNumbers(const std::string& text, size_t from, char open, float* values, int count) {
  // The search is not limited to one line, and strtof skips white space including newlines, so an
  // array spread over several lines is read too. If a number is missing, the remaining values keep
  // what they held, such as the default font matrix.
  const size_t at = text.find(open, from);
  if (at == std::string::npos) return;
  const char* p = text.c_str() + at + 1;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const float value = std::strtof(p, &end);
    if (end == p) return;
    values[i] = value;
    p = end;
  }
}

// A glyph can answer to several codes. A repeated code is ignored, and codes beyond kType1MaxCodes
// are dropped without a message.
void AddCode(Type1GlyphEntry* entry, int code) {
  for (int i = 0; i < entry->codeCount; ++i)
    if (entry->codes[i] == code) return;
  if (entry->codeCount < kType1MaxCodes) entry->codes[entry->codeCount++] = uint16_t(code);
}

// Adds a glyph with one code and no outline yet. It may move the vector, so a reference to an
// earlier entry does not survive the call.
bool AddEntry(Type1GlyphManager* manager, int code, const char* name, size_t nameLength) {
  if (manager->glyphs.size() >= 0xFFFF) return false;
  Type1GlyphEntry entry;
  // Zeroing matters for more than the name's terminator: a null outline marks a glyph without a
  // charstring, and equal left and right cached bounds tell GetType1GlyphBounds that nothing has
  // been measured.
  std::memset(&entry, 0, sizeof entry);
  entry.codeCount = 1;
  entry.codes[0] = uint16_t(code);
  // An overlong name is cut to leave room for the terminating zero. ParseFontText later looks up
  // the cut name, so such a glyph matches only a charstring of exactly that name.
  if (nameLength >= size_t(kType1NameSize)) nameLength = kType1NameSize - 1;
  std::memcpy(entry.name, name, nameLength);
  manager->glyphs.push_back(entry);
  return true;
}

void ReadEncodingArray(Type1GlyphManager* manager, const std::string& text,
                       const std::vector<Line>& lines, size_t next,
                       const char* const* encodingNames, bool addPdfCodes) {
  // Starts on the line after the array header and stops at the next line that begins with a slash,
  // or once the manager holds 256 glyphs.
  for (size_t l = next; l < lines.size() && manager->glyphs.size() < 256; ++l) {
    const Line& line = lines[l];
    if (StartsWith(text, line, "/")) break;
    if (!StartsWith(text, line, "dup")) continue;
    const std::string body = text.substr(line.begin, line.end - line.begin);
    char* end = nullptr;
    // For "dup 65 /A put" the number is read after the three letters of dup and gives 65, and the
    // name runs from the slash to the next blank, giving A.
    const long code = std::strtol(body.c_str() + 3, &end, 10);
    const size_t slash = body.find('/');
    if (end == body.c_str() + 3 || slash == std::string::npos) continue;
    if (code < 0 || code > 255) {
      LogError(kModule, __LINE__, "encoding code %ld out of range", code);
      continue;
    }
    size_t nameEnd = slash + 1;
    while (nameEnd < body.size() && !IsSpace(body[nameEnd]) && body[nameEnd] != '/' &&
           body[nameEnd] != '{' && body[nameEnd] != '[' && body[nameEnd] != '(')
      ++nameEnd;
    if (!AddEntry(manager, int(code), body.c_str() + slash + 1, nameEnd - slash - 1)) return;
    // Without the extra PDF codes the glyph answers only to the code in the font's own array.
    if (!addPdfCodes) continue;
    Type1GlyphEntry& entry = manager->glyphs.back();
    bool any = false;
    if (encodingNames) {
      // Adds the codes under which the PDF encoding lists the same name. If the font has "dup 1 /A
      // put" and encodingNames[65] is A, the entry ends up with codes 1 and 65. Null slots are
      // skipped.
      for (int c = 0; c < 255; ++c) {
        if (encodingNames[c] && std::strcmp(encodingNames[c], entry.name) == 0) {
          AddCode(&entry, c);
          any = true;
        }
      }
    }
    if (!any) {
      // MacRoman is a fallback for a name the PDF encoding did not supply, or when no encoding was
      // given. Codes found here come after the font's own code.
      for (int c = 0; c < 255; ++c) {
        const char* mac = MacRomanName(c);
        if (mac && std::strcmp(mac, entry.name) == 0) AddCode(&entry, c);
      }
    }
  }
}

// The first loop gathers the header values, glyph entries and subroutine offsets from lines that
// begin with a slash. The charstrings come last because converting one needs the complete
// subroutine table and the entry list.
void ParseFontText(Type1GlyphManager* manager, const std::string& text,
                   const char* const* encodingNames) {
  const std::vector<Line> lines = SplitLines(text);
  std::vector<size_t> subroutines;
  // Decides whether codes from the PDF encoding are added to the font's own array; it depends only
  // on how the text begins.
  const bool fromFontType1 = text.compare(0, 11, "%!FontType1") == 0;
  size_t charStrings = std::string::npos;
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    if (!StartsWith(text, line, "/")) continue;
    if (StartsWith(text, line, "/FontBBox")) {
      ReadNumbers(text, line.begin, '{', manager->fontBox, 4);
    } else if (StartsWith(text, line, "/FontMatrix")) {
      ReadNumbers(text, line.begin, '[', manager->fontMatrix, 6);
    } else if (StartsWith(text, line, "/Encoding StandardEncoding")) {
      // Creates entries for named codes only, so glyph numbers are positions in this list, not
      // codes: space, code 32, becomes glyph 0 when the list was empty.
      for (int code = 0; code < 256; ++code) {
        const char* name = kStandardEncoding[code];
        if (name) AddEntry(manager, code, name, std::strlen(name));
      }
    } else if (StartsWith(text, line, "/Encoding 256 array")) {
      ReadEncodingArray(manager, text, lines, l + 1, encodingNames, fromFontType1);
    } else if (StartsWith(text, line, "/Subrs")) {
      const long count = std::strtol(text.c_str() + line.begin + 6, nullptr, 10);
      // No font holds more subroutines than its text has bytes.
      if (count < 0 || size_t(count) > text.size()) {
        LogError(kModule, __LINE__, "subroutine count %ld out of range", count);
        continue;
      }
      // The table is sized from the declared count and starts out undefined; callsubr relies on
      // npos to recognise a number that no line defines.
      subroutines.assign(size_t(count), std::string::npos);
      for (size_t k = l + 1; k < lines.size(); ++k) {
        const Line& s = lines[k];
        if (text.compare(s.begin, s.end - s.begin, text, s.begin, s.end - s.begin) == 0 &&
            text.substr(s.begin, s.end - s.begin).find("/CharStrings") != std::string::npos)
          break;
        size_t p = s.begin;
        while (p < s.end && (text[p] == ' ' || text[p] == '\t')) ++p;
        // Definitions look like "dup 5 {...". The number is read at p + 4, just after "dup ", and
        // must be followed by a blank or a brace, otherwise the line is skipped.
        if (s.end - p < 4 || text.compare(p, 4, "dup ") != 0) continue;
        char* end = nullptr;
        const long number = std::strtol(text.c_str() + p + 4, &end, 10);
        const size_t after = size_t(end - text.c_str());
        if (after == p + 4 || after >= s.end || (text[after] != ' ' && text[after] != '{'))
          continue;
        const size_t brace = text.find('{', after);
        if (brace == std::string::npos || brace > s.end) continue;
        // The range test guards the index against a number beyond the declared count. For a
        // repeated number the first definition stays.
        if (number >= 0 && number < count && subroutines[size_t(number)] == std::string::npos)
          subroutines[size_t(number)] = brace + 1;
      }
    }
  }
  const size_t charStringsAt = text.find("/CharStrings");
  if (charStringsAt == std::string::npos) return;
  // Turns the text offset into a line index: the first line whose end reaches the offset is the
  // one that holds /CharStrings. Glyph definitions are read from the line after it.
  for (size_t l = 0; l < lines.size() && charStrings == std::string::npos; ++l)
    if (lines[l].end >= charStringsAt) charStrings = l;
  if (charStrings == std::string::npos) return;

  // Where each name's charstring text starts (the first definition).
  std::map<std::string, size_t> starts;
  for (size_t l = charStrings + 1; l < lines.size(); ++l) {
    const Line& line = lines[l];
    size_t p = line.begin;
    while (p < line.end && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= line.end || text[p] != '/') continue;
    const size_t blank = text.find(' ', p);
    if (blank == std::string::npos || blank > line.end) continue;
    const size_t brace = text.find('{', blank);
    if (brace == std::string::npos || brace > line.end) continue;
    // For "/A {..." the key is A, the text between slash and blank, and the value is the offset
    // just past the brace. emplace leaves an existing key alone.
    starts.emplace(text.substr(p + 1, blank - p - 1), brace + 1);
  }
  // The entries drive the conversion, so a charstring whose name is not in the encoding is left
  // out, and an encoded name without a charstring keeps its null outline.
  for (Type1GlyphEntry& entry : manager->glyphs) {
    const auto found = starts.find(entry.name);
    if (found == starts.end()) continue;
    // Two entries with the same name each get an outline of their own, so FreeType1Manager can
    // dispose one handle per entry without disposing any twice.
    Handle outline = ConvertType1Charstring(text, found->second, subroutines);
    if (!outline) LogError(kModule, __LINE__, "glyph /%s cannot be read", entry.name);
    entry.outline = outline;
  }
}

// The sign is tested before the cast, as a negative number would turn into a huge index. A null
// manager counts as having no glyphs.
bool ValidGlyph(const Type1GlyphManager* manager, int32_t glyph) {
  return manager && glyph >= 0 && size_t(glyph) < manager->glyphs.size();
}

// The handle must not be null. The pointer holds only as long as the block is neither resized nor
// disposed.
const uint8_t* OutlineBytes(Handle outline) { return reinterpret_cast<const uint8_t*>(*outline); }

float DivisorFor(const Type1GlyphManager* manager, float size) {
  // Gives font units per output unit: a matrix scale of 0.001 at size 12 gives 1 / 0.012, about
  // 83.3. InitType1Manager replaces a scale too near 0, which this division depends on.
  return 1.0f / (manager->fontMatrix[0] * size);
}

}  // namespace

// The caller owns the returned handle. On failure the partly written outline is disposed and null
// is returned, so an entry does not keep half a glyph.
Handle ConvertType1Charstring(const std::string& text, size_t start,
                              const std::vector<size_t>& subroutines) {
  Handle outline = NewGlyphOutline();
  if (!outline) {
    LogError(kModule, __LINE__, "no memory for a glyph outline");
    return nullptr;
  }
  CharstringInterpreter interpreter(text, subroutines, outline);
  if (!interpreter.Run(start)) {
    DisposeHandle(outline);
    return nullptr;
  }
  return outline;
}

Type1GlyphManager* NewType1Manager() {
  Type1GlyphManager* manager = new (std::nothrow) Type1GlyphManager();
  if (!manager) return nullptr;
  std::memset(manager->fontBox, 0, sizeof manager->fontBox);
  // The usual Type 1 scale of 1000 units per em, kept when the font text has no readable
  // /FontMatrix.
  const float identity[6] = {0.001f, 0, 0, 0.001f, 0, 0};
  std::memcpy(manager->fontMatrix, identity, sizeof identity);
  return manager;
}

bool InitType1Manager(Type1GlyphManager* manager, const uint8_t* bytes, size_t size,
                      const char* fontName, const char* const* encodingNames) {
  if (!manager) return true;
  // The text lives only for this call. The entries keep names and finished outlines, so nothing
  // refers to it or to the caller's bytes afterwards.
  const std::string text = MakeType1FontText(bytes, size);
  if (DebugSwitchOn(kDebugType1Fonts)) {
    if (FILE* dump = CreateNumberedFontDebugFile(FontDebugFolder::kFonts, "Type 1 ", fontName, ".txt")) {
      std::fputs(text.c_str(), dump);
      std::fclose(dump);
    }
  }
  // Must come before the scale test below, since this is where the font's own matrix replaces the
  // default.
  ParseFontText(manager, text, encodingNames);
  if (DebugSwitchOn(kDebugGlyphBitmaps)) {
    for (size_t g = 0; g < manager->glyphs.size(); ++g) {
      const std::string name = "T1-" + std::string(fontName ? fontName : "") + "-" + std::to_string(g) + ".bmp";
      SaveGlyphDebugBitmap(name.c_str(), manager->glyphs[g].outline, nullptr);
    }
  }
  // A zero or odd scale would make every divisor infinite.
  if (!(std::fabs(manager->fontMatrix[0]) > 1e-7f) || !std::isfinite(manager->fontMatrix[0])) {
    // The test is negated so that NaN is caught too, while a negative scale of normal size passes.
    // Only the horizontal scale is replaced; the other five matrix values stay as read.
    LogError(kModule, __LINE__, "font matrix scale %g refused", manager->fontMatrix[0]);
    manager->fontMatrix[0] = 0.001f;
  }
  return true;
}

void FreeType1Manager(Type1GlyphManager* manager) {
  if (!manager) return;
  // Covers outlines already handed out by TakeType1GlyphForOCR as well, because the entry keeps
  // its handle.
  for (Type1GlyphEntry& entry : manager->glyphs)
    if (entry.outline) DisposeHandle(entry.outline);
  delete manager;
}

int32_t GetType1GlyphCount(const Type1GlyphManager* manager) {
  return manager ? int32_t(manager->glyphs.size()) : 0;
}

// Gives the number of values n that GetNthType1Glyph accepts, which is smaller than the glyph
// count when entries lack an outline.
int32_t CountType1Outlines(const Type1GlyphManager* manager) {
  int32_t count = 0;
  if (manager)
    for (const Type1GlyphEntry& entry : manager->glyphs) count += entry.outline ? 1 : 0;
  return count;
}

Type1GlyphEntry* GetType1Glyph(Type1GlyphManager* manager, int32_t glyph) {
  return ValidGlyph(manager, glyph) ? &manager->glyphs[size_t(glyph)] : nullptr;
}

float GetType1ScaleFactor(const Type1GlyphManager* manager, float size) {
  const double m0 = manager ? manager->fontMatrix[0] : 0.001;
  // Same value as DivisorFor, but accepts a null manager, for which 0.001 is assumed, and gives 1
  // for a size of 0.
  return m0 != 0 && size != 0 ? float(1.0 / (size * m0)) : 1.0f;
}

// Searches the entries in order, so when two glyphs share a code the lower glyph number wins.
int32_t MapCodeToGlyphNumberType1(Type1GlyphManager* manager, int32_t code, GlyphInfo* info) {
  if (manager) {
    for (size_t g = 0; g < manager->glyphs.size(); ++g) {
      const Type1GlyphEntry& entry = manager->glyphs[g];
      for (int i = 0; i < entry.codeCount; ++i) {
        if (entry.codes[i] != code) continue;
        // The caller's info stays untouched when the glyph has no outline or the code is not
        // found.
        if (info && entry.outline) *info = entry.info;
        return int32_t(g);
      }
    }
  }
  LogError(kModule, __LINE__, "MapCodeToGlyphNumberType1 %ld", long(code));
  // An unknown code comes back unchanged, so the result may lie outside the glyph list;
  // Type1SeacCallback and DrawGlyphType1 check it before use.
  return code;
}

// Draws one part of an accented character, found by its code, at the position and divisor of the
// drawing in progress. The context is the manager that DrawGlyphType1 passed along.
void Type1SeacCallback(void* context, float divisor, int32_t code, int16_t x, int16_t y) {
  Type1GlyphManager* manager = static_cast<Type1GlyphManager*>(context);
  const int32_t glyph = MapCodeToGlyphNumberType1(manager, code, nullptr);
  if (!ValidGlyph(manager, glyph)) return;
  Handle outline = manager->glyphs[size_t(glyph)].outline;
  if (!outline) return;
  // No callback is passed on here, so a part that is itself an accented character cannot call back
  // and recurse without end.
  InterpretGlyphOutline(OutlineBytes(outline), size_t(GetHandleSize(outline)), nullptr, divisor,
                        x, y, false, nullptr, nullptr, nullptr, nullptr);
}

void DrawGlyphType1(Type1GlyphManager* manager, int32_t glyph, float x, float y, float size,
                    const GlyphMatrix* matrix) {
  if (!ValidGlyph(manager, glyph)) {
    LogError(kModule, __LINE__, "DrawGlyphType1 idGlyphe %d hors borne", int(glyph));
    // A number outside the list is made visible on the page, whereas a valid glyph without an
    // outline draws nothing.
    DrawMissingGlyphNumber(glyph, int16_t(x), int16_t(y));
    return;
  }
  Handle outline = manager->glyphs[size_t(glyph)].outline;
  if (!outline) return;
  InterpretGlyphOutline(OutlineBytes(outline), size_t(GetHandleSize(outline)), matrix,
                        DivisorFor(manager, size), x, y, false, Type1SeacCallback, manager,
                        nullptr, nullptr);
}

bool GetType1GlyphBounds(Type1GlyphManager* manager, int32_t glyph, float x, float y, float size,
                         FloatRect* box) {
  if (!ValidGlyph(manager, glyph)) return false;
  Type1GlyphEntry& entry = manager->glyphs[size_t(glyph)];
  if (!entry.outline) return false;
  FloatRect& cached = entry.info.cachedBounds;
  // Equal left and right mean not measured yet. A glyph with no width stays in that state and is
  // measured again on the next call.
  if (cached.right == cached.left) {
    MeasureGlyphOutline(OutlineBytes(entry.outline), size_t(GetHandleSize(entry.outline)),
                        nullptr, DivisorFor(manager, 1000), 0, 0, &cached, nullptr, nullptr);
  }
  // The cache is taken at size 1000 with the origin at 0, so one measurement serves any size and
  // position: a cached right edge of 600 at size 12 and x = 100 gives 600 * 0.012 + 100 = 107.2.
  const float scale = size * 0.001f;
  const FloatRect result{cached.left * scale + x, cached.top * scale + y,
                         cached.right * scale + x, cached.bottom * scale + y};
  if (box) *box = result;
  // The box is filled in even when the result is false because the glyph has no width.
  return result.right > result.left;
}

bool MeasureType1GlyphAsBar(Type1GlyphManager* manager, int32_t glyph, float x, float y,
                            float size, float tolerance, float* leftX, float* leftCentreY,
                            float* rightX, float* rightCentreY, float* thickness) {
  if (!ValidGlyph(manager, glyph)) return false;
  Handle outline = manager->glyphs[size_t(glyph)].outline;
  if (!outline) return false;
  return MeasureOutlineAsBar(OutlineBytes(outline), size_t(GetHandleSize(outline)),
                             DivisorFor(manager, size), x, y, tolerance, leftX, leftCentreY,
                             rightX, rightCentreY, thickness);
}

// Counts only glyphs that have an outline: if these are glyphs 0, 2 and 5, n = 1 gives 2 and n = 3
// gives -1.
int32_t GetNthType1Glyph(const Type1GlyphManager* manager, int32_t n) {
  if (!manager || n < 0) return -1;
  for (size_t g = 0; g < manager->glyphs.size(); ++g) {
    if (!manager->glyphs[g].outline) continue;
    if (n-- == 0) return int32_t(g);
  }
  return -1;
}

// Hands out a glyph's outline once; later calls give null. The manager still owns the handle and
// disposes it in FreeType1Manager, so the receiver must not dispose it or use it after that.
Handle TakeType1GlyphForOCR(RecFont* record, int32_t glyph) {
  if (!record || !ValidGlyph(record->type1Manager, glyph)) return nullptr;
  Type1GlyphEntry& entry = record->type1Manager->glyphs[size_t(glyph)];
  if (entry.givenToOCR) return nullptr;
  entry.givenToOCR = 1;
  return entry.outline;
}

void ResetType1GlyphInfo(Type1GlyphManager* manager) {
  if (!manager) return;
  // Works on the info alone: outlines and codes stay, and so does givenToOCR, so a glyph already
  // handed out is not offered again after a reset.
  for (Type1GlyphEntry& entry : manager->glyphs) ClearGlyphIdentification(&entry.info);
}
