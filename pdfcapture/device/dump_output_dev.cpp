/*
 * Receives Poppler's drawing calls for a PDF, passes paths, state markers and Type 3 glyphs on to
 * the capture's records, and can write a text trace of the calls. The constructor makes the new
 * recognised document current; startPage then opens a page record, the drawing calls follow, and
 * endPage closes it. The two Type 3 flags, the saved matrix and the dump file are globals shared
 * by all devices, so captures must not overlap.
 */
#include "pdfcapture/device/dump_output_dev.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/Page.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/device/output_device_state.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/device/recording.h"
#include "toolbox/core/debug_switches.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/core/progress.h"

uint8_t inType3Glyph = 0;
uint8_t glyphMatrixFromCtm = 0;

namespace {

FILE* gDumpFile = nullptr;
// Written by updateCTM inside a Type 3 glyph and read by endType3Char only when glyphMatrixFromCtm
// is set, so an earlier glyph's matrix is not reused.
double gType3Matrix[6] = {};
// The page being started, kept for the dump.
double gPageWidth = 0, gPageHeight = 0;
int32_t gPageRotation = 0;

// The pointer belongs to the font's own name and must be used while the font lives.
const char* FontNameOrUnknown(const GfxFont* font) {
  return font && font->getName() ? font->getName()->c_str() : "???";
}

}  // namespace

void DumpPrintf(const char* format, ...) {
  if (!gDumpFile) return;
  // Lines longer than the buffer are cut at its end.
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  // The line is already formatted and is written as it stands, so a percent sign in a font name
  // does no harm.
  std::fputs(line, gDumpFile);
}

// Page numbers count from 1. The size is 0 by 0 when the document or page is missing, and the
// result is the page's rotation, or 0 when no PDF page was read.
int32_t GetPageSizeFromPDF(PDFDocument* document, long pageNumber, double* width, double* height) {
  *width = 0;
  *height = 0;
  if (!document) return 0;
  // Without an open PDF the size comes from the stored page records, which PageAt counts from 0.
  if (!document->pdfDoc) {
    long count = CountPageRecords(document->pages);
    if (pageNumber >= 1 && pageNumber <= count) {
      *width = PageAt(document->pages, pageNumber - 1)->pageWidth;
      *height = PageAt(document->pages, pageNumber - 1)->pageHeight;
    }
    return 0;
  }
  PDFDoc* pdfDoc = document->pdfDoc;
  if (pageNumber < 1 || pageNumber > pdfDoc->getNumPages()) return 0;
  Page* page = pdfDoc->getPage(static_cast<int>(pageNumber));
  if (!page) return 0;
  int32_t rotation = page->getRotate();
  *width = page->getMediaWidth();
  *height = page->getMediaHeight();
  // At 72 dpi the matrix has unit scale, so a turn of 90 degrees shows as exactly -1 in ctm[1]. A
  // turn of 270 gives +1 there and is caught by its rotation instead, so just one swap happens:
  // 595 by 842 becomes 842 by 595.
  double ctm[6];
  page->getDefaultCTM(ctm, 72, 72, 0, false, false);
  // A page turned by 90 or 270 degrees reports its displayed size.
  if (ctm[1] == -1) std::swap(*width, *height);
  if (rotation == 270) std::swap(*width, *height);
  return rotation;
}

DumpOutputDev::DumpOutputDev(PDFDoc* pdfDoc, const CaptureRequest& request) : pdfDoc_(pdfDoc) {
  SetMissingFontWarning(request.settings.warnMissingFont != 0);
  PDFDocument* document = NewRecognisedDocument(pdfDoc, request);
  // Leaves before ok_ is set and before the dump and the glyph flags are touched.
  if (!document) return;
  currentDocument = document;
  ok_ = true;
  if (DebugSwitchOn(kDebugCaptureDump) && !gDumpFile) {
    const std::string name = request.pdfName ? request.pdfName : PDFPathOf(document);
    // The suffix is added to the whole name: "score.pdf" is traced to "score.pdf.txt". If the file
    // cannot be opened, the error is logged and the capture goes on, since DumpPrintf does nothing
    // without a file.
    std::string dumpName = name + ".txt";
    if (!name.empty()) gDumpFile = OpenFileUtf8(dumpName.c_str(), "w");
    if (!gDumpFile) LogError("dumpoutputdev", __LINE__, "*** Error : can't open %s", dumpName.c_str());
    DumpPrintf("*** Init\n");
    DumpPrintf("Pages:          %d\n", pdfDoc ? pdfDoc->getNumPages() : 0);
  }
  ForgetReportedFonts();
  // These globals outlive a device; a capture that stopped inside a glyph would otherwise leave
  // its flag set for this one.
  std::memset(gType3Matrix, 0, sizeof(gType3Matrix));
  glyphMatrixFromCtm = 0;
  inType3Glyph = 0;
}

