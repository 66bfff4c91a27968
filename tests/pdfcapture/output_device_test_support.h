// Captures a PDF through the adapter and the output device, as the driver
// does, and looks at what was recorded.
#pragma once

#include <string>
#include <vector>

#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/device/pdf_document.h"

// Opens the file, displays pages first..last at twice 72 dpi into a new
// output device, and returns the recognised document (null when the PDF
// did not open). `pdfDoc` stays set until FinishCapture.
struct CaptureRun {
  PDFDocument* document = nullptr;
  ~CaptureRun();
};
// The request names the PDF by its path; its other fields are the caller's.
PDFDocument* CapturePdf(const std::string& path, int firstPage, int lastPage, CaptureRun* run,
                        CaptureRequest request = CaptureRequest());

// Objects of one kind on a page.
std::vector<PDFObject> ObjectsOfKind(PDFDocument* document, long pageIndex, int32_t kind);
