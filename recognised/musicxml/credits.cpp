// What a recognised PDF holds beside its staves: the page free texts as
// credits, the page images as JPEG credit images or as the program's own
// picture instructions, and the lines and frames of pages without staves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdfcapture/capture.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/fonts/font_classes.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "recognised/output_services.h"
#include "recognised/musicxml/part_writing.h"
#include "recognised/musicxml/xml_lines.h"
#include "recognition/records/staff_records.h"
#include "recognition/records/word_records.h"
#include "recognition/tuning_parameters.h"
#include "toolbox/core/files.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

// Not a multiple of four, so a group of four characters may run across a line break; a reader has
// to join the lines before decoding.
constexpr int kBase64LineLength = 129;

// Pages written count from the first processed page.
long PageNumber(const RecPage* page) { return long(page->pageIndex) - gXml.document->firstPageIndex + 1; }

// Both page limits are included.
bool IsProcessed(const RecPage* page) {
  return page->pageIndex >= gXml.document->firstPageIndex && page->pageIndex <= gXml.document->lastPageIndex;
}

bool HasStaff(const RecPage* page) { return page->staves && CountStaves(page->staves) > 0; }

// Visits the pages in stored order and hands out pointers into the document's page list, so a
// visitor must not resize that list.
template <typename Visit>
void ForEachProcessedPage(Visit visit) {
  Handle pages = gXml.document->pages;
  const long count = CountPageRecords(pages);
  for (long p = 0; p < count; ++p) {
    RecPage* page = PageAt(pages, p);
    if (IsProcessed(page)) visit(page);
  }
}

// The attribute starts with its own space so that callers can join attributes directly. An unknown
// value adds nothing.
std::string JustifyAttribute(int16_t justify) {
  switch (justify) {
    case 0: return " justify=\"left\"";
    case -1: return " justify=\"right\"";
    case 1: return " justify=\"center\"";
    default: return std::string();
  }
}

// The range test protects the table lookup; a value outside 0 to 3 leaves the attribute out.
std::string ValignAttribute(int32_t valign) {
  static constexpr const char* kNames[4] = {"top", "middle", "bottom", "baseline"};
  return valign >= 0 && valign <= 3 ? Format(" valign=\"%s\"", kNames[valign]) : std::string();
}

// ---- Images ----

// The pixels of a colour image in a new offscreen; null when the image has
// none or memory is short.
GWorldPtr ImageToGWorld(const RecImage& image) {
  if (image.width <= 0 || image.height <= 0 || !image.pixels || image.isBlackAndWhite) return nullptr;
  const size_t rowBytes = size_t(image.width) * 3;
  // The pixel block must hold every row the record promises, else the copy below would read past
  // its end.
  if (size_t(GetHandleSize(image.pixels)) < rowBytes * size_t(image.height)) return nullptr;
  // A Rect has 16-bit sides, so larger images cannot be described by one.
  if (image.width > 32767 || image.height > 32767) return nullptr;
  // A Rect's order is top, left, bottom, right, which puts the height before the width.
  Rect r{0, 0, int16_t(image.height), int16_t(image.width)};
  GWorldPtr world = NewAlphaGWorld(&r);
  if (!world) return nullptr;
  uint8_t* pixels = nullptr;
  int32_t worldRowBytes = 0;
  GetGWorldBuffers(world, nullptr, &pixels, &worldRowBytes, nullptr, nullptr, nullptr, nullptr);
  const uint8_t* source = reinterpret_cast<const uint8_t*>(*image.pixels);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      // Source rows are packed at three bytes per pixel, while the offscreen's rows have their own
      // length; the two offsets must be computed separately.
      const uint8_t* rgb = source + size_t(y) * rowBytes + size_t(x) * 3;
      uint8_t* bgr = pixels + size_t(y) * size_t(worldRowBytes) + size_t(x) * 3;
      // The source is red, green, blue and the offscreen blue, green, red, so the outer two bytes
      // change places.
      bgr[0] = rgb[2];
      bgr[1] = rgb[1];
      bgr[2] = rgb[0];
    }
  }
  // The caller owns the offscreen and disposes of it.
  return world;
}

