// Pictures to SVG: the long comments that change what is written, rotated
// Unicode text for the next text opcode and smooth outlines written as one
// path in place of their line-by-line fallback.
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolbox/graphics/svg.h"
#include "toolbox/graphics/svg/svg_picture_walk.h"

namespace svgpict {
namespace {

constexpr size_t kMaxTokenLength = 255;

// Runs of bytes above the blank within the comment's data.
struct Tokens {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  bool Next(std::string* token) {
    token->clear();
    while (at < size && data[at] <= 0x20) ++at;
    if (at >= size) return false;
    while (at < size && data[at] > 0x20) {
      if (token->size() < kMaxTokenLength) token->push_back(char(data[at]));
      ++at;
    }
    return true;
  }
  bool Long(long* value) {
    std::string token;
    if (!Next(&token)) return false;
    *value = std::strtol(token.c_str(), nullptr, 10);
    return true;
  }
  bool Float(float* value) {
    std::string token;
    if (!Next(&token)) return false;
    *value = std::strtof(token.c_str(), nullptr);
    return true;
  }
};

void UnicodeTextComment(PictureConversion* c, const uint8_t* data, size_t size) {
  if (size < 2) return;
  // Little-endian in every variant: the comment is stored as it lay in memory.
  c->pendingAngle = float(uint16_t(data[0] | (data[1] << 8)));
  c->pendingText.clear();
  for (size_t i = 2; i + 1 < size; i += 2) c->pendingText.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  c->hasPendingText = true;
}

// A START comment: the outline's parameters and segments. A long outline
// comes in several START comments before its STOP: their segments are
// joined into one path.
void OutlineStart(PictureConversion* c, const uint8_t* data, size_t size) {
  Tokens t{data, size};
  std::string start;
  t.Next(&start);
  long first = 0, kind = 0, rule = 1, unused = 0, join = 0, count = 0;
  float miter = 0;
  if (!t.Long(&first)) return;
  if (first < 255) {
    kind = first;
  } else if (first == 256) {
    if (!t.Long(&kind) || !t.Long(&rule)) return;
  } else {
    return;
  }
  if (!t.Long(&unused) || !t.Long(&join) || !t.Float(&miter) || !t.Long(&count)) return;
  if (!c->hasPendingPath) {
    c->pendingPath = BezierPathRecord{};
    c->pendingPath.joinStyle = int16_t(join);
    c->pendingPath.kind = int32_t(kind);
    c->pendingPath.fillRule = rule == 0 ? 0 : 1;
    c->pendingPath.miterLimit = miter * (c->scaleH + c->scaleV) / 2;
    c->pendingPoints.clear();
    c->hasPendingPath = true;
  }
  c->suppressLines = true;
  for (long i = 0; i < count; ++i) {
    float v[6];
    bool complete = true;
    for (float& value : v) complete = complete && t.Float(&value);
    if (!complete) break;
    BezierPoint p{};
    p.inX = MapX(*c, v[0]);
    p.inY = MapY(*c, v[1]);
    p.x = MapX(*c, v[2]);
    p.y = MapY(*c, v[3]);
    p.outX = MapX(*c, v[4]);
    p.outY = MapY(*c, v[5]);
    c->pendingPoints.push_back(p);
  }
}

void OutlineStop(PictureConversion* c) {
  if (c->hasPendingPath) {
    BezierPathRecord record = c->pendingPath;
    record.points = c->pendingPoints.data();
    record.pointCount = int32_t(c->pendingPoints.size());
    switch (record.kind) {
      case 0:
        record.closed = true;
        SVGBezierPath(&record, kSVGPaint);
        break;
      case 1:
        record.closed = false;
        SVGBezierPath(&record, kSVGFrame);
        break;
      case 2:
        record.closed = true;
        SVGBezierPath(&record, kSVGFrame);
        break;
      default: break;
    }
  }
  ReleasePendingPath(c);
}

}  // namespace

void ReleasePendingPath(PictureConversion* c) {
  c->hasPendingPath = false;
  c->pendingPath = BezierPathRecord{};
  c->pendingPoints.clear();
  c->suppressLines = false;
}

void ConvertLongComment(PictureConversion* c) {
  pictures::PictureReader& in = c->in;
  int16_t kind = in.Word();
  size_t size = uint16_t(in.Word());
  if (!in.ok || !in.Has(size)) {
    in.Fail();
    return;
  }
  const uint8_t* data = in.Here();
  in.Skip(size);
  if (kind == kCommentUnicodeText) {
    UnicodeTextComment(c, data, size);
  } else if (kind == kCommentAntialiasedPath) {
    if (size > 6 && std::memcmp(data, "START", 5) == 0)
      OutlineStart(c, data, size);
    else if (size >= 4 && std::memcmp(data, "STOP", 4) == 0)
      OutlineStop(c);
  }
}

}  // namespace svgpict
