// What the document export takes from the preferences: the programs that
// open exported files, and the synthesizer switches of an audio rendering.
#include "app/preferences/preferences.h"
#include "app/shell/diagnostics.h"
#include "app/shell/document_export.h"
#include "app/shell/export_applications.h"
#include "engine/model/lyric_lines.h"
#include "pdfcapture/capture.h"

namespace {
bool OpenWithChosenProgram(const char* path) { return OpenExportedFile(path); }
}  // namespace

DocumentExportServices DefaultDocumentExportServices() {
  DocumentExportServices services{};
  services.OpenFile = OpenWithChosenProgram;
  services.ShowMessage = ShowFormattedAlert;
  return services;
}
DocumentExportServices gDocumentExportServices = DefaultDocumentExportServices();

void SetSingingForDocument(PDFDocument* pdf) {
  gPreferenceServices.SetSynthesizerSwitches(1);
  gSingingEnabled = pdf->singingEnabled;
}
