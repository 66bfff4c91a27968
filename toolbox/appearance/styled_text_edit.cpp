// Styled text strings set into and taken from an extended TextEdit record,
// and the string operations that go through a temporary record.
#include "toolbox/appearance/styled_text_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/appearance/extended_te_display.h"
#include "toolbox/appearance/extended_te_layout.h"
#include "toolbox/appearance/extended_te_styles.h"

namespace {

// Text and selection replaced without touching the styles.
bool ReplaceText(ExtendedTEHandle te, const char* bytes, int32_t length) {
  Handle fresh = NewHandleGuarded(length);
  if (!fresh) return false;
  if (length > 0) std::memcpy(*fresh, bytes, size_t(length));
  ExtendedTERecord* r = *te;
  if (r->hText) DisposeHandleGuarded(r->hText);
  r->hText = fresh;
  r->teLength = length;
  Extended_TESetSelectRaw(te, length, length);
  return true;
}

// A record to pass a string through; null when short of memory.
ExtendedTEHandle TemporaryRecord() {
  Rect box{0, 0, 32000, 32000};
  ExtendedTEHandle te = Extended_TEStyleNew(&box, &box);
  if (te && !(*te)->hStyle) {
    Extended_TEDispose(te);
    return nullptr;
  }
  return te;
}

}  // namespace

void TESetStyledTextData(ExtendedTEHandle te, const char* bytes, int32_t length,
                         const TextStyle* defaultStyle) {
  if (!te) return;
  if (!bytes || length <= 0) {
    Extended_TESetSelectRaw(te, 0, (*te)->teLength);
    Extended_TESelView(te);
    Extended_TEDelete(te);
    if (defaultStyle) {
      Extended_TESetSelectRaw(te, 0, (*te)->teLength);
      Extended_TESetTextStyle(kTEStyleAll, defaultStyle, false, te);
    }
    Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
    return;
  }
  std::vector<char> copy(bytes, bytes + length);
  copy.push_back('\0');
  StyleRecord* styles = CvtTextDataToStyleHandle(copy.data());
  if (styles) {
    const char* plain = GetStyledTextPlainText(copy.data());
    if (!ReplaceText(te, plain, int32_t(std::strlen(plain)))) {
      DisposeStyleRecord(styles);
      return;
    }
    if ((*te)->hStyle) {
      DisposeStyleRecord((*te)->hStyle);
      (*te)->hStyle = styles;
    } else {
      DisposeStyleRecord(styles);
    }
  } else {
    if (!ReplaceText(te, bytes, length)) return;
    if (StyleRecord* record = (*te)->hStyle) {
      TextStyle style = defaultStyle ? *defaultStyle : TextStyle{0, 0, 0, RGBColor{0, 0, 0}};
      if (style.tsSize == 0) style.tsSize = 12;
      int16_t resolution = gStyledTextReading.resolution > 0 ? gStyledTextReading.resolution : 72;
      style.tsSize = int16_t(std::clamp(int32_t(style.tsSize) * resolution / 72, -32767, 32767));
      ResetStyleRecord(&style, record, length, te);
    }
  }
  Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
}

std::string TEGetStyledTextData(TextStyle* out, ExtendedTEHandle te) {
  if (!te) return std::string();
  if (out) Extended_TEGetStyle(0, out, nullptr, nullptr, te);
  std::string bytes;
  if ((*te)->hStyle) {
    Handle header = WriteStyledTextHeader((*te)->hStyle, out);
    if (header && GetHandleSize(header) > 0) bytes.assign(*header, size_t(GetHandleSize(header)));
    if (header) DisposeHandle(header);
  }
  const ExtendedTERecord* r = *te;
  if (r->hText && r->teLength > 0) bytes.append(*r->hText, size_t(r->teLength));
  return bytes;
}

void TEApplyStyledTextData(ExtendedTEHandle te, const char* text, int32_t offset,
                           const TextStyle* defaultStyle) {
  if (!te || !(*te)->hStyle || !text) return;
  std::vector<char> copy(text, text + std::strlen(text) + 1);
  StyleRecord* piece = CvtTextDataToStyleHandle(copy.data());
  const int32_t n = GetStyledTextPlainLength(copy.data());
  if ((!piece || piece->nRuns == 0 || piece->runs[0].start != 0) && defaultStyle) {
    if (!piece) {
      piece = NewStyleRecord();
      ResetStyleRecord(defaultStyle, piece, n, nullptr);
    } else {
      StyleEntry entry = StyleEntryOf(defaultStyle);
      int32_t index = AddStyle(&entry, piece, nullptr);
      if (index >= 0 && InsertRunSlot(0, piece)) {
        piece->runs[0] = StyleRun{0, int16_t(index)};
        ++piece->styles[index].useCount;
      }
    }
  }
  if (piece && piece->nRuns > 0) {
    ShiftRuns(0, std::max(offset, 0), piece);
    MergeStyledRuns(piece, std::max(offset, 0), (*te)->hStyle);
    Extended_TECalText(-1, -1, 0, te, nullptr, nullptr);
  }
  DisposeStyleRecord(piece);
}

void ScaleTEStyleSizes(ExtendedTEHandle te, float factor) {
  if (!te || factor == 1.0f || !(*te)->hStyle) return;
  StyleRecord* styles = (*te)->hStyle;
  for (int32_t i = 0; i < styles->nStyles && styles->styles; ++i) {
    float size = styles->styles[i].size * factor;
    styles->styles[i].size = std::clamp(size, -32767.0f, 32767.0f);
  }
}

std::string NormalizeStyledText(const char* text, const TextStyle* defaultStyle) {
  if (!text) return std::string();
  StyledTextAtPoints points;
  ExtendedTEHandle te = TemporaryRecord();
  if (!te) return text;
  TESetStyledTextData(te, text, int32_t(std::strlen(text)), defaultStyle);
  std::string result = TEGetStyledTextData(nullptr, te);
  Extended_TEDispose(te);
  return result;
}

void ScaleStyledTextSizes(Handle text, float factor) {
  if (!text || factor == 1.0f || GetHandleSize(text) <= 0 || (*text)[0] != 0x01) return;
  StyledTextAtPoints points;
  // A string whose header cannot be read is left as it is.
  std::vector<char> copy(*text, *text + GetHandleSize(text));
  copy.push_back('\0');
  StyleRecord* probe = CvtTextDataToStyleHandle(copy.data());
  if (!probe) return;
  DisposeStyleRecord(probe);
  ExtendedTEHandle te = TemporaryRecord();
  if (!te) return;
  TESetStyledTextData(te, *text, int32_t(GetHandleSize(text)), nullptr);
  ScaleTEStyleSizes(te, factor);
  std::string scaled = TEGetStyledTextData(nullptr, te);
  Extended_TEDispose(te);
  SetHandleSize(text, Size(scaled.size()));
  if (MemError() == noErr && !scaled.empty()) std::memcpy(*text, scaled.data(), scaled.size());
}
