// What the exports of a new document write besides the music, as the
// application has it now: its version text and the user's MusicXML
// preferences. The document takes them with its capture settings.
#pragma once

#include "pdfcapture/capture.h"

ExportSettings CurrentExportSettings();