DumpOutputDev::~DumpOutputDev() {
  if (gDumpFile) {
    DumpPrintf("*** Close\n");
    std::fclose(gDumpFile);
    gDumpFile = nullptr;
  }
  // The cross-reference table belongs to the PDF document, so the font table must not keep the
  // pointer from startPage beyond this capture.
  SetFontTableXRef(nullptr);
  DrawProgressBar(1, 1);
}

void DumpOutputDev::startPage(int pageNum, GfxState* state, XRef* xref) {
  int pageCount = pdfDoc_ ? pdfDoc_->getNumPages() : 0;
  ShowProgressPageCount(0, pageNum, pageCount);
  SetFontTableXRef(xref);
  StartPageRecord(pageNum);
  // The size and rotation kept here serve only the dump lines below.
  gPageRotation = GetPageSizeFromPDF(currentDocument, pageNum, &gPageWidth, &gPageHeight);
  DumpPrintf("-----------------------------------------------------------------------\nstartPage #%ld\n",
             static_cast<long>(pageNum));
  DumpPrintf("     Page size %g %g\n", gPageWidth, gPageHeight);
  double cropWidth = 0, cropHeight = 0;
  // The identity matrix and a crop of 0 by 0 are what the dump shows when the page cannot be
  // fetched.
  double ctm[6] = {1, 0, 0, 1, 0, 0};
  Page* page = pdfDoc_ && pageNum >= 1 && pageNum <= pageCount ? pdfDoc_->getPage(pageNum) : nullptr;
  if (page) {
    cropWidth = page->getCropWidth();
    cropHeight = page->getCropHeight();
    page->getDefaultCTM(ctm, 72, 72, 0, false, false);
  }
  DumpPrintf("     Page crop %g %g\n", cropWidth, cropHeight);
  DumpPrintf("     Rotation %ld\n", static_cast<long>(gPageRotation));
  DumpPrintf("     CTM %g %g %g %g %g %g \n", ctm[0], ctm[1], ctm[2], ctm[3], ctm[4], ctm[5]);
}

void DumpOutputDev::endPage() {
  DumpPrintf("endPage\n");
  EndPageRecord();
}

// Saves and restores go into the same object list as the drawn objects, so their order against
// those objects is kept. Only the kind carries meaning; the other fields are zero.
static void AddStateMarker(int32_t kind) {
  if (!currentDocument) return;
  PDFObject object;
  std::memset(&object, 0, sizeof(object));
  object.kind = kind;
  AddPDFObject(currentDocument, &object);
}

void DumpOutputDev::saveState(GfxState* state) {
  DumpPrintf("saveState\n");
  AddStateMarker(PDF_SAVE_STATE);
}

void DumpOutputDev::restoreState(GfxState* state) {
  DumpPrintf("restoreState\n");
  AddStateMarker(PDF_RESTORE_STATE);
}

void DumpOutputDev::updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                              double m32) {
  DumpPrintf("updateCTM [%g %g %g %g %g %g]\n", m11, m12, m21, m22, m31, m32);
  // Poppler has already combined the new matrix with the current one, so the state's matrix is
  // copied and not the six arguments. With several changes in one glyph the last one stays.
  if (inType3Glyph) {
    glyphMatrixFromCtm = 1;
    std::memcpy(gType3Matrix, state->getCTM(), sizeof(gType3Matrix));
  }
}

void DumpOutputDev::updateLineDash(GfxState* state) {
  double start = 0;
  const std::vector<double>& dash = state->getLineDash(&start);
  DumpPrintf("updateLineDash [");
  // The space is left out after the last value: dashes 3 and 2 with start 0 give "updateLineDash
  // [3 2] 0 d".
  for (size_t i = 0; i < dash.size(); ++i) DumpPrintf("%g%s", dash[i], i + 1 == dash.size() ? "" : " ");
  DumpPrintf("] %g d\n", start);
}