// Writes the offscreen, scaled to the box at one pixel per tenth, as a
// JPEG file of the images folder and the credit that shows it.
void WriteCreditImageFile(const RecPage* page, const FloatRect& box, GWorldPtr world, const char* imagesFolder) {
  // MusicXML 1.1 has no credit images: only the program's own
  // instruction can carry one.
  const bool instruction = gXml.version != 2;
  // Leaves before anything is created, so no image file appears that no element would name.
  if (instruction && !gXml.allowExtensions) return;
  // Rounded down to whole pixels: a box 104.7 tenths wide gives an image 104 pixels wide.
  const double width = std::floor(ToTenths(box.right - box.left));
  const double height = std::floor(ToTenths(box.bottom - box.top));
  // The negated test also refuses undefined sizes, besides boxes under one pixel and sides beyond
  // 16 bits.
  if (!(width >= 1 && height >= 1 && width <= 32767 && height <= 32767)) return;
  // Scaling makes a second offscreen, which is disposed of here; the one passed in stays the
  // caller's.
  GWorldPtr scaled = ScaleGWorld(world, width, height);
  if (!scaled) return;
  // The file is written before the element, so that a failed write leaves no credit pointing to
  // nothing.
  const std::string name = WriteImageFile(scaled, imagesFolder);
  DisposeGWorld(scaled);
  if (name.empty()) return;
  if (instruction)
    OpenExtensionPI("<credit page=\"%ld\">", PageNumber(page));
  else
    PrintXMLLineOpen("<credit page=\"%ld\">", PageNumber(page));
  // Page coordinates grow downwards and MusicXML's upwards from the bottom edge, so the top is
  // subtracted from the page height. The source holds the fixed folder images and the bare file
  // name, whatever path imagesFolder has.
  PrintXMLLine("<credit-image default-x=\"%.3f\" default-y=\"%.3f\" source=\"images/%s\" type=\"image/%s\"/>",
               ToTenths(box.left), ToTenths(page->pageHeight - box.top), name.c_str(), "jpeg");
  if (instruction)
    CloseExtensionPI("</credit>");
  else
    CloseXMLLine("</credit>");
}

// The program's picture instruction: `rows` holds height rows of width
// pixels of that many bits (1, 8 grey or 24), packed.
void WritePictureRows(const RecPage* page, const FloatRect& box, const std::vector<uint8_t>& rows, int bits,
                      int32_t width, int32_t height) {
  // The packer takes a 32-bit signed length, hence the upper limit on the rows.
  if (!gXml.allowExtensions || width <= 0 || height <= 0 || rows.empty() || rows.size() > size_t(INT32_MAX)) return;
  // The packed block belongs to this function and is released after it has been written.
  Handle packed = gRecognisedOutputServices.PackBlock(rows.data(), int32_t(rows.size()));
  if (!packed) return;
  // The packedsize attribute counts the packed bytes before base64 makes them longer. A reader
  // needs it along with the source size and bit depth to rebuild the rows.
  OpenExtensionPI(
      "<picture page=\"%ld\" default-x=\"%.3f\" default-y=\"%.3f\" x-size=\"%.3f\" y-size=\"%.3f\" "
      "colorbits=\"%s\" source-width=\"%ld\" source-height=\"%ld\" encoding=\"base64\" packing=\"%s\" "
      "packedsize=\"%ld\">",
      PageNumber(page), ToTenths(box.left), ToTenths(page->pageHeight - box.top), ToTenths(box.right - box.left),
      ToTenths(box.bottom - box.top), bits == 1 ? "bitmap" : bits == 8 ? "8bitgray" : "24bitcolor", long(width),
      long(height), "zip", long(GetHandleSize(packed)));
  WriteBase64(reinterpret_cast<const uint8_t*>(*packed), size_t(GetHandleSize(packed)));
  CloseExtensionPI("</picture>");
  DisposeHandle(packed);
}

