// A PDF file run through the whole job on its first page, as "-c" runs it:
// open, capture (fonts, paths, images), recognise.
#include "pdfcapture/device/pdf_document.h"
#include "recognition/document_driver.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::InputFile input(".pdf");
  fuzz::QuietCapture();
  if (!input.Hold(data, size)) return 0;
  ProcessPDFDocument(input.path(), 1, 1, nullptr);
  if (PDFDocument* document = DriverDocument()) {
    FreeRecognisedDocument(document);
    ForgetDriverDocument();
  }
  currentDocument = nullptr;
  return 0;
}