// Like most of the update calls, this one only traces. Nothing needs to be kept, because
// RecordPath reads the graphics state afresh for each path.
void DumpOutputDev::updateFlatness(GfxState* state) { DumpPrintf("updateFlatness %d i\n", state->getFlatness()); }
void DumpOutputDev::updateLineJoin(GfxState* state) { DumpPrintf("updateLineJoin %d j\n", state->getLineJoin()); }
void DumpOutputDev::updateLineCap(GfxState* state) { DumpPrintf("updateLineCap %d J\n", state->getLineCap()); }
void DumpOutputDev::updateMiterLimit(GfxState* state) {
  DumpPrintf("updateMiterLimit %g M\n", state->getMiterLimit());
}
void DumpOutputDev::updateLineWidth(GfxState* state) {
  DumpPrintf("updateLineWidth %g w\n", state->getLineWidth());
}
void DumpOutputDev::updateFillColorSpace(GfxState* state) { DumpPrintf("updateFillColorSpace\n"); }
void DumpOutputDev::updateStrokeColorSpace(GfxState* state) { DumpPrintf("updateStrokeColorSpace\n"); }

void DumpOutputDev::updateFillColor(GfxState* state) {
  GfxCMYK cmyk;
  // The dump shows CMYK whatever the colour space, so black in DeviceGray appears as "0 0 0 1 k".
  state->getFillColorSpace()->getCMYK(state->getFillColor(), &cmyk);
  DumpPrintf("updateFillColor %g %g %g %g k\n", colToDbl(cmyk.c), colToDbl(cmyk.m), colToDbl(cmyk.y),
             colToDbl(cmyk.k));
}

void DumpOutputDev::updateStrokeColor(GfxState* state) {
  GfxCMYK cmyk;
  state->getStrokeColorSpace()->getCMYK(state->getStrokeColor(), &cmyk);
  DumpPrintf("updateStrokeColor %g %g %g %g K\n", colToDbl(cmyk.c), colToDbl(cmyk.m), colToDbl(cmyk.y),
             colToDbl(cmyk.k));
}

void DumpOutputDev::updateFillOverprint(GfxState* state) {
  DumpPrintf("updateFillOverprint %s op\n", state->getFillOverprint() ? "true" : "false");
}
void DumpOutputDev::updateStrokeOverprint(GfxState* state) {
  DumpPrintf("updateStrokeOverprint %s OP\n", state->getStrokeOverprint() ? "true" : "false");
}

void DumpOutputDev::updateFont(GfxState* state) {
  // Without a font there is no name to print, so the dump gets an error line instead.
  if (!state->getFont()) {
    DumpPrintf("**** Error in updateFont\n");
    return;
  }
  DumpPrintf("updateFont(%s,%g)\n", FontNameOrUnknown(state->getFont().get()), state->getFontSize());
}

