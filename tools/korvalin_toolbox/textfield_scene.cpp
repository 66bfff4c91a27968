#include "tools/korvalin_toolbox/textfield_scene.h"

#include <cstdio>
#include <string>

#include "toolbox/appearance/classic_textedit.h"
#include "toolbox/core/scrap.h"
#include "toolbox/core/text_charsets.h"
#include "toolbox/core/window_layer.h"
#include "toolbox/graphics/fonts.h"

namespace {

constexpr int32_t kDocumentWindowKind = 106;
constexpr Rect kField = {20, 20, 140, 320};  // 300 x 120 in the window
constexpr char kFirstText[] = "Korvalin\rtext field ";
constexpr uint8_t kReturn = 13, kCtrlV = 0x16;

ToolboxWindow* gWindow = nullptr;
TEHandle gField = nullptr;

// The field's port is current while one lives.
class FieldPort {
 public:
  FieldPort() : saved_(GetPort()) {
    if (gWindow) SetPort(&gWindow->record.port);
  }
  ~FieldPort() { SetPort(saved_); }
  FieldPort(const FieldPort&) = delete;
  FieldPort& operator=(const FieldPort&) = delete;

 private:
  GrafPtr saved_;
};

}  // namespace

ToolboxWindow* OpenTextFieldWindow(const Rect* structure) {
  gWindow = NewToolboxWindow(structure, "Text field", kDocumentWindowKind);
  if (!gWindow) return nullptr;
  FieldPort port;
  ForeColor(blackColor);
  BackColor(whiteColor);
  EraseRect(&gWindow->record.port.portRect);
  if (FontCount() == 0) BuildFontList(nullptr);
  TextFont(GetThemeTextFont());
  TextSize(12);
  gField = TENew(&kField, &kField);
  if (!gField) {
    DisposeToolboxWindow(gWindow);
    gWindow = nullptr;
    return nullptr;
  }
  TESetText(kFirstText, int32_t(sizeof kFirstText - 1), gField);
  const Rect frame = {int16_t(kField.top - 2), int16_t(kField.left - 2), int16_t(kField.bottom + 2),
                     int16_t(kField.right + 2)};
  FrameRect(&frame);
  TEUpdate(&kField, gField);
  TEActivate(gField);
  ShowToolboxWindow(gWindow, true);
  return gWindow;
}

void TextFieldEvent(const EventRecord& event) {
  if (!gField) return;
  FieldPort port;
  if (event.what == keyDown || event.what == autoKey) {
    const uint8_t c = uint8_t(event.message & 0xFF);
    const bool ctrl = (event.modifiers & cmdKey) != 0;
    if (c == kReturn) {
      PrintTextFieldLine();
    } else if (c == kCtrlV || (ctrl && (c == 'v' || c == 'V'))) {
      // What another program put on the clipboard since we last looked.
      ImportClipboardToScrap();
      TEPaste(gField);
    } else if (!ctrl || c < 32) {
      TEKey(c, gField);
    }
  } else if (event.what == mouseDown) {
    Point where = event.where;
    GlobalToLocal(&where);
    if (PtInRect(where, &kField)) TEClick(where, (event.modifiers & shiftKey) != 0, gField);
  }
  TEIdle(gField);
}

void PrintTextFieldLine() {
  if (!gField) return;
  const TERecord* r = *gField;
  std::string line = "text ";
  if (r->teLength > 0) {
    int32_t count = 0;
    char* utf8 = InterfaceTextIsShiftJis() ? ShiftJisToUtf8(*r->hText, r->teLength, &count)
                                           : MacRomanToUtf8(*r->hText, r->teLength, &count);
    for (int32_t i = 0; utf8 && i < count; ++i) {
      if (utf8[i] == '\r') line += "\\r";
      else line += utf8[i];
    }
    if (utf8) DisposeTempPtr(utf8);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void CloseTextField() {
  if (!gField) return;
  {
    FieldPort port;
    TEDispose(gField);
  }
  gField = nullptr;
  gWindow = nullptr;
}
