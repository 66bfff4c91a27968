// The user's preferences and the options a capture works with. The driver
// hands them to the output device, which gives them to the new recognised
// document and to the font table; nothing in the capture asks for a
// preference on its own. (The glyph base outlives captures: its preference
// is handed to it directly, SetGlyphBaseKept.)
#pragma once

#include <cstdint>

#include "pdfcapture/device/export_settings.h"
#include "pdfcapture/device/recognition_option_record.h"

struct CaptureSettings {
  // Preferences a new document starts with.
  uint8_t tlvSynth;
  uint8_t singing;
  // The preference "PrevenirQuandPoliceNonTrouvee": fonts used without
  // being embedded are listed for the user.
  uint8_t warnMissingFont;
  // The preference "ErrorBarDuration": bars whose duration stays wrong
  // become document messages.
  uint8_t errorBarDuration;
  // The preferences "ErrorEffect" and "ErrorCroche": effects and flags
  // that find no note become document messages.
  uint8_t errorEffect;
  uint8_t errorCroche;
  // The preferences "ErrorSlur" and "ErrorTab": lost slur halves and
  // unusable tablature notes become document messages.
  uint8_t errorSlur;
  uint8_t errorTab;
  // A change of options, corrections or pages is recognised at once; else
  // the document only waits for a recompute asked for.
  uint8_t instantRecomputation;
  // The preference "IgnorerCorrectionsDocumentDansPDF": the settings stored
  // for the PDF are read and then dropped.
  uint8_t ignoreStoredSettings;
  // The options a new document takes: the batch options during a batch
  // export, else the default-document options.
  PrmCalcul newDocumentOptions;
  // The tuning parameters "RatioPoliceMusicale" (the share of a font's
  // characters on staves that makes it musical) and "TailleMaxImage"
  // (images at least this large on the page, in either direction, keep
  // their raw pixels instead of an outline).
  float ratioPoliceMusicale;
  float tailleMaxImage;
  // What the document's exports write besides the music.
  ExportSettings exports;
};

// Every preference off, the default options and tuning values: what a
// capture without the application works with.
CaptureSettings DefaultCaptureSettings();