void WritePictureExtension(const RecPage* page, const FloatRect& box, const RecImage& image, bool reversed) {
  if (!gXml.allowExtensions || image.width <= 0 || image.height <= 0 || !image.pixels) return;
  const int bits = image.isBlackAndWhite ? 1 : 24;
  // One-bit rows are filled up to whole bytes: 10 pixels take 2 bytes, against 30 bytes in colour.
  const size_t rowBytes = bits == 1 ? (size_t(image.width) + 7) / 8 : size_t(image.width) * 3;
  const size_t total = rowBytes * size_t(image.height);
  // A block shorter than its size demands is refused before the rows are copied from it.
  if (size_t(GetHandleSize(image.pixels)) < total || total > size_t(INT32_MAX)) return;
  std::vector<uint8_t> rows(total);
  const uint8_t* source = reinterpret_cast<const uint8_t*>(*image.pixels);
  for (int32_t y = 0; y < image.height; ++y) {
    // Reversed images go out last row first: with 3 rows, output row 0 comes from source row 2.
    const int32_t from = reversed ? image.height - 1 - y : y;
    std::memcpy(rows.data() + size_t(y) * rowBytes, source + size_t(from) * rowBytes, rowBytes);
  }
  WritePictureRows(page, box, rows, bits, image.width, image.height);
}

// The side of an offscreen that draws a length of the page at `scale`
// times its resolution, with a tenth more room; 0 when out of range.
int16_t DrawnSide(float length, int scale) {
  // The negated test refuses an undefined length as well; the resulting 0 makes NewDrawingWorld
  // return null.
  if (!(length > 0 && length < 8000)) return 0;
  // The scaled length is cut to whole pixels before the extra tenth is added: 50.3 at scale 4
  // gives 201, then 221.
  return int16_t(int(float(int(length * float(scale))) * 1.1f));
}

// A white 24-bit offscreen of that size, made the current port (the
// previous one in *previous); null when none could be made.
GWorldPtr NewDrawingWorld(int16_t width, int16_t height, GrafPtr* previous) {
  *previous = GetPort();
  if (width <= 0 || height <= 0) return nullptr;
  GWorldPtr world = NewGWorldAtScaleOne(width, height, 24);
  if (!world) {
    SetPort(*previous);
    return nullptr;
  }
  // From here on drawing goes into the new offscreen. The caller has to set *previous again before
  // disposing of it, or the current port would be one that no longer exists.
  SetPort(reinterpret_cast<GrafPtr>(world));
  Rect all{0, 0, height, width};
  EraseRect(&all);
  return world;
}

// An offscreen drawn from the page goes out as a JPEG credit image with
// write images, else as a picture instruction of its grey pixels.
void ExportOffscreenImage(const RecPage* page, const FloatRect& box, GWorldPtr world, bool writeImages,
                          const char* imagesFolder) {
  // Both ways leave the offscreen to the caller, who disposes of it afterwards.
  if (writeImages) {
    WriteCreditImageFile(page, box, world, imagesFolder);
    return;
  }
  Rect bounds{};
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  GetGWorldBuffers(world, &bounds, &pixels, &rowBytes, nullptr, nullptr, nullptr, nullptr);
  const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (!pixels || width <= 0 || height <= 0) return;
  // The grey rows are packed without padding, one byte per pixel, as WritePictureRows expects.
  std::vector<uint8_t> rows(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * size_t(rowBytes);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* bgr = row + size_t(x) * 3;
      // The weights add up to 100, so white stays 255 and the result fits a byte; pure red gives
      // 255 * 30 / 100 = 76.
      rows[size_t(y) * size_t(width) + size_t(x)] = uint8_t((bgr[2] * 30 + bgr[1] * 59 + bgr[0] * 11) / 100);
    }
  }
  WritePictureRows(page, box, rows, 8, width, height);
}

// An image whose shape is an outline, drawn at four times the page's
// resolution.
void WriteOutlineImage(const RecPage* page, const PDFObject& object, bool writeImages, const char* imagesFolder) {
  const FloatRect box = object.image.box;
  GrafPtr previous = nullptr;
  // A box side that is empty or out of range gives no offscreen, and the image is left out.
  GWorldPtr world = NewDrawingWorld(DrawnSide(box.right - box.left, 4), DrawnSide(box.bottom - box.top, 4), &previous);
  if (!world) return;
  const double* m = object.image.imageMatrix;
  // The image's matrix is enlarged four times and its origin moved to the corner of the box: with
  // the box's left at 100, an image at 110 starts at pixel 40. Without a matrix, the object's own
  // position is used with a plain scale of 4.
  const double matrix[6] = {m ? m[0] * 4 : 4, m ? m[1] * 4 : 0, m ? m[2] * 4 : 0, m ? m[3] * 4 : 4,
                            ((m ? m[4] : object.x) - box.left) * 4, ((m ? m[5] : object.y) - box.top) * 4};
  DrawImageObject(gXml.document, object.image.imageIndex, 0, 0, matrix);
  // The port goes back before the export, and so before the offscreen is disposed of.
  SetPort(previous);
  ExportOffscreenImage(page, box, world, writeImages, imagesFolder);
  DisposeGWorld(world);
}

