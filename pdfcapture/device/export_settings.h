// What the exports of a document write that the document itself does not
// hold: the program's version text for their software lines, the user's
// MusicXML preferences, and the time they are stamped with. The document
// takes them with its capture settings; every field zero is what an export
// without the application writes: no version text, every preference off,
// the clock's time.
#pragma once

#include <cstdint>

// The preferences the MusicXML writer follows.
struct MusicXMLPreferences {
  uint8_t useVersion2;         // "UseMusicXMLv2"
  uint8_t allowExtensions;     // "AllowMusicXMLExtensions"
  uint8_t fillRestAsEmptyBar;  // "ExportFillRestAsEmptyBar"
  uint8_t noLayoutExport;      // "NePasExporterMiseEnPage"
};

constexpr int kVersionTextCapacity = 256;

struct ExportSettings {
  char versionText[kVersionTextCapacity];  // zero-terminated, "" for none
  MusicXMLPreferences musicXml;
  // Seconds since 1970, UTC, stamped instead of the clock's time when not 0
  // (a file that must come out the same on every run).
  int64_t fixedTime;
};
