// LilyPond draws each slur and tie as one outline filled and then stroked;
// the capture must keep it as a single FILL path, never as two objects.
#include <gtest/gtest.h>

#include <string>

#include "output_device_test_support.h"

namespace path_merging_lilypond_test {

int CountCurves(const PDFObject& path) {
  if (!path.path.elements) return 0;
  int curves = 0;
  const long count = CountHandleRecords(path.path.elements, sizeof(PDFObject));
  for (long i = 0; i < count; ++i)
    if (ObjectAt(path.path.elements, i)->kind == PDF_CURVE) ++curves;
  return curves;
}

TEST(LilyPondSlurs, EverySlurAndTieIsOneFilledPath) {
  CaptureRun run;
  // The source of this page has 14 slurs and one tie, and no other curve.
  PDFDocument* document =
      CapturePdf(std::string(KORVALIN_FIXTURES) + "/pdf/lilypond-repeats-headword.pdf", 1, 1, &run);
  ASSERT_NE(document, nullptr);
  int curvedPaths = 0;
  for (const PDFObject& path : ObjectsOfKind(document, 0, PDF_PATH)) {
    if (CountCurves(path) == 0) continue;
    ++curvedPaths;
    EXPECT_EQ(path.path.drawMode, 1) << "path " << path.pdfIndex << " is not a FILL";
  }
  EXPECT_EQ(curvedPaths, 15);
}

}  // namespace path_merging_lilypond_test
