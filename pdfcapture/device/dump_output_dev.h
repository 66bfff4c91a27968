// The program's output device for Poppler: every page drawing call becomes
// a graphic object of the current recognised document through the
// recording operations, and, while the capture dump switch is on, a line of
// the dump "%s.txt" beside the PDF.
#pragma once

#include <cstdint>
#include <string>

#include <poppler/OutputDev.h>

#include "pdfcapture/device/capture_settings.h"

class PDFDoc;
struct CaptureRequest;

class DumpOutputDev : public OutputDev {
 public:
  // Creates the request's recognised document and makes it current; the
  // font table works with the request's preferences from then on. The dump
  // file is named after the request's name for the PDF.
  DumpOutputDev(PDFDoc* pdfDoc, const CaptureRequest& request);
  ~DumpOutputDev() override;

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return true; }
  bool interpretType3Chars() override { return true; }
  // Shaded and tiled fills are claimed so that Poppler does not break them
  // into fills; nothing is recorded for them.
  bool useTilingPatternFill() override { return true; }
  bool useShadedFills(int type) override { return true; }

  void startPage(int pageNum, GfxState* state, XRef* xref) override;
  void endPage() override;

  void saveState(GfxState* state) override;
  void restoreState(GfxState* state) override;

  void updateCTM(GfxState* state, double m11, double m12, double m21, double m22, double m31,
                 double m32) override;
  void updateLineDash(GfxState* state) override;
  void updateFlatness(GfxState* state) override;
  void updateLineJoin(GfxState* state) override;
  void updateLineCap(GfxState* state) override;
  void updateMiterLimit(GfxState* state) override;
  void updateLineWidth(GfxState* state) override;
  void updateFillColorSpace(GfxState* state) override;
  void updateStrokeColorSpace(GfxState* state) override;
  void updateFillColor(GfxState* state) override;
  void updateStrokeColor(GfxState* state) override;
  void updateFillOverprint(GfxState* state) override;
  void updateStrokeOverprint(GfxState* state) override;

  void updateFont(GfxState* state) override;
  void updateTextMat(GfxState* state) override;
  void updateCharSpace(GfxState* state) override;
  void updateRender(GfxState* state) override;
  void updateRise(GfxState* state) override;
  void updateWordSpace(GfxState* state) override;
  void updateHorizScaling(GfxState* state) override;
  void updateTextPos(GfxState* state) override;
  void updateTextShift(GfxState* state, double shift) override;

  void stroke(GfxState* state) override;
  void fill(GfxState* state) override;
  void eoFill(GfxState* state) override;
  bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* cat, GfxTilingPattern* tPat, const double* mat,
                         int x0, int y0, int x1, int y1, double xStep, double yStep) override;
  bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override;
  bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double tMin, double tMax) override;
  bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double sMin, double sMax) override;
  bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override;
  bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) override;

  void clip(GfxState* state) override;
  void eoClip(GfxState* state) override;

  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                CharCode code, int nBytes, const Unicode* u, int uLen) override;
  bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                      const Unicode* u, int uLen) override;
  void endType3Char(GfxState* state) override;
  void endTextObject(GfxState* state) override;

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override;
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                 bool interpolate, const int* maskColors, bool inlineImg) override;
  void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                       GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                       int maskHeight, bool maskInvert, bool maskInterpolate) override;

  bool isOk() const { return ok_; }

 private:
  void RecordPath(GfxState* state, int32_t mode);
  void SaveJpegMask(Stream* str);

  PDFDoc* pdfDoc_;
  bool ok_ = false;
  int jpegCounter_ = 0;
};

// The capture state the device keeps for Type 3 glyphs and the dump.
extern uint8_t inType3Glyph;
extern uint8_t glyphMatrixFromCtm;

// The 14 standard PDF fonts drawn with system fonts: the system font's
// name and face (1 bold, 2 italic, 3 bold italic); null when the PDF name
// is not one of them (compared exactly).
struct StandardFontMapping {
  const char* pdfName;
  const char* systemFont;
  int16_t face;
};
const StandardFontMapping* FindStandardFont(const char* pdfName);
