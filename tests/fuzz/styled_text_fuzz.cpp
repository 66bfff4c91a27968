// Styled text strings: the input is read as a string, normalised, cut,
// inserted into itself, read at offsets, scaled, set into a styled record
// and pasted there with a 'styl' block made of its own bytes.
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/quiet_interface.h"
#include "toolbox/appearance/extended_te_styles.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/appearance/styled_text_edit.h"
#include "toolbox/core/startup.h"
#include "toolbox/graphics/offscreen.h"

namespace {

void Prepare() {
  static bool done = [] {
    fuzz::QuietInterface();
    LoadUnicodeApi();
    InitQuickDrawGlobals();
    InstallOffscreenServices();
    if (GWorldPtr port = NewGWorld(16, 16, 24)) SetPort(port);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  Prepare();
  // Four bytes of parameters, then the string (cut at its first zero byte).
  const int32_t a = data[0], b = data[1];
  const float factor = 0.25f * float(data[2] % 16);
  const uint8_t selector = data[3];
  std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  text.resize(std::strlen(text.c_str()));
  const TextStyle fallback = {3, uint8_t(selector & 0x7F), int16_t(selector % 40), RGBColor{1, 2, 3}};

  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  DisposeStyleRecord(CvtTextDataToStyleHandle(copy.data()));

  const int32_t length = GetStyledTextPlainLength(text.c_str());
  std::string normal = NormalizeStyledText(text.c_str(), &fallback);
  std::string piece = CopyStyledTextRange(text.c_str(), a, b, (selector & 1) ? &fallback : nullptr);
  std::string cut = DeleteStyledTextRange(text.c_str(), b, a, length);
  std::string joined = InsertStyledText(piece.c_str(), GetStyledTextPlainLength(piece.c_str()), cut.c_str(), a,
                                        GetStyledTextPlainLength(cut.c_str()));
  TextStyle style{};
  GetStyledTextStyleAt(joined.c_str(), b, &style);
  Handle h = NewHandle(Size(normal.size()));
  if (h) {
    if (!normal.empty()) std::memcpy(*h, normal.data(), normal.size());
    ScaleStyledTextSizes(h, factor);
    DisposeHandle(h);
  }

  Rect box{0, 0, 32000, int16_t(20 + selector)};
  ExtendedTEHandle te = Extended_TEStyleNew(&box, &box);
  if (!te) return 0;
  TESetStyledTextData(te, text.data(), int32_t(text.size()), (selector & 2) ? &fallback : nullptr);
  TEApplyStyledTextData(te, joined.c_str(), a, (selector & 4) ? &fallback : nullptr);
  // The input's own bytes as a 'styl' block pasted at the caret.
  Handle scrap = NewHandle(Size(size - 4));
  if (scrap) {
    if (size > 4) std::memcpy(*scrap, data + 4, size - 4);
    Extended_TESetSelectRaw(te, a, a);
    Extended_TEInsertWithStyles("xyz", 3, scrap, te);
    DisposeHandle(scrap);
  }
  Extended_TESetSelectRaw(te, b, a);
  TextStyle bold = {0, 1, 2, RGBColor{0, 0, 0}};
  Extended_TESetTextStyle(int16_t(selector & 0x3F), &bold, false, te);
  Handle built = BuildStyleScrap((*te)->hStyle, b, a + b, te, &(*te)->txStyle);
  if (built) {
    Extended_TESetSelectRaw(te, 0, 0);
    Extended_TEInsertWithStyles("ab", 2, built, te);
    DisposeHandle(built);
  }
  Extended_TESetSelectRaw(te, a, b);
  Extended_TEDelete(te);
  std::string back = TEGetStyledTextData(&style, te);
  Extended_TEDispose(te);
  return 0;
}
