// The picture of a sharing package: the document's first page as the
// capture stored it.
#include "app/server/server_mode.h"

#include <cstdint>

#include "pdfcapture/capture.h"
#include "recognition/records/document_messages.h"

// The problem count is set before the early exits, so the caller gets it even when there is no
// picture. A size above 32767 is refused because the pixel map takes 16-bit sides. A map that
// cannot be filled is disposed here, so the caller never receives a half-drawn one.
GWorldPtr FirstPageThumbnail(PDFDocument* document, long* problems) {
  if (problems) *problems = document ? CountReportedMessages(document) : 0;
  if (!document || CountPageRecords(document->pages) == 0) return nullptr;
  const RecPage* page = PageAt(document->pages, 0);
  int32_t width = 0, height = 0;
  if (!page->bitmap || !GetPackedPageBitmapSize(page->bitmap, &width, &height)) return nullptr;
  if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return nullptr;
  GWorldPtr picture =
      NewGWorldAtScaleOne(static_cast<int16_t>(width), static_cast<int16_t>(height), 24);
  if (picture && !UnpackPageImageInto(page, picture)) {
    DisposeGWorld(picture);
    picture = nullptr;
  }
  return picture;
}
