/*
 * Supplies the exports with stand-by services that draw and pack nothing until the application
 * replaces them in the global table, and reads the version text and time stamp from a document's
 * settings, with fallbacks when there is no document.
 */
#include "recognised/output_services.h"

#include <cstring>

#include "pdfcapture/capture.h"
#include "platform/clock_table.h"

namespace {

void NoAnnotations(DocumentWindow*, long, float, float) {}
void NoAnnotationPixels(DocumentWindow*, long, float) {}
Handle NoPacking(const void*, int32_t) { return nullptr; }

}  // namespace

RecognisedOutputServices DefaultRecognisedOutputServices() {
  RecognisedOutputServices services{};
  services.WritePageAnnotationsSVG = NoAnnotations;
  services.DrawPageAnnotationsForExport = NoAnnotationPixels;
  services.PackBlock = NoPacking;
  return services;
}

RecognisedOutputServices gRecognisedOutputServices = DefaultRecognisedOutputServices();

const ExportSettings& ExportSettingsOf(const PDFDocument* document) {
  // Static, so the reference returned for a null document stays valid.
  static const ExportSettings kNone{};
  return document ? document->captureSettings.exports : kNone;
}

std::string ExportVersionText(const PDFDocument* document) {
  const char* text = ExportSettingsOf(document).versionText;
  // The bounded length lets a text fill its whole array without a terminator.
  return std::string(text, strnlen(text, kVersionTextCapacity));
}

time_t ExportTime(const PDFDocument* document) {
  const int64_t fixed = ExportSettingsOf(document).fixedTime;
  // Zero means no fixed time, so the clock decides.
  if (fixed != 0) return static_cast<time_t>(fixed);
  return static_cast<time_t>(PlatformClock()->CalendarSeconds());
}
