/*
 * Builds the MusicXML text line by line. The printf-style writers expand their arguments through
 * FormatList and pass the text to WriteXMLLine, which adds tabs and the line end;
 * AppendToOutputHandle then stores the bytes in the memory handle or the file. All of them share
 * gXml, whose depth the open and close calls must keep balanced. A failed write or growth sets
 * gXml.failed, which nothing here clears, so the caller can test it at the end. The remaining
 * functions turn lengths, colours, fonts and UTF-16 texts into attribute values and escaped
 * content.
 */
#include "recognised/musicxml/xml_lines.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "pdfcapture/capture.h"
#include "toolbox/core/text_encoding.h"

// Starts zeroed, as a global: with neither output nor file set, text is dropped without setting
// failed.
MusicXMLWriterState gXml;

namespace {

// Spare bytes added at each growth, so that short lines seldom resize the handle.
constexpr int32_t kHandleGrowth = 65536;

// Formats twice, first to measure and then into a string of that size. The measuring pass gets a
// copy because vsnprintf uses up its argument list. A formatting error gives the same empty string
// as an empty result.
std::string FormatList(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  // One byte more for the terminator vsnprintf writes; the resize below drops it again.
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(length));
  return text;
}

// An instruction ends at the first "?>": a text that holds one would end
// it early and leave the rest as broken markup.
std::string WithoutInstructionEnd(std::string text) {
  // Turns "?>" into "? >". The search resumes at the moved ">", past the pair just split.
  for (size_t at = text.find("?>"); at != std::string::npos; at = text.find("?>", at + 2)) text.insert(at + 1, " ");
  return text;
}

// Only the body has its end marks split; opening and closing are written as given. A null opening
// or closing is left out, which lets one instruction be spread over several calls.
void WriteExtension(bool always, const char* opening, const std::string& body, const char* closing) {
  if (!always && !gXml.allowExtensions) return;
  if (opening) WriteXMLLine(opening);
  WriteXMLLine(WithoutInstructionEnd(body).c_str());
  if (closing) WriteXMLLine(closing);
}

}  // namespace

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatList(format, args);
  va_end(args);
  return text;
}

// The handle takes precedence over the file when both are set.
void AppendToOutputHandle(const char* bytes, size_t length) {
  if (length == 0) return;
  if (!gXml.output) {
    if (gXml.file && std::fwrite(bytes, 1, length, gXml.file) != length) gXml.failed = true;
    return;
  }
  // Summed in 64 bits and with the growth included, so that neither end nor capacity below can
  // overflow 32 bits.
  if (int64_t(gXml.position) + int64_t(length) + kHandleGrowth > INT32_MAX) {
    gXml.failed = true;
    return;
  }
  const int32_t end = gXml.position + int32_t(length);
  // Capacity stays above the end of the text. From an empty handle, 10 bytes give end 10 and
  // capacity 65546.
  if (end >= gXml.capacity) {
    const int32_t capacity = end + kHandleGrowth;
    SetHandleSizeBudget(gXml.output, capacity);
    if (gMemErr != noErr || GetHandleSize(gXml.output) < capacity) {
      // The text stops here: what is written stays, the result says it
      // is incomplete.
      gXml.failed = true;
      return;
    }
    gXml.capacity = capacity;
  }
  // The handle is dereferenced only here, after the resize, which may have moved its block.
  std::memcpy(*gXml.output + gXml.position, bytes, length);
  gXml.position = end;
}

// The text is not escaped here, so callers pass finished markup. A negative depth counts as 0.
void WriteXMLLine(const char* text) {
  std::string line(size_t(std::max<int16_t>(gXml.depth, 0)), '\t');
  line += text;
  line += "\r\n";
  AppendToOutputHandle(line.data(), line.size());
}

void PrintXMLLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatList(format, args);
  va_end(args);
  WriteXMLLine(text.c_str());
}

void PrintXMLLineOpen(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatList(format, args);
  va_end(args);
  WriteXMLLine(text.c_str());
  // Raised after the write, so the opening tag keeps its parent's indentation.
  ++gXml.depth;
}

void CloseXMLLine(const char* text) {
  // Lowered before the write, so the closing tag lines up with its opening tag.
  --gXml.depth;
  WriteXMLLine(text);
}