// A character of a graphic font (a logo, an ornament) as an image, drawn
// at four times the page's resolution.
void WriteGraphicCharImage(const RecPage* page, const PDFObject& object, bool writeImages, const char* imagesFolder) {
  const PDFCharData& c = object.character;
  // Box and scale are local copies because GetCharBounds receives pointers to them; the object
  // itself stays unchanged.
  FloatRect box = c.box;
  float scale = c.horizontalScale;
  // The stored box is used if it has a width. Otherwise the character is measured, and if that
  // fails it is left out.
  if (box.right - box.left <= 0 &&
      !GetCharBounds(gXml.document, uint16_t(c.charCode), c.unicode, c.charX, c.charY, c.fontSize, c.fontIndex,
                     &scale, c.textMatrix, &box))
    return;
  GrafPtr previous = nullptr;
  GWorldPtr world = NewDrawingWorld(DrawnSide(box.right - box.left, 4), DrawnSide(box.bottom - box.top, 4), &previous);
  if (!world) return;
  if (gXml.debug) PrintXMLLine("<!--===Font image #%ld ==-->", long(object.pdfIndex));
  // Size and position get the same factor of 4 as the offscreen, and the position is taken from
  // the box's corner: a character 5 units right of it is drawn at pixel 20.
  DrawDocumentChar(gXml.document, uint16_t(c.charCode), c.unicode, c.fontSize * 4, (c.charX - box.left) * 4,
                   (c.charY - box.top) * 4, c.fontIndex, nullptr);
  SetPort(previous);
  ExportOffscreenImage(page, box, world, writeImages, imagesFolder);
  DisposeGWorld(world);
}

void WritePageImage(const RecPage* page, const PDFObject& object, bool writeImages, const char* imagesFolder) {
  Handle images = gXml.document->images;
  const long count = images ? long(size_t(GetHandleSize(images)) / sizeof(RecImage)) : 0;
  // This covers a document without images too, since the count is then 0.
  if (object.image.imageIndex < 0 || object.image.imageIndex >= count) return;
  const RecImage image = reinterpret_cast<const RecImage*>(*images)[object.image.imageIndex];
  const float least = GetTuningParameterValue(TailleMinImageExport, 16.f);
  // Small black-and-white images are left out, as are those whose object is not enabled. With the
  // default of 16, a 12 x 200 image is skipped because both sides must reach the limit; colour
  // images are not tested.
  if (image.isBlackAndWhite && !(object.enabled && image.width >= least && image.height >= least)) return;
  if (gXml.debug) PrintXMLLine("<!--===Image #%ld ==-->", long(object.pdfIndex));
  // An outline is drawn rather than copied, so it is handled before the test for pixels.
  if (image.outline) {
    WriteOutlineImage(page, object, writeImages, imagesFolder);
    return;
  }
  if (!image.pixels) return;
  if (!writeImages) {
    // A positive vertical scale in the image's matrix turns the row order round.
    WritePictureExtension(page, object.image.box, image, image.matrix[3] > 0);
    return;
  }
  GWorldPtr world = ImageToGWorld(image);
  if (!world) return;
  WriteCreditImageFile(page, object.image.box, world, imagesFolder);
  DisposeGWorld(world);
}

bool IsWhite(uint16_t red, uint16_t green, uint16_t blue) { return red == 0xFFFF && green == 0xFFFF && blue == 0xFFFF; }

