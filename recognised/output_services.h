// What the page exports ask of the application above them: its version
// text, the drawing of a page's annotations (as SVG and as pixels), the clock and the MusicXML
// preferences. The application fills the table at start-up; the defaults
// serve the command-line job's tests: no version text, no annotations, the
// system's UTC clock, every MusicXML preference off.
#pragma once

#include <cstdint>
#include <ctime>

#include "toolbox/core/memory.h"

struct DocumentWindow;

// The preferences the MusicXML writer follows.
struct MusicXMLPreferences {
  uint8_t useVersion2;         // "UseMusicXMLv2"
  uint8_t allowExtensions;     // "AllowMusicXMLExtensions"
  uint8_t fillRestAsEmptyBar;  // "ExportFillRestAsEmptyBar"
  uint8_t noLayoutExport;      // "NePasExporterMiseEnPage"
};

struct RecognisedOutputServices {
  // The application's version text into at least 256 bytes.
  void (*GetVersionText)(char* destination);
  // Writes the page's visible annotations into the SVG document at the x
  // offset, for a page of that height.
  void (*WritePageAnnotationsSVG)(DocumentWindow* window, long page, float height, float xOffset);
  // Draws the page's annotations into the current port, page units times
  // the scale giving its pixels.
  void (*DrawPageAnnotationsForExport)(DocumentWindow* window, long page, float scale);
  // Seconds since 1970, UTC.
  time_t (*UtcNow)();
  // The user's MusicXML preferences now.
  MusicXMLPreferences (*MusicXMLPreferencesNow)();
  // The bytes as a packed block of the native files (a new handle); none
  // when packing is not offered: the picture is then left out.
  Handle (*PackBlock)(const void* data, int32_t length);
};

extern RecognisedOutputServices gRecognisedOutputServices;
RecognisedOutputServices DefaultRecognisedOutputServices();

// The name every export gives the program.
constexpr const char* kProductName = "Korvalin Pro";
