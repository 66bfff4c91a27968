// The export of a recognised document from the shell: one file of one kind
// written through the job's per-kind writers, the names of per-page and
// per-part files, the MusicXML result handed to an embedding export, and
// the synthesizer and singing switches an audio rendering takes.
#pragma once

#include <cstdint>
#include <string>

struct DocumentWindow;
struct PDFDocument;

// The name with what follows its last '.' replaced by the extension, or
// the extension appended after a '.' when it has none.
std::string WithFileExtension(const std::string& name, const char* extension);
// "<chosen name without extension>-<part> (<part name>).<extension>", or
// without the parenthesis when the part has no name. Only letters, digits,
// blanks, '_' and '-' of the part's name reach the file name.
std::string PartFileName(const std::string& chosenName, int part, const char* partName, const char* extension);

// Writes pdf as kind into folder (ending in '/') under name with the kind's
// extension; reports a failure itself. With open, and only outside a
// job, the result is opened: kinds 9 and 11 one page file after the other,
// stopping at the first that cannot be opened.
void ExportDocumentFile(PDFDocument* pdf, int32_t kind, const char* folder, const char* name, bool open);
// Writes the document's MusicXML result, byte for byte, into the engine's
// output stream; false without a result.
bool WriteDocumentResult(DocumentWindow* doc);
// The synthesizer's high-quality switch on and the engine's singing switch
// set to the document's.
void SetSingingForDocument(PDFDocument* pdf);