// Takes page coordinates and turns the two y values to count from the bottom edge. The colour is a
// ready attribute text, or empty for none.
void WriteGraphicLine(const RecPage* page, float x1, float y1, float x2, float y2, float width,
                      const std::string& color) {
  PrintExtensionPI(
      "<graphic-line page=\"%ld\" x-start=\"%.3f\" y-start=\"%.3f\" x-end=\"%.3f\" y-end=\"%.3f\" "
      "width=\"%.3f\"%s></graphic-line>",
      PageNumber(page), ToTenths(x1), ToTenths(page->pageHeight - y1), ToTenths(x2), ToTenths(page->pageHeight - y2),
      ToTenths(width), color.c_str());
}

void WriteFrameGraphic(const RecPage* page, const PDFFrameData& frame) {
  // White frames are dropped, and the comparison keeps just the drawing modes from STROKE to
  // XORFILL.
  if (IsWhite(frame.red, frame.green, frame.blue) || frame.drawMode < STROKE || frame.drawMode > XORFILL) return;
  // The two corners may come in either order.
  float left = std::min(frame.x1, frame.x2), right = std::max(frame.x1, frame.x2);
  float top = std::min(frame.y1, frame.y2), bottom = std::max(frame.y1, frame.y2);
  if (frame.drawMode == STROKE) {
    // A stroke lies half on each side of its path, so the painted area is larger: from 10 to 50
    // with a width of 4 it covers 8 to 52.
    const float half = frame.lineWidth / 2;
    left -= half, right += half, top -= half, bottom += half;
  }
  const RGBColor rgb{frame.red, frame.green, frame.blue};
  const std::string color = FormatColorAttribute(&rgb);
  // Ten tenths are one staff space. A thinner frame is written as a line along its middle, with
  // the thin side as the line's width. The height is tested first, so a tiny square becomes a
  // horizontal line.
  if (ToTenths(bottom - top) < 10) {
    const float middle = (top + bottom) / 2;
    WriteGraphicLine(page, left, middle, right, middle, bottom - top, color);
  } else if (ToTenths(right - left) < 10) {
    const float middle = (left + right) / 2;
    WriteGraphicLine(page, middle, top, middle, bottom, right - left, color);
  } else {
    PrintExtensionPI(
        "<graphic-frame page=\"%ld\" x-start=\"%.3f\" y-start=\"%.3f\" x-end=\"%.3f\" y-end=\"%.3f\" "
        "width=\"%.3f\" mode=\"%s\"%s></graphic-frame>",
        PageNumber(page), ToTenths(left), ToTenths(page->pageHeight - top), ToTenths(right),
        ToTenths(page->pageHeight - bottom), ToTenths(frame.lineWidth), frame.drawMode == STROKE ? "stroke" : "fill",
        color.c_str());
  }
}

}  // namespace

void WriteBase64(const uint8_t* bytes, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(length * 4 / 3 + length / 96 + 8);
  size_t column = 0;
  // Adds one character and breaks the line after the 129th, so the column has to be kept across
  // calls.
  auto put = [&](char c) {
    text += c;
    if (++column == kBase64LineLength) {
      text += '\n';
      column = 0;
    }
  };
  // Holds the bits not yet written in its low end. Older bits shift out at the top harmlessly,
  // because the mask takes six at a time.
  uint32_t buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    buffer = (buffer << 8) | bytes[i];
    bits += 8;
    // Three bytes give four characters: 4D 61 6E becomes TWFu. At most four bits stay behind for
    // the next byte.
    while (bits >= 6) {
      bits -= 6;
      put(kAlphabet[(buffer >> bits) & 0x3F]);
    }
  }
  // Two or four bits left over are filled with zeros on the right: the single byte 4D gives T,
  // then its last bits 01 become 010000, which is Q.
  if (bits > 0) put(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
  text += "==\n";
  AppendToOutputHandle(text.data(), text.size());
}

// Returns the bare file name without its folder, or an empty string on any failure. The offscreen
// stays the caller's.
std::string WriteImageFile(GWorldPtr world, const char* imagesFolder) {
  const std::string name = FindFreeImageName(imagesFolder);
  if (name.empty() || !world) return std::string();
  const std::string path = std::string(imagesFolder) + "/" + name;
  FILE* file = OpenFileUtf8(path.c_str(), "wb");
  if (!file) return std::string();
  bool written = WriteGWorldImage("jpg", world, file);
  // The close comes first in the expression so that it runs even after a failed encoding; it can
  // also report a late write error.
  written = std::fclose(file) == 0 && written;
  // A failed encoding leaves no file behind, nor an element that names it.
  if (!written) std::remove(path.c_str());
  return written ? name : std::string();
}

