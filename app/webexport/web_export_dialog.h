// The web-score export dialog: the options of one export or of an option
// file, with the size estimate.
#pragma once

#include "app/webexport/web_export.h"

// True on OK. kind: the text naming the export (may be null); document:
// the score being exported; positionMode: where the dialog opens.
bool TlvWebOptionsDialog(bool fullMode, TlvWebOptions* options, const char* kind, const char* optionFile,
                         MusicDocument* document, int positionMode, void* context, const TlvWebProviders& providers);
