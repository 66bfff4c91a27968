// Page renderings the export tests compare: pdftoppm's rendering of a PDF
// page, rsvg-convert's rendering of an SVG file, and how much of one's ink
// the other holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Capture scale 2.0: pages are drawn at 144 dots per inch.
constexpr int kDpi = 144;

struct GreyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Runs a program (no shell) with its standard output into a file; false
// when it is missing or fails.
bool RunTool(std::vector<const char*> argv, const std::string& output);
// The page count that pdfinfo reads; -1 without pdfinfo.
long PdfinfoPages(const std::filesystem::path& pdf, const std::filesystem::path& scratch);
// pdftoppm's grey rendering of the page at kDpi; empty when it failed.
GreyImage Pdftoppm(const std::filesystem::path& pdf, int page, const std::filesystem::path& scratch);
// rsvg-convert's rendering on white, made grey by ImageMagick; empty when
// either failed or is missing.
GreyImage RenderSvg(const std::filesystem::path& svg, const std::filesystem::path& scratch);
// The columns left .. left + width - 1 of the image.
GreyImage CropColumns(const GreyImage& image, int left, int width);

// Ink is grey below 128. present: the share of the reference's ink with
// ink of ours within one pixel; extra: the share of our ink with no
// reference ink within one pixel.
struct InkFigures {
  double present = 0;
  double extra = 1;
};
InkFigures CompareInk(const GreyImage& ours, const GreyImage& reference);
