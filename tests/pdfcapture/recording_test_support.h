// A recognised document with one open page, and hand-made graphic states and
// paths to drive the recording with.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/pdf_document.h"
#include "pdfcapture/device/recording.h"

namespace recording_test {

inline CaptureColour Black() { return {0, 0, 0, 0, 0, 0, 1}; }
inline CaptureColour White() { return {1, 1, 1, 0, 0, 0, 0}; }
inline CaptureColour Red() { return {1, 0, 0, 0, 1, 1, 0}; }

// Identity transformation, unit line width, an unbounded clip box.
inline CaptureGraphicState MakeState(CaptureColour fill = Black(), CaptureColour stroke = Black()) {
  CaptureGraphicState state{};
  state.ctm[0] = 1;
  state.ctm[3] = 1;
  state.lineWidth = 1;
  state.fill = fill;
  state.stroke = stroke;
  state.clipLeft = -10000;
  state.clipTop = -10000;
  state.clipRight = 10000;
  state.clipBottom = 10000;
  return state;
}

// A path of subpaths given as point lists; a point {x, y, 1} starts a curve.
class TestPath {
 public:
  TestPath& Subpath(std::initializer_list<CapturePoint> points, bool closed = false) {
    points_.emplace_back(points);
    closed_.push_back(closed);
    return *this;
  }
  const CapturePath* Get() {
    raw_.clear();
    for (size_t i = 0; i < points_.size(); ++i) {
      raw_.push_back({points_[i].data(), points_[i].size(), static_cast<uint8_t>(closed_[i])});
    }
    path_ = {raw_.data(), raw_.size()};
    return &path_;
  }

 private:
  std::vector<std::vector<CapturePoint>> points_;
  std::vector<bool> closed_;
  std::vector<CaptureSubpath> raw_;
  CapturePath path_{};
};

inline TestPath Rectangle(double x0, double y0, double x1, double y1) {
  TestPath path;
  path.Subpath({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}}, true);
  return path;
}

inline TestPath Triangle(double x, double y, double size) {
  TestPath path;
  path.Subpath({{x, y, 0}, {x + size, y, 0}, {x, y + size, 0}, {x, y, 0}}, true);
  return path;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCaptureFolders = CaptureFolders{};
    document = NewRecognisedDocument(nullptr, {});
    ASSERT_NE(document, nullptr);
    StartPage(1);
  }
  // Without a library document a page has no size; the page bitmap needs one.
  void StartPage(long number) {
    StartPageRecord(number);
    Page()->pageWidth = 100;
    Page()->pageHeight = 100;
  }
  void TearDown() override {
    FreeRecognisedDocument(document);
    gCaptureFolders = CaptureFolders{};
  }

  RecPage* Page() { return &document->currentPage; }
  long ObjectCount() { return Page()->objectCount; }
  PDFObject* Object(long i) { return ObjectAt(Page()->objects, i); }
  long CountOfKind(int32_t kind) {
    long n = 0;
    for (long i = 0; i < ObjectCount(); ++i) n += Object(i)->kind == kind;
    return n;
  }
  long PathRecords() { return CountHandleRecords(document->paths, sizeof(RecPath)); }
  long ImageRecords() { return CountHandleRecords(document->images, sizeof(RecImage)); }

  PDFDocument* document = nullptr;
};

}  // namespace recording_test
