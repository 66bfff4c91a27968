// Type 2 charstrings to GlyphOutline streams. The conversion keeps the
// operand list, the stem-hint count, the first-operator flag and the
// open-path flag across the subroutines a glyph calls, as Type 2 does.
#include <cmath>
#include <cstring>

#include "pdfcapture/outlines/glyph_outline.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/fonts/type1c_font.h"

namespace {

// Run drops a number that arrives when the list already holds this many; it is not treated as an
// error.
constexpr int kMaxOperands = 48;
// Ten levels of calls can still multiply into billions of operators when
// each subroutine calls the next many times; a glyph needing more than this
// many subroutine calls is taken as damaged.
constexpr int kMaxSubrCalls = 65536;

enum Type2Op : int {
  kHStem = 1,
  kVStem = 3,
  kVMoveTo = 4,
  kRLineTo = 5,
  kHLineTo = 6,
  kVLineTo = 7,
  kRRCurveTo = 8,
  kCallSubr = 10,
  kReturn = 11,
  kEscape = 12,
  kEndChar = 14,
  kObsoleteWidth = 15,
  kHStemHM = 18,
  kHintMask = 19,
  kCntrMask = 20,
  kRMoveTo = 21,
  kHMoveTo = 22,
  kVStemHM = 23,
  kRCurveLine = 24,
  kRLineCurve = 25,
  kVVCurveTo = 26,
  kHHCurveTo = 27,
  kShortInt = 28,
  kCallGSubr = 29,
  kVHCurveTo = 30,
  kHVCurveTo = 31,
  // Run folds a two-byte operator into one number, 12 * 256 plus its second byte. hflex thus
  // becomes 3106 and cannot collide with a one-byte operator.
  kHFlex = kEscape * 256 + 34,
  kFlex = kEscape * 256 + 35,
  kHFlex1 = kEscape * 256 + 36,
  kFlex1 = kEscape * 256 + 37,
};

// kReturned ends only the subroutine it occurs in, and CallSubr turns it back into kGoOn. kEnded
// and kFailed pass up through the nested Run calls and stop the whole glyph.
enum class Outcome { kGoOn, kReturned, kEnded, kFailed };

// One Converter serves one glyph. Run splits the bytes into numbers and operators; numbers collect
// in operand, and Operator consumes them and appends outline items to out. A subroutine call
// re-enters Run on the same object, so operands pushed by the caller are visible inside the
// subroutine and the other way round. ConvertType2Charstring sets the first four members by
// position, so their order matters.
struct Converter {
  const Type1CGlyphManager* manager;
  const CffPrivateDict* privateDict;
  std::vector<uint8_t>* out;
  double operand[kMaxOperands];
  int count = 0;
  // Stems declared so far in both directions. This fixes how many bytes follow a mask operator, so
  // stems that are not written out must still be counted.
  int hints = 0;
  // Total calls made for the glyph, not the current depth; returning from a subroutine does not
  // lower it.
  int calls = 0;
  bool firstOperator = true;
  bool pathOpen = false;