GWorldPtr RenderImageToGWorld(PDFDocument* document, int32_t imageIndex) {
  const long count = document ? CountHandleRecords(document->images, sizeof(RecImage)) : 0;
  if (imageIndex < 0 || imageIndex >= count) return nullptr;
  // Works on a copy of the record, so the drawing below does not depend on where the list lies in
  // memory.
  const RecImage image = *ImageRecordAt(document->images, imageIndex);
  // The limit makes the 16-bit casts below exact.
  if (image.width <= 0 || image.height <= 0 || image.width > 32767 || image.height > 32767) return nullptr;
  if (!image.outline && !image.isBlackAndWhite) return ImageToGWorld(image);
  // Outlines and black-and-white pixels through the image drawer, over the
  // image's own pixel size.
  GrafPtr previous = nullptr;
  GWorldPtr world = NewDrawingWorld(int16_t(image.width), int16_t(image.height), &previous);
  if (!world) return nullptr;
  // Stretches the unit square, which a PDF image fills, to the image's own width and height.
  const double matrix[6] = {double(image.width), 0, 0, double(image.height), 0, 0};
  DrawImageObject(document, imageIndex, 0, 0, matrix);
  // The port is restored but the offscreen lives on: it goes to the caller, who has to dispose of
  // it.
  SetPort(previous);
  return world;
}

std::string FindFreeImageName(const char* imagesFolder) {
  if (!imagesFolder || !*imagesFolder) return std::string();
  // Tries the numbers in order and takes the first whose file cannot be opened for reading, so
  // gaps are filled: with image1.jpg and image3.jpg present the answer is image2.jpg. The name is
  // not reserved; the file has to be created before the next search.
  for (long n = 1; n < 1000000; ++n) {
    const std::string name = Format("image%ld.jpg", n);
    const std::string path = std::string(imagesFolder) + "/" + name;
    FILE* file = OpenFileUtf8(path.c_str(), "rb");
    if (!file) return name;
    std::fclose(file);
  }
  return std::string();
}

void WriteCreditWords(const RecPage* page, const RecFreeText& text) {
  // A block shorter than one UTF-16 unit has no text to write.
  if (!text.chars || GetHandleSize(text.chars) < Size(sizeof(char16_t))) return;
  const char16_t* units = reinterpret_cast<const char16_t*>(*text.chars);
  const size_t length = size_t(GetHandleSize(text.chars)) / sizeof(char16_t);
  // In version 1 the page number stands on the words themselves, and just for pages after the
  // first.
  const std::string page11 =
      gXml.version == 1 && PageNumber(page) > 1 ? Format(" page=\"%ld\"", PageNumber(page)) : std::string();
  const std::string placing = JustifyAttribute(text.justify) + ValignAttribute(text.valign);
  const long runs = text.runs ? long(size_t(GetHandleSize(text.runs)) / sizeof(TextStyleRun)) : 0;
  // Run starts are byte offsets into the UTF-16 text.
  auto startOf = [&](long run) {
    const long offset = reinterpret_cast<const TextStyleRun*>(*text.runs)[run].position;
    // Bytes become units by halving, so offset 10 is unit 5. Negative offsets become 0 and those
    // past the end the length, which keeps the pieces inside the text.
    return std::min(length, size_t(std::max(0L, offset)) / sizeof(char16_t));
  };
  // There is one piece more than there are runs, since the text before the first run has its own
  // style. With 12 units and runs at bytes 8 and 16, the pieces are 0 to 4, 4 to 8 and 8 to 12.
  for (long piece = 0; piece <= runs; ++piece) {
    const size_t begin = piece == 0 ? 0 : startOf(piece - 1);
    // Runs out of order would give a negative length; the larger value makes such a piece empty
    // instead.
    const size_t end = piece == runs ? length : std::max(begin, startOf(piece));
    const std::string escaped = EscapedUnits(units + begin, end - begin);
    RGBColor color = text.color;
    std::string style, position;
    // Just the first piece carries a position; the following ones continue the text after it.
    if (piece == 0) {
      style = FormatTextStyleAttributes(text.firstFont, text.firstStyle, text.firstSize, &color,
                                        gXml.version == 2 ? text.angle : 0);
      position = Format(" default-x=\"%.3f\" default-y=\"%.3f\"", ToTenths(text.x), ToTenths(page->pageHeight - text.y));
    } else {
      const TextStyleRun run = reinterpret_cast<const TextStyleRun*>(*text.runs)[piece - 1];
      // The size is read as unsigned, and the run's style is combined with the colour of the whole
      // text.
      style = FormatTextStyleAttributes(run.font, run.style, float(uint16_t(run.size)), &color,
                                        gXml.allowExtensions && gXml.version == 2 ? text.angle : 0);
    }
    PrintXMLLine("<credit-words%s%s%s %s>%s</credit-words>", page11.c_str(), position.c_str(), placing.c_str(),
                 style.c_str(), escaped.c_str());
  }
}

