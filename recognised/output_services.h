// What the page exports ask of the application above them: the drawing of
// a page's annotations (as SVG and as pixels), which the document window
// holds, and the packing of the picture rows that the MusicXML extension
// carries, which the engine's native files own. The defaults serve the
// command-line job's tests: no annotations, and no packing (the pictures
// are then left out). What an export writes besides the music (the version
// text, the MusicXML preferences, the time) comes with the document's
// capture settings, ExportSettings.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "pdfcapture/device/export_settings.h"
#include "toolbox/core/memory.h"

struct DocumentWindow;
struct PDFDocument;

// Table: call up to the application, which calls down into this one.
struct RecognisedOutputServices {
  // Writes the page's visible annotations into the SVG document at the x
  // offset, for a page of that height.
  void (*WritePageAnnotationsSVG)(DocumentWindow* window, long page, float height, float xOffset);
  // Draws the page's annotations into the current port, page units times
  // the scale giving its pixels.
  void (*DrawPageAnnotationsForExport)(DocumentWindow* window, long page, float scale);
  // The bytes as a packed block of the native files (a new handle); none
  // when packing is not offered: the picture is then left out.
  Handle (*PackBlock)(const void* data, int32_t length);
};

extern RecognisedOutputServices gRecognisedOutputServices;
RecognisedOutputServices DefaultRecognisedOutputServices();

// The name every export gives the program.
constexpr const char* kProductName = "Korvalin Pro";

// The document's export settings (none without a document).
const ExportSettings& ExportSettingsOf(const PDFDocument* document);
// The program's version text an export of the document names ("" none).
std::string ExportVersionText(const PDFDocument* document);
// The time an export of the document is stamped with, seconds since 1970,
// UTC: the settings' fixed time, else the clock's.
time_t ExportTime(const PDFDocument* document);