  void Value(double v) {
    uint8_t bytes[kOutlineValueSize];
    StoreOutlineValue(bytes, OutlineValueFromFloat(float(v)));
    out->insert(out->end(), bytes, bytes + kOutlineValueSize);
  }
  void Item(uint8_t opcode, std::initializer_list<double> values) {
    out->push_back(opcode);
    for (double v : values) Value(v);
  }
  void Close() {
    if (!pathOpen) return;
    out->push_back(GlyphOp::CLOSEPATH);
    out->push_back(uint8_t(FILL));
    pathOpen = false;
  }
  // The first stem, mask, move or endchar carries the advance width when
  // its operand count says so.
  void Width(bool present) {
    // Only the first call does anything, so an operator need not check whether it comes first. It
    // must run before the operands are read, because it shifts the width out of them: with
    // nominalWidthX 500, the operands 50 100 200 of an rmoveto give width 550 and leave 100 200.
    if (!firstOperator) return;
    firstOperator = false;
    double width = privateDict->defaultWidthX;
    if (present && count > 0) {
      width = privateDict->nominalWidthX + operand[0];
      std::memmove(operand, operand + 1, sizeof(double) * size_t(count - 1));
      --count;
    }
    Item(GlyphOp::HSBW, {0.0, width});
  }
  // Writes the opcode, the number of values and then absolute position and width pairs. Type 2
  // gives each position relative to the far edge of the stem before, so operands 10 20 30 5 become
  // stems at 10 (width 20) and 60 (width 5).
  void Stems(uint8_t opcode) {
    const int pairs = count / 2;
    out->push_back(opcode);
    out->push_back(uint8_t(pairs * 2));
    double edge = 0;
    for (int i = 0; i < pairs; ++i) {
      const double position = edge + operand[2 * i];
      const double width = operand[2 * i + 1];
      // A negative width is turned round: position 100 with width -20 is written as 80 and 20. The
      // edge for the next stem is still position + width, here 80.
      if (width < 0) {
        Value(position + width);
        Value(-width);
      } else {
        Value(position);
        Value(width);
      }
      edge = position + width;
    }
    hints += pairs;
  }
  void Curve(double a, double b, double c, double d, double e, double f) {
    Item(GlyphOp::RRCURVETO, {a, b, c, d, e, f});
  }