// Pages, version and permissions come from gXml and not from the argument, so gXml has to be set
// up before the call.
void WriteCredits(PDFDocument* document) {
  (void)document;
  // A first pass finds the first processed page, which the second needs in order to decide between
  // an element and an instruction.
  RecPage* first = nullptr;
  ForEachProcessedPage([&](RecPage* page) {
    if (!first) first = page;
  });
  ForEachProcessedPage([&](RecPage* page) {
    const long count = CountFreeTexts(page->freeTexts);
    for (long t = 0; t < count; ++t) {
      const RecFreeText text = *FreeTextAt(page->freeTexts, t);
      if (!text.chars || GetHandleSize(text.chars) == 0) continue;
      if (gXml.version == 2) {
        PrintXMLLineOpen("<credit page=\"%ld\">", PageNumber(page));
        WriteCreditWords(page, text);
        CloseXMLLine("</credit>");
      } else if (page == first && text.angle == 0 && HasStaff(first)) {
        // This credit names no page, so it serves just unrotated texts of the first processed
        // page, and only if that page has staves.
        PrintXMLLineOpen("<credit>");
        WriteCreditWords(page, text);
        CloseXMLLine("</credit>");
      } else if (gXml.allowExtensions) {
        // Texts that the plain element cannot hold become an instruction; without permission for
        // extensions they are left out.
        OpenExtensionPI("<credit>");
        WriteCreditWords(page, text);
        CloseExtensionPI("</credit>");
      }
    }
  });
}

void WritePageImages(PDFDocument* document, bool writeImages, const char* imagesFolder) {
  (void)document;
  ForEachProcessedPage([&](RecPage* page) {
    // A page without an object list counts as empty, whatever its stored count says.
    const long count = page->objects ? page->objectCount : 0;
    for (long i = 0; i < count; ++i) {
      const PDFObject object = *ObjectAt(page->objects, i);
      if (object.kind == PDF_IMAGE)
        WritePageImage(page, object, writeImages, imagesFolder);
      else if (object.kind == PDF_CHAR && !object.character.isSystemFont &&
               IsGraphicFont(gXml.document, object.character.fontIndex))
        WriteGraphicCharImage(page, object, writeImages, imagesFolder);
    }
  });
}

void WritePageGraphics(PDFDocument* document) {
  (void)document;
  if (!gXml.allowExtensions) return;
  ForEachProcessedPage([&](RecPage* page) {
    // On pages with staves, lines and frames are not written as graphics.
    if (HasStaff(page)) return;
    const long count = page->objects ? page->objectCount : 0;
    for (long i = 0; i < count; ++i) {
      const PDFObject object = *ObjectAt(page->objects, i);
      if (object.kind == PDF_LINE) {
        if (gXml.debug) PrintXMLLine("<!--===PDFRef #%ld ===-->", long(object.pdfIndex));
        // Lines go out without a colour attribute, while frames bring their own.
        WriteGraphicLine(page, object.line.x1, object.line.y1, object.line.x2, object.line.y2, object.line.lineWidth,
                         std::string());
      } else if (object.kind == PDF_FRAME) {
        WriteFrameGraphic(page, object.frame);
      }
    }
  });
}
