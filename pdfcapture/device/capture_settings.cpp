/*
 * Builds the settings of a capture without the application: everything zero, then the few defaults
 * that differ.
 */
#include "pdfcapture/device/capture_settings.h"

CaptureSettings DefaultCaptureSettings() {
  CaptureSettings settings{};
  SetDefaultRecognitionOptions(&settings.newDocumentOptions);
  settings.ratioPoliceMusicale = 0.25f;
  settings.tailleMaxImage = 300.0f;
  settings.instantRecomputation = 1;
  return settings;
}
