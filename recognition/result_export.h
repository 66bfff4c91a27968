// The export of a recognised document in the kind a batch asks for. The
// writers of the kinds live in the layers above (the page exports now, the
// score and sound writers to come), which fill the table of writers at
// start-up; a kind without a writer says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

struct PDFDocument;

// Kind and destination folder (ending in '/') of the running batch export.
extern int32_t BatchExportKind;
constexpr size_t kBatchFolderCapacity = 1024;
extern char BatchDestinationFolder[kBatchFolderCapacity];

// The extension of the files of an export kind ("xml" ... "svg"); "" for
// an unknown kind.
const char* ExportKindExtension(int32_t kind);

// Room for a path of up to 4096 bytes and the words around it.
constexpr size_t kExportMessageCapacity = 4096 + 256;

// The writer of one export kind: writes the document's result into
// destinationFolder (ending in '/'); fileName already carries the kind's
// extension. Returns 1 when the export was written, 0 otherwise, with the
// reason in message (at least kExportMessageCapacity bytes).
using ResultWriter = int16_t (*)(PDFDocument* document, const char* destinationFolder, const char* fileName,
                                 char* message);
// The kinds a recognised result can be written in, MusicXML to one SVG of
// all pages; the program's last export kind (a PDF) is never one of them.
constexpr int32_t kResultExportKindCount = 13;
// The writers by export kind (kExportBmp ...), filled by the layers that
// hold them; empty until then.
extern ResultWriter gResultWriters[kResultExportKindCount];

// Writes the document's result as kind through the kind's writer; without
// one, 0 and the reason in message.
int16_t ExportBatchResult(PDFDocument* document, const char* destinationFolder,
                          const char* fileName, int32_t kind, char* message);

// The MusicXML writer of the layer above: writes the document's result into
// the handle with the user's preferences; 1 on success. Installed with the
// MusicXML export; null until then.
extern int16_t (*gWriteResultMusicXML)(PDFDocument* document, Handle output);
// The same writer in its reduced form, the source of the played-measure
// list: one part, one measure per bar with its bar lines and jump marks, no
// layout. Installed with the MusicXML export; null until then.
extern int16_t (*gWriteMeasureListSource)(PDFDocument* document, Handle output);

// The engine's played-bar order of a MusicXML text: as bar ranges counted
// from 1 ("1-8,1-4,9-12", zero-terminated), and as a list of 16-bit bar
// indices in played order, set from such ranges when given (else from the
// score's repeats and jumps). Each returns a new handle, null on failure.
// Installed by the engine; null until then, when the recognised bars' own
// repeats are unrolled instead.
extern Handle (*gGetPlayedMesureList)(Handle musicXml);
extern Handle (*gSetPlayedMesureList)(Handle musicXml, Handle barRanges);

// Writes the MusicXML result into the document's musicXml (created when
// missing) and drops the played-measure source and list made from the
// previous result. Returns the writer's result; 1 without a writer, which only a
// recognition run without the layers above has.
int16_t BuildResultMusicXML(PDFDocument* document);