  Outcome Run(const uint8_t* cs, size_t length, int depth);
  Outcome Operator(int op, const uint8_t* cs, size_t length, size_t* position, int depth);
  Outcome CallSubr(const CffIndex* index, int32_t bias, int depth);
};

// Pops only the subroutine number and leaves the other operands for the subroutine. A number that
// selects nothing is skipped and the glyph goes on, while too deep a nesting or too many calls
// fails it.
Outcome Converter::CallSubr(const CffIndex* index, int32_t bias, int depth) {
  if (count == 0) return Outcome::kGoOn;
  const double number = operand[--count];
  if (!index) return Outcome::kGoOn;
  if (depth >= kType2MaxSubrDepth || ++calls > kMaxSubrCalls) return Outcome::kFailed;
  // Charstrings store the number less the bias: with bias 107, operand -107 selects subroutine 0.
  const double selected = std::trunc(number) + bias;
  if (!(selected >= 0) || selected >= double(index->count)) return Outcome::kGoOn;
  size_t start = 0;
  size_t end = 0;
  if (!CffIndexItem(manager->data, *index, uint32_t(selected), &start, &end)) return Outcome::kGoOn;
  const Outcome outcome = Run(manager->data.data() + start, end - start, depth + 1);
  return outcome == Outcome::kReturned ? Outcome::kGoOn : outcome;
}

Outcome Converter::Operator(int op, const uint8_t* cs, size_t length, size_t* position,
                            int depth) {
  const double* v = operand;
  switch (op) {
    case kHStem:
    case kVStem:
      Width(count % 2 == 1);
      Stems(op == kHStem ? GlyphOp::HSTEM : GlyphOp::VSTEM);
      break;
    case kHStemHM:
    case kVStemHM:
      Width(count % 2 == 1);
      hints += count / 2;
      break;
    case kHintMask:
    case kCntrMask: {
      Width(count % 2 == 1);
      hints += count / 2;
      // A mask has one bit per stem, rounded up to whole bytes, so 9 stems take 2. Operands still
      // waiting here are stems whose operator was left out, hence the count above. Moving
      // position, which is Run's own index, keeps the mask bytes from being read as operators.
      const size_t maskBytes = size_t(hints + 7) / 8;
      if (maskBytes > length - *position) return Outcome::kFailed;
      *position += maskBytes;
      break;
    }
    case kRMoveTo:
      Width(count == 3);
      // Type 2 has no closing operator; a move or endchar ends the contour before it.
      Close();
      if (count >= 2) Item(GlyphOp::RMOVETO, {v[0], v[1]});
      break;
    case kHMoveTo:
    case kVMoveTo:
      Width(count == 2);
      Close();
      if (count >= 1) Item(op == kHMoveTo ? GlyphOp::HMOVETO : GlyphOp::VMOVETO, {v[0]});
      break;
    case kRLineTo:
      for (int i = 0; i + 1 < count; i += 2) Item(GlyphOp::RLINETO, {v[i], v[i + 1]});
      pathOpen = true;
      break;
    case kHLineTo:
    case kVLineTo: {
      bool horizontal = op == kHLineTo;
      for (int i = 0; i < count; ++i, horizontal = !horizontal)
        Item(horizontal ? GlyphOp::HLINETO : GlyphOp::VLINETO, {v[i]});
      pathOpen = true;
      break;
    }
    case kRRCurveTo:
      for (int i = 0; i + 5 < count; i += 6) Curve(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
      pathOpen = true;
      break;
    case kRCurveLine: {
      int i = 0;
      // The last two operands are held back for the line: of 14, two curves use the first 12.
      for (; i + 5 < count - 2; i += 6) Curve(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
      if (i + 1 < count) Item(GlyphOp::RLINETO, {v[i], v[i + 1]});
      pathOpen = true;
      break;
    }
    case kRLineCurve: {
      int i = 0;
      // The last six operands are held back for the curve: of 10, two lines use the first 4.
      for (; i + 1 < count - 6; i += 2) Item(GlyphOp::RLINETO, {v[i], v[i + 1]});
      if (i + 5 < count) Curve(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
      pathOpen = true;
      break;
    }
    case kVVCurveTo:
    case kHHCurveTo: {
      int i = 0;
      double first = 0;
      // An odd count means a leading delta on the other axis. It belongs to the first curve only,
      // so the loop step sets it back to 0.
      if (count % 2 == 1) first = v[i++];
      for (; i + 3 < count; i += 4, first = 0) {
        if (op == kVVCurveTo)
          Curve(first, v[i], v[i + 1], v[i + 2], 0, v[i + 3]);
        else
          Curve(v[i], first, v[i + 1], v[i + 2], v[i + 3], 0);
      }
      pathOpen = true;
      break;
    }
    case kVHCurveTo:
    case kHVCurveTo: {
      bool vertical = op == kVHCurveTo;
      int i = 0;
      for (; i + 3 < count; i += 4, vertical = !vertical) {
        // Curves alternate between vertical and horizontal starts. When exactly five operands
        // remain, the fifth is the end delta that is otherwise zero, so the full curve form is
        // needed. After a horizontal start that delta is an x, hence v[4] before v[3].
        const bool last = count - i == 5;
        if (last) {
          if (vertical)
            Curve(0, v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4]);
          else
            Curve(v[i], 0, v[i + 1], v[i + 2], v[i + 4], v[i + 3]);
          break;
        }
        Item(vertical ? GlyphOp::VHCURVETO : GlyphOp::HVCURVETO, {v[i], v[i + 1], v[i + 2], v[i + 3]});
      }
      pathOpen = true;
      break;
    }
    case kFlex:
      if (count >= 12) {
        Curve(v[0], v[1], v[2], v[3], v[4], v[5]);
        Curve(v[6], v[7], v[8], v[9], v[10], v[11]);
        pathOpen = true;
      }
      break;
    case kHFlex:
      if (count >= 7) {
        Curve(v[0], 0, v[1], v[2], v[3], 0);
        // Negating v[2] brings the curve back to its starting height.
        Curve(v[4], 0, v[5], -v[2], v[6], 0);
        pathOpen = true;
      }
      break;
    case kHFlex1:
      if (count >= 9) {
        Curve(v[0], v[1], v[2], v[3], v[4], 0);
        Curve(v[5], 0, v[6], v[7], v[8], -(v[1] + v[3] + v[7]));
        pathOpen = true;
      }
      break;
    case kFlex1:
      if (count >= 11) {
        const double dx = v[0] + v[2] + v[4] + v[6] + v[8];
        const double dy = v[1] + v[3] + v[5] + v[7] + v[9];
        Curve(v[0], v[1], v[2], v[3], v[4], v[5]);
        // The eleventh operand runs along the longer axis and the other axis returns to its start:
        // with dx 100 and dy 3, the last point moves by v[10] and -3.
        if (std::fabs(dx) > std::fabs(dy))
          Curve(v[6], v[7], v[8], v[9], v[10], -dy);
        else
          Curve(v[6], v[7], v[8], v[9], -dx, v[10]);
        pathOpen = true;
      }
      break;
    // Calls and returns leave Operator before the count is reset below, so pending operands
    // survive them.
    case kCallSubr: {
      const CffPrivateDict& p = *privateDict;
      return CallSubr(p.hasSubrs ? &p.subrs : nullptr, p.subrsBias, depth);
    }
    case kCallGSubr:
      return CallSubr(&manager->globalSubrs, manager->globalBias, depth);
    case kReturn:
      return Outcome::kReturned;
    case kEndChar:
      // endchar takes no operands or four, so one or five means a width comes first. Four describe
      // an accented character built from two others.
      Width(count == 1 || count == 5);
      Close();
      if (count == 4) {
        Item(GlyphOp::SEAC, {0.0, v[0], v[1], v[2], v[3]});
      } else if (count == 0) {
        out->push_back(GlyphOp::ENDCHAR);
      }
      count = 0;
      return Outcome::kEnded;
    case kObsoleteWidth:
      Width(count >= 1);
      break;
    default:
      break;  // hints, arithmetic, storage and unknown operators
  }
  count = 0;
  return Outcome::kGoOn;
}

Outcome Converter::Run(const uint8_t* cs, size_t length, int depth) {
  size_t i = 0;
  while (i < length) {
    const uint8_t b = cs[i++];
    double value;
    if (b == kShortInt) {
      if (length - i < 2) return Outcome::kFailed;
      value = int16_t(uint16_t(cs[i] << 8 | cs[i + 1]));
      i += 2;
    } else if (b == 255) {
      if (length - i < 4) return Outcome::kFailed;
      const int32_t fixed = int32_t(uint32_t(cs[i]) << 24 | uint32_t(cs[i + 1]) << 16 |
                                    uint32_t(cs[i + 2]) << 8 | cs[i + 3]);
      value = fixed / 65536.0;
      i += 4;
    } else if (b >= 32 && b <= 246) {
      value = int(b) - 139;
    } else if (b >= 247 && b <= 254) {
      if (length - i < 1) return Outcome::kFailed;
      // The pair 247, 0 gives 108, and 254, 255 gives -1131.
      const int w = (b < 251) ? (b - 247) * 256 + cs[i] + 108 : -(b - 251) * 256 - cs[i] - 108;
      value = w;
      i += 1;
    } else {
      int op = b;
      if (b == kEscape) {
        if (length - i < 1) return Outcome::kFailed;
        op = kEscape * 256 + cs[i++];
      }
      const Outcome outcome = Operator(op, cs, length, &i, depth);
      if (outcome != Outcome::kGoOn) return outcome;
      continue;
    }
    if (count < kMaxOperands) operand[count++] = value;
  }
  return Outcome::kGoOn;
}

}  // namespace

// Converts into a local stream and appends it only on success, so a failed glyph leaves out
// unchanged.
bool ConvertType2Charstring(const Type1CGlyphManager* manager, size_t privateIndex,
                            const uint8_t* charstring, size_t length, std::vector<uint8_t>* out) {
  if (!manager || !out || privateIndex >= manager->privates.size()) return false;
  std::vector<uint8_t> stream;
  Converter converter{manager, &manager->privates[privateIndex], &stream, {}};
  if (converter.Run(charstring, length, 0) == Outcome::kFailed) return false;
  stream.push_back(GlyphOp::END);
  out->insert(out->end(), stream.begin(), stream.end());
  return true;
}