void DumpOutputDev::updateTextMat(GfxState* state) {
  const double* m = state->getTextMat();
  // A matrix that is nearly singular is printed with a tiny scale and its position kept: [0 0 0 0
  // 100 200] appears as [0.00001 0 0 0.00001 100 200]. Only the dump is affected, not the state.
  if (std::fabs(m[0] * m[3] - m[1] * m[2]) < 0.00001)
    DumpPrintf("updateTextMat [0.00001 0 0 0.00001 %g %g] Tm\n", m[4], m[5]);
  else
    DumpPrintf("updateTextMat [%g %g %g %g %g %g] Tm\n", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void DumpOutputDev::updateCharSpace(GfxState* state) { DumpPrintf("updateCharSpace %g Tc\n", state->getCharSpace()); }
void DumpOutputDev::updateRender(GfxState* state) { DumpPrintf("updateRender(%d)\n", state->getRender()); }
void DumpOutputDev::updateRise(GfxState* state) { DumpPrintf("updateRise %g Ts\n", state->getRise()); }
void DumpOutputDev::updateWordSpace(GfxState* state) { DumpPrintf("updateWordSpace %g Tw\n", state->getWordSpace()); }
void DumpOutputDev::updateHorizScaling(GfxState* state) {
  DumpPrintf("updateHorizScaling %g Tz\n", state->getHorizScaling());
}
void DumpOutputDev::updateTextPos(GfxState* state) {
  DumpPrintf("updateTextPos(%g,%g)\n", state->getLineX(), state->getLineY());
}
void DumpOutputDev::updateTextShift(GfxState* state, double shift) {
  // A font with vertical writing mode gets the TJmV form; without a font the shift counts as
  // horizontal.
  bool vertical = state->getFont() && state->getFont()->getWMode();
  DumpPrintf(vertical ? "updateTextShift %g TJmV\n" : "updateTextShift %g TJm\n", shift);
}

// State and path are first copied out of Poppler's objects into the capture's own form. Both
// copies are local, so the recorder must not keep pointers into them after the call.
void DumpOutputDev::RecordPath(GfxState* state, int32_t mode) {
  CaptureGraphicState captureState;
  CapturePathBuffer path;
  ReadCaptureState(state, &captureState);
  ReadCapturePath(state, &path);
  RecordPathOp(mode, &captureState, path.View());
}

void DumpOutputDev::stroke(GfxState* state) { RecordPath(state, STROKE); }
void DumpOutputDev::fill(GfxState* state) { RecordPath(state, FILL); }
void DumpOutputDev::eoFill(GfxState* state) { RecordPath(state, EOFILL); }
// Clips are recorded like painted paths, with their own mode, so they keep their place among the
// drawing operations.
void DumpOutputDev::clip(GfxState* state) { RecordPath(state, CLIP); }
void DumpOutputDev::eoClip(GfxState* state) { RecordPath(state, EOCLIP); }

// True tells Poppler that the fill is dealt with, so it does not break the pattern into simpler
// drawing calls. Nothing is recorded for it.
bool DumpOutputDev::tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int,
                                      int, double, double) {
  return true;
}
// The shaded fills below work the same way: reported as done, with no path recorded.
bool DumpOutputDev::functionShadedFill(GfxState*, GfxFunctionShading*) { return true; }
bool DumpOutputDev::axialShadedFill(GfxState*, GfxAxialShading*, double, double) { return true; }
bool DumpOutputDev::radialShadedFill(GfxState*, GfxRadialShading*, double, double) { return true; }
bool DumpOutputDev::gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) { return true; }
bool DumpOutputDev::patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) { return true; }

void DumpOutputDev::endTextObject(GfxState* state) { DumpPrintf("endTextObj\n"); }

bool DumpOutputDev::beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                                   const Unicode* u, int uLen) {
  const GfxFont* font = state->getFont().get();
  DumpPrintf("beginType3Char tag '%s' code %ld unicode %ld %g %g\n", font ? font->getTag().c_str() : "?",
             static_cast<long>(code), static_cast<long>(u && uLen > 0 ? u[0] : 0), x, y);
  // The flag lets updateCTM save matrices set by the glyph's procedure; clearing the second one
  // drops what the previous glyph reported.
  inType3Glyph = 1;
  glyphMatrixFromCtm = 0;
  // Poppler has set the glyph's transformation, translated to the glyph's
  // device position, before this call.
  const double* ctm = state->getCTM();
  double sizeHint = -1;
  if (font) {
    const double* box = font->getFontBBox();
    // The length of the matrix's second row is the vertical scale, also for rotated text.
    double verticalScale = std::hypot(ctm[2], ctm[3]);
    // The hint is 1.4 times the font box's height on the page. A box 1000 high at scale 0.01 gives
    // 14, which is kept; at scale 0.03 it gives 42, which is outside 8 to 32 and becomes -1, the
    // same as for no font.
    sizeHint = 2 * 0.7 * std::fabs((box[3] - box[1]) * verticalScale);
    if (sizeHint < 8 || sizeHint > 32) sizeHint = -1;
  }
  // The position comes from the matrix and not from x and y, which are only traced. The vertical
  // position is the last argument, after the tag.
  CaptureType3Glyph(static_cast<int32_t>(code), static_cast<float>(ctm[4]), static_cast<float>(sizeHint),
                    font ? font->getTag().c_str() : "?", static_cast<float>(ctm[5]));
  // False: Poppler interprets the glyph's procedure into this device.
  return false;
}

void DumpOutputDev::endType3Char(GfxState* state) {
  DumpPrintf("endType3Char\n");
  // A matrix set within the glyph's procedure wins over the one the state holds now.
  EndCarType3(glyphMatrixFromCtm ? gType3Matrix : state->getCTM());
  // From here on, matrix changes belong to the page again and are no longer saved.
  inType3Glyph = 0;
}
