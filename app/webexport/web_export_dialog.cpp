// Stand-in until the dialog is built: the options are taken as they are.
#include "app/webexport/web_export_dialog.h"

bool TlvWebOptionsDialog(bool, TlvWebOptions*, const char*, const char*, MusicDocument*, int, void*,
                         const TlvWebProviders&) {
  return true;
}