// The extensions switch is read at each call, so it must not change between this and the matching
// CloseExtensionPI, or half an instruction is written.
void OpenExtensionPI(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatList(format, args);
  va_end(args);
  WriteExtension(false, "<?Talvex", text, nullptr);
}

void CloseExtensionPI(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatList(format, args);
  va_end(args);
  WriteExtension(false, nullptr, text, "?>");
}

void PrintExtensionPI(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatList(format, args);
  va_end(args);
  WriteExtension(false, "<?Talvex", text, "?>");
}

void PrintExtensionPIAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatList(format, args);
  va_end(args);
  WriteExtension(true, "<?Talvex", text, "?>");
}

// Pixels over scale are points, 72 to the inch of 25.4 mm. With scale 2 and millimeters 7, 144
// pixels are 25.4 mm, or about 145.14 tenths. The negated tests also catch NaN.
float ToTenths(float pixels) {
  if (!(gXml.scale > 0) || !(gXml.millimeters > 0)) return 0;
  const float millimetres = float(double(pixels) * 25.4 / (double(gXml.scale) * 72.0));
  const float tenths = millimetres * 40.0f / gXml.millimeters;
  return std::isfinite(tenths) ? tenths : 0;
}

std::string FormatColorAttribute(const RGBColor* color) {
  if (!color || (color->red == 0 && color->green == 0 && color->blue == 0)) return std::string();
  // Channels hold 16 bits and the high byte is written: 0xFFFF, 0x8000, 0 gives #FF8000.
  return Format(" color=\"#%02X%02X%02X\"", color->red >> 8, color->green >> 8, color->blue >> 8);
}

std::string FormatTextStyleAttributes(int32_t font, int16_t style, float size, const RGBColor* color,
                                      float rotation) {
  std::string rotationText;
  if (rotation != 0 && std::isfinite(rotation)) {
    // Brings angles past a half turn into negative form: 270 is written as -90.00.
    if (rotation > 180) rotation -= 360;
    rotationText = Format(" rotation=\"%.2f\"", rotation);
  }
  char name[256] = "";
  int16_t flags = style;
  // The mapping may change the flags as well as the name, so weight and style are read from flags
  // afterwards, not from the style argument.
  if (gXml.document) MapFontToSystemFont(gXml.document, font, &flags, name);
  std::string escaped;
  AppendXmlEscaped(&escaped, name, XmlEscapeForm::kEntities);
  std::string text = Format("font-family=\"%s\"", escaped.empty() ? "Times New Roman" : escaped.c_str());
  if (size > 0 && gXml.scale > 0) {
    // Pixels to whole points, halves rounded up: size 25 at scale 2 is 12.5 and gives 13. A result
    // outside 1 to 9999 writes no size.
    const double points = std::floor(double(size) / gXml.scale + 0.5);
    if (points >= 1 && points < 10000) text += Format(" font-size=\"%d\"", int(points));
  }
  text += Format(" font-weight=\"%s\" font-style=\"%s\"%s%s", (flags & 1) ? "bold" : "normal",
                 (flags & 2) ? "italic" : "normal", FormatColorAttribute(color).c_str(), rotationText.c_str());
  return text;
}

// The escaper returns a block this function owns, so it is copied and released here.
std::string EscapedText(Handle text) {
  if (!text) return std::string();
  char* escaped = XmlEscapeUnicodeHandle(text);
  std::string result = escaped ? escaped : "";
  if (escaped) DisposePtrBudget(escaped);
  return result;
}

// The escaper takes a handle, so the units go through a temporary one. When it cannot be allocated
// the result is empty, as for no text.
std::string EscapedUnits(const char16_t* units, size_t count) {
  if (count == 0) return std::string();
  Handle piece = NewHandle(Size(count * sizeof(char16_t)));
  if (!piece) return std::string();
  std::memcpy(*piece, units, count * sizeof(char16_t));
  std::string escaped = EscapedText(piece);
  DisposeHandle(piece);
  return escaped;
}

// Only the text is escaped; element and type go in as they are. The text is passed as an argument,
// so a percent sign in it is not read as a format.
void WriteTextElement(const char* element, const char* type, Handle text) {
  const std::string escaped = EscapedText(text);
  if (escaped.empty()) return;
  if (type && *type)
    PrintXMLLine("<%s type=\"%s\">%s</%s>", element, type, escaped.c_str(), element);
  else
    PrintXMLLine("<%s>%s</%s>", element, escaped.c_str(), element);
}
