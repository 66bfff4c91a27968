// The export of a recognised document in the kind a batch asks for. The
// writers of the kinds live in the layers above (the page exports now, the
// score and sound writers to come), which fill the table of writers at
// start-up; a kind without a writer says so.
#pragma once

#include <cstddef>
#include <cstdint>

struct PDFDocument;

// Kind and destination folder (ending in '/') of the running batch export.
extern int32_t BatchExportKind;
constexpr size_t kBatchFolderCapacity = 1024;
extern char BatchDestinationFolder[kBatchFolderCapacity];

// The extension of the files of an export kind ("xml" ... "svg"); "" for
// an unknown kind.
const char* ExportKindExtension(int32_t kind);

constexpr size_t kExportMessageCapacity = 1024;

// The writer of one export kind: writes the document's result into
// destinationFolder (ending in '/'); fileName already carries the kind's
// extension. Returns 1 when the export was written, 0 otherwise, with the
// reason in message (at least kExportMessageCapacity bytes).
using ResultWriter = int16_t (*)(PDFDocument* document, const char* destinationFolder, const char* fileName,
                                 char* message);
constexpr int32_t kExportKindCount = 13;
// The writers by export kind (kExportBmp ...), filled by the layers that
// hold them; empty until then.
extern ResultWriter gResultWriters[kExportKindCount];

// Writes the document's result as kind through the kind's writer; without
// one, 0 and the reason in message.
int16_t ExportBatchResult(PDFDocument* document, const char* destinationFolder,
                          const char* fileName, int32_t kind, char* message);
