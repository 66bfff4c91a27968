// The annotation and page zone blocks of a document's settings, as a PDF's
// settings object or an annotation side file may hold them: read, written
// back, and the zones asked about a point and a line.
#include <cstring>

#include "app/annotations/annotation_files.h"
#include "platform/platform.h"
#include "recognition/zones/page_zones.h"
#include "tests/fuzz/fuzz_support.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  SetPlatformAlert(&kSilent);
  fuzz::QuietCapture();
  Handle input = NewHandleGuarded(static_cast<Size>(size));
  Handle output = NewHandleGuarded(0);
  PDFDocument* document = NewRecognisedDocument(nullptr, {"fuzz"});
  if (!input || !output || !document) return 0;
  if (size > 0) std::memcpy(*input, data, size);
  const CfgStream saved = gCfgStream;

  Handle list = nullptr;
  gCfgStream = {input, nullptr, 0, 0, 0};
  ReadAnnotationsIntoList(&list);
  gCfgStream = {input, nullptr, 0, 0, 0};
  while (FindCfgKey("ZonesBegin", nullptr)) ReadZones(document);

  gCfgStream = {output, nullptr, 0, 0, 0};
  WriteAnnotationList(list, false);
  WriteZones(document);
  gCfgStream = saved;

  RecPage page;
  std::memset(&page, 0, sizeof page);
  IsInZone(document, &page, 150, 150);
  const ZoneSegment segment = {0, 150, 600, 150};
  if (Handle pieces = ClipSegmentByZones(document, 0, &segment)) DisposeHandleBudget(pieces);

  DisposeAnnotationList(list);
  FreeRecognisedDocument(document);
  DisposeHandleGuarded(output);
  DisposeHandleGuarded(input);
  return 0;
}
