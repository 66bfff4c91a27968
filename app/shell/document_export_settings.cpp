// What the document export takes from the preferences: the programs that
// open exported files, and the synthesizer switches of an audio rendering.
#include "app/preferences/preferences.h"
#include "app/shell/document_export.h"
#include "app/shell/export_applications.h"
#include "engine/model/lyric_lines.h"
#include "pdfcapture/capture.h"
#include "toolbox/core/user_interface.h"

namespace {
bool OpenWithChosenProgram(const char* path) { return OpenExportedFile(path); }
// A failed export is told as an alert, its text shown as it is.
void ShowExportMessage(const char* text) { UserInterface()->ShowAlert(text ? text : ""); }
}  // namespace

DocumentExportServices DefaultDocumentExportServices() {
  DocumentExportServices services{};
  services.OpenFile = OpenWithChosenProgram;
  services.ShowMessage = ShowExportMessage;
  return services;
}
DocumentExportServices gDocumentExportServices = DefaultDocumentExportServices();

void SetSingingForDocument(PDFDocument* pdf) {
  gPreferenceServices.SetSynthesizerSwitches(1);
  gSingingEnabled = pdf->singingEnabled;
}
