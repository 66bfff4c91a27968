// The export of a recognised document in the kind a batch asks for. Page
// images and SVG pages are written here; every other kind goes through a
// writer of the score output or the engine, and says so when that writer
// is not there.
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

// Writes the document's result as kind into destinationFolder (ending in
// '/'); fileName already carries the kind's extension. Returns 1 when the
// export was written, 0 otherwise, with the reason in message (at least
// kExportMessageCapacity bytes). Every file is written beside its final
// name and renamed into place, so a failure leaves no half-written file.
int16_t ExportBatchResult(PDFDocument* document, const char* destinationFolder,
                          const char* fileName, int32_t kind, char* message);

// Writes the captured objects of page pageIndex (0-based), or of all pages
// when pageIndex is -1, as one SVG file at path. Returns 1 on success.
int16_t WritePageSVG(PDFDocument* document, long pageIndex, const char* path);

// Writes a file through a temporary name in the same folder and renames it
// into place; the writer gets the temporary path and returns success. On
// failure the temporary file is removed and the final name is untouched.
bool WriteFileThroughTemporary(const char* path, bool (*writer)(const char* path, void* data),
                               void* data);
