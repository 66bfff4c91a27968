// Writes the pages the long-path benchmark times, with the generator the
// capture tests use: "long-path.pdf", one filled path of SEGMENTS lines,
// and "many-paths.pdf", PATHS small overlapping squares.
//   long_path_pdf FOLDER [SEGMENTS [PATHS]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pdfcapture/micro_pdf.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: long_path_pdf FOLDER [SEGMENTS [PATHS]]\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const long segments = argc > 2 ? std::atol(argv[2]) : 1000000;
  const long paths = argc > 3 ? std::atol(argv[3]) : 50000;
  MicroPdf pdf;
  pdf.width = 600;
  pdf.height = 900;
  pdf.pages = {LongPathContent(segments)};
  bool ok = WriteMicroPdf(folder + "long-path.pdf", pdf);
  pdf.pages = {ManyPathsContent(paths)};
  ok = WriteMicroPdf(folder + "many-paths.pdf", pdf) && ok;
  if (!ok) std::fprintf(stderr, "long_path_pdf: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
