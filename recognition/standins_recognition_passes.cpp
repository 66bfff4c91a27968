// Passes of recognition that are not built yet: each does nothing and says
// so in the log at level 2, so a run shows which steps it went through.
// The pipeline's order of calls stays as it will be with the real passes.
#include "recognition/standins_recognition_passes.h"

#include "pdfcapture/capture.h"
#include "toolbox/core/log.h"

namespace {
void NotBuilt(const char* pass) { LogPrintf(2, "%s: not built yet, skipped", pass); }
}  // namespace

void ReadFontConfig(PDFDocument*) { NotBuilt("ReadFontConfig"); }

bool ResolveRepeatsAndEndings(PDFDocument*) {
  NotBuilt("ResolveRepeatsAndEndings");
  return false;
}


