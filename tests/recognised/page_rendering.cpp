/*
 * Produces grey images of PDF pages and SVG files by running external programs, and measures how
 * far the ink of two such images agrees. `RunTool` starts each program and waits for it, and
 * `ReadPgm` loads the PGM file that results. Intermediate files have fixed names in the caller's
 * scratch folder, so calls that share a folder overwrite each other's and must not run at once. A
 * failed step gives an empty image or -1 instead of an exception, so callers can check for a
 * missing tool.
 */
#include "tests/recognised/page_rendering.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

// POSIX leaves the declaration of `environ` to the program.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Accepts binary PGM with one byte a pixel and nothing else; a wrong header or too few pixels
// gives an empty image.
GreyImage ReadPgm(const std::string& path) {
  GreyImage image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels, and `>>` leaves it unread.
  // Without this call the image would shift by one byte.
  in.get();
  if (magic != "P5" || maxValue != 255 || image.width <= 0 || image.height <= 0) return GreyImage{};
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  return in ? image : GreyImage{};
}

}  // namespace

// Runs a poppler-utils program (no shell) with its output into a file;
// false when it is missing or fails.
bool RunTool(std::vector<const char*> argv, const std::string& output) {
  // The argument list must end in a null pointer; `argv` is a copy, so the caller's list is
  // unchanged.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 1;
  // The `p` form searches PATH. A program that cannot be started shows up as an error here or as a
  // non-zero exit status, and both give false.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr,
                                   const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The page count that pdfinfo reads; -1 without pdfinfo.
long PdfinfoPages(const fs::path& pdf, const fs::path& scratch) {
  const std::string out = (scratch / "pdfinfo.txt").string();
  if (!RunTool({"pdfinfo", pdf.c_str()}, out)) return -1;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pages:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// `-singlefile` stops pdftoppm from adding a page number to the name, so the result is exactly
// `ref.pgm`.
GreyImage Pdftoppm(const fs::path& pdf, int page, const fs::path& scratch) {
  const std::string prefix = (scratch / "ref").string();
  const std::string pageText = std::to_string(page);
  const std::string dpiText = std::to_string(kDpi);
  GreyImage image;
  if (!RunTool({"pdftoppm", "-gray", "-r", dpiText.c_str(), "-f", pageText.c_str(), "-l",
                pageText.c_str(), "-singlefile", pdf.c_str(), prefix.c_str()},
               (scratch / "pdftoppm.txt").string()))
    return image;
  return ReadPgm(prefix + ".pgm");
}

// rsvg-convert writes its PNG to standard output, so the tool's output file is the image itself.
// `convert` writes its own file, at 8 bits because `ReadPgm` insists on a maximum of 255.
GreyImage RenderSvg(const fs::path& svg, const fs::path& scratch) {
  const std::string png = (scratch / "ours.png").string();
  const std::string pgm = (scratch / "ours.pgm").string();
  if (!RunTool({"rsvg-convert", "-b", "white", svg.c_str()}, png)) return GreyImage{};
  if (!RunTool({"convert", png.c_str(), "-colorspace", "gray", "-depth", "8", pgm.c_str()}, "/dev/null"))
    return GreyImage{};
  return ReadPgm(pgm);
}

GreyImage CropColumns(const GreyImage& image, int left, int width) {
  GreyImage out;
  left = std::max(0, left);
  // Limits the width to what is left: 20 columns from 90 in an image 100 wide become 10. A start
  // beyond the right edge gives an empty image.
  width = std::min(width, image.width - left);
  if (width <= 0) return out;
  out.width = width;
  out.height = image.height;
  out.pixels.resize(static_cast<size_t>(width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < width; ++x) out.pixels[static_cast<size_t>(y) * width + x] = uint8_t(image.At(left + x, y));
  return out;
}

// Compares the area both images share from the top left corner. The one-pixel tolerance absorbs
// small differences in edge drawing: ink at (10, 10) is matched by ink at (11, 9) but not at (12,
// 10).
InkFigures CompareInk(const GreyImage& ours, const GreyImage& reference) {
  const int width = std::min(ours.width, reference.width);
  const int height = std::min(ours.height, reference.height);
  auto inkNear = [&](const GreyImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && image.At(nx, ny) < 128) return true;
      }
    return false;
  };
  long referenceInk = 0, present = 0, ourInk = 0, extra = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (reference.At(x, y) < 128) {
        ++referenceInk;
        present += inkNear(ours, x, y);
      }
      if (ours.At(x, y) < 128) {
        ++ourInk;
        extra += !inkNear(reference, x, y);
      }
    }
  InkFigures figures;
  // Without ink to divide by, the defaults stay: present 0 and extra 1, so a blank image scores as
  // the worst match.
  if (referenceInk > 0) figures.present = double(present) / referenceInk;
  if (ourInk > 0) figures.extra = double(extra) / ourInk;
  return figures;
}
