/*
 * Builds PDF files in memory as text and writes them to disk for tests. BuildMicroPdf collects
 * numbered objects in a list, then joins them while noting where each begins, and ends with the
 * cross-reference table made from those positions. An object's number is its place in the list
 * plus one, and references are written as literal numbers, so the order of the pushes must not
 * change. Two generators supply content streams for large drawings, and two helpers make and
 * remove the temporary folders.
 */
#include "micro_pdf.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// %g drops trailing zeros, so 200 gives "200" and 612.5 gives "612.5". From a million up it would
// switch to an exponent, which PDF numbers do not allow.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// Inline images use the short key names. A mask names no colour space, as it only marks where the
// current colour is painted.
std::string ImageDictionary(const MicroPdfImage& image, bool inlineForm) {
  std::string w = std::to_string(image.width), h = std::to_string(image.height);
  if (inlineForm)
    return "/W " + w + " /H " + h + (image.imageMask ? " /IM true" : " /CS /G /BPC 1");
  return "/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
         (image.imageMask ? " /ImageMask true" : " /ColorSpace /DeviceGray /BitsPerComponent 1");
}

}  // namespace

std::string BuildMicroPdf(const MicroPdf& pdf) {
  // The seven fixed objects come first. Page i is object 8 + 2i and its content 9 + 2i, so another
  // fixed object would mean raising this number.
  constexpr size_t kFirstPage = 8;
  std::vector<std::string> pages = pdf.pages;
  if (pages.empty()) pages.push_back("");
  // The image goes on every page; q and Q keep its matrix from affecting anything else. One space
  // separates ID from the data.
  if (pdf.image.kind == MicroPdfImage::kInline)
    for (std::string& content : pages)
      content += "\nq " + pdf.inlineCtm + " cm BI " + ImageDictionary(pdf.image, true) + " ID " + pdf.image.bits +
                 "\nEI Q\n";

  // Objects: 1 catalog, 2 page tree, 3 Helvetica, 4 KorvoSans, 5 image (or
  // an empty dictionary), 6 the Type 3 font and 7 its glyph, then a page and
  // its content per page.
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Two pages give "8 0 R 10 0 R ".
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(kFirstPage + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push_back(
      "<< /Type /Font /Subtype /TrueType /BaseFont /KorvoSans /FirstChar 32 /LastChar 126 /Encoding "
      "/WinAnsiEncoding >>");
  if (pdf.image.kind == MicroPdfImage::kXObject)
    objects.push_back("<< " + ImageDictionary(pdf.image, false) + " /Length " + std::to_string(pdf.image.bits.size()) +
                      " >>\nstream\n" + pdf.image.bits + "\nendstream");
  else
    objects.push_back("<< >>");
  // Object 5 is pushed even without an image, which keeps this font at 6 and its glyph at 7.
  objects.push_back(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /square 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /square] >> "
      "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>");
  // d1 declares the advance width and bounding box, and leaves the colour to the text being shown.
  // The square runs from 100 to 900 of 1000 units, so at size 10 it is 8 units wide.
  const std::string glyph = "1000 0 0 0 1000 1000 d1 100 100 800 800 re f";
  objects.push_back("<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "\nendstream");
  std::string resources = "<< /Font << /F1 3 0 R /F2 4 0 R /F3 6 0 R >>";
  if (pdf.image.kind == MicroPdfImage::kXObject) resources += " /XObject << /Im1 5 0 R >>";
  resources += " >>";
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(pdf.width) + " " + Number(pdf.height) +
                       "] /Resources " + resources + " /Contents " + std::to_string(kFirstPage + 1 + 2 * i) + " 0 R";
    // 0 is written out as /Rotate 0; only negative values omit the key.
    if (pdf.rotate >= 0) page += " /Rotate " + std::to_string(pdf.rotate);
    objects.push_back(page + " >>");
    // Length counts the content alone, without the line end before endstream.
    objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] + "\nendstream");
  }

  // The four bytes above 127 in the comment mark the file as binary for programs that would
  // otherwise treat it as text.
  std::string body = "%PDF-" + pdf.version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number.
    offsets.push_back(body.size());
    body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = body.size();
  // The count includes entry 0, the head of the free list: one page makes nine objects and "0 10".
  body += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    // Every entry must be exactly 20 bytes, because readers find entry n by multiplication. The
    // broken form lands 3 bytes into the object header, while startxref stays right.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", pdf.breakXrefOffsets ? offset + 3 : offset);
    body += entry;
  }
  body += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return pdf.prefix + body;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Each row steps x by 1.1 and alternates y by 3; a new row starts 1 higher. Segment 501 ends at
// (21.10, 24.00). Rows repeat from the bottom after 400000 segments, which keeps y at 822 or less.
std::string LongPathContent(long segments) {
  std::string content = "0 0 0 rg 20 20 m\n";
  char point[64];
  for (long i = 0; i < segments; ++i) {
    std::snprintf(point, sizeof point, "%.2f %.2f l\n", 20 + static_cast<double>(i % 500) * 1.1,
                  20 + static_cast<double>(i % 2) * 3 + static_cast<double>((i / 500) % 800));
    content += point;
  }
  return content + "h f\n";
}

// Squares of side 3 stand 2.8 apart, so neighbours in a row overlap by 0.2, while rows 3 apart
// only touch. Square 201 starts at (22.80, 23.00). After 56000 squares the positions repeat.
std::string ManyPathsContent(long paths) {
  std::string content = "0 0 0 rg\n";
  char square[128];
  for (long i = 0; i < paths; ++i) {
    const double x = 20 + static_cast<double>(i % 200) * 2.8;
    const double y = 20 + static_cast<double>((i / 200) % 280) * 3;
    std::snprintf(square, sizeof square, "%.2f %.2f m %.2f %.2f l %.2f %.2f l %.2f %.2f l h f\n", x, y, x + 3, y,
                  x + 3, y + 3, x, y + 3);
    content += square;
  }
  return content;
}

bool WriteMicroPdf(const std::string& path, const MicroPdf& pdf) { return WriteBytes(path, BuildMicroPdf(pdf)); }

// Returns the path with a closing slash, ready for a file name, or an empty string on failure,
// which RemoveTestFolder ignores.
std::string MakeTestFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::string();
  return pattern + "/";
}

void RemoveTestFolder(const std::string& path) {
  // With an error code remove_all reports failure instead of throwing, so a failed cleanup goes
  // unnoticed by the test.
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}
