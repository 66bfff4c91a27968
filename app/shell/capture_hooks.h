// Gives the PDF capture, which sits below the application, the shell's
// preferences, folders and recognition options.
#pragma once

#include "pdfcapture/device/capture_settings.h"

void InstallCaptureServices();

// The preferences as they are now, the options of a new document (the
// batch options while a job or a folder batch exports) and the tuning
// values: what the application's documents are captured with.
CaptureSettings CurrentCaptureSettings();
