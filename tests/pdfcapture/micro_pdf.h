// Writes small valid PDF files for the capture tests: one content stream
// per page, with correct cross-reference offsets.
#pragma once

#include <string>
#include <vector>

struct MicroPdfImage {
  enum Kind { kNone, kInline, kXObject };
  Kind kind = kNone;
  int width = 8;
  int height = 8;
  bool imageMask = false;     // /ImageMask true, else 1-bit /DeviceGray
  std::string bits;           // height rows of (width + 7) / 8 bytes
};

struct MicroPdf {
  // Content stream text of each page; one empty page when none is given.
  std::vector<std::string> pages;
  double width = 200;
  double height = 300;
  int rotate = -1;            // /Rotate of every page; -1 leaves it out
  std::string version = "1.4";
  std::string prefix;         // bytes before "%PDF-"; offsets count from the header
  // Resources of every page: /F1 is Helvetica (a standard font), /F2 a
  // non-embedded TrueType font named "KorvoSans" (object 4), and /F3 a Type 3
  // font whose character 'a' fills a square.
  // An XObject image is /Im1; an inline image is appended to the content as
  // "q <ctm> cm BI ... EI Q" with `inlineCtm`.
  MicroPdfImage image;
  std::string inlineCtm = "20 0 0 20 50 50";
  bool breakXrefOffsets = false;  // writes wrong offsets, so the reader must rebuild the table
};

std::string BuildMicroPdf(const MicroPdf& pdf);
// Content streams for the capture's work on large drawings: one filled
// zigzag path of `segments` lines, rows of 500 on a page of 600 x 900; or
// `paths` small filled squares in rows, each overlapping the next, for the
// merging of paths.
std::string LongPathContent(long segments);
std::string ManyPathsContent(long paths);
// Writes the file; false when it cannot be written.
bool WriteMicroPdf(const std::string& path, const MicroPdf& pdf);
// A file of these bytes, for damaged and foreign inputs.
bool WriteBytes(const std::string& path, const std::string& bytes);
// A fresh folder under the system's temporary folder, removed by the caller.
std::string MakeTestFolder(const char* stem);
void RemoveTestFolder(const std::string& path);
