/*
 * Opens a PDF, draws a range of its pages into the recording device, and hands back the document
 * that results. CapturePdf creates the library's globals first and deletes them last, with the
 * opened file and the device living in between. The document goes to the caller's CaptureRun,
 * whose destructor frees it. ObjectsOfKind returns copies of the objects, but handles inside them
 * still lead into that document.
 */
#include "output_device_test_support.h"

#include <memory>

#include "pdfcapture/device/dump_output_dev.h"
#include "pdfcapture/device/pdf_adapter.h"

CaptureRun::~CaptureRun() {
  if (document) FreeRecognisedDocument(document);
  if (currentDocument == document) currentDocument = nullptr;
}

PDFDocument* CapturePdf(const std::string& path, int firstPage, int lastPage, CaptureRun* run,
                        CaptureRequest request) {
  CreatePDFGlobalParams();
  auto adapted = OpenPDFDocument(path.c_str(), nullptr, nullptr);
  if (!adapted->ok) {
    DeletePDFGlobalParams();
    return nullptr;
  }
  {
    request.pdfName = path.c_str();
    request.pdfPath = path.c_str();
    DumpOutputDev device(adapted->library.get(), request);
    // When the device is not usable, run->document is left as it was, null for a new run, and that
    // is what the caller gets.
    if (device.isOk()) {
      run->document = currentDocument;
      // The resolution follows the document's own scale: a scale of 2 gives 144 dots per inch.
      DisplayPageRange(adapted.get(), &device, firstPage, lastPage, 72 * run->document->captureScale,
                       72 * run->document->captureScale, nullptr, nullptr);
    }
  }
  // The recognised document outlives the library document destroyed on the next line, so its
  // pointer to it is cleared first.
  if (run->document) run->document->pdfDoc = nullptr;
  adapted.reset();
  DeletePDFGlobalParams();
  return run->document;
}

std::vector<PDFObject> ObjectsOfKind(PDFDocument* document, long pageIndex, int32_t kind) {
  std::vector<PDFObject> found;
  if (!document || pageIndex >= CountPageRecords(document->pages)) return found;
  RecPage* page = PageAt(document->pages, pageIndex);
  for (long i = 0; i < page->objectCount; ++i)
    if (ObjectAt(page->objects, i)->kind == kind) found.push_back(*ObjectAt(page->objects, i));
  return found;
}
