// The MusicXML text of a recognised document ("score-partwise", version
// 1.1 or 2.0, 6720 divisions per quarter): the hand-over point from
// recognition to the engine, the exports and outside notation programs.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

struct PDFDocument;

// Writes the document's MusicXML into `output` (emptied first, sized to the
// text, no terminating zero) or, without one, into the file at path
// (through a temporary file renamed into place). productName goes into the
// software line. exportLayout writes the page and system layout; skeleton
// writes one part with one measure per bar holding only bar lines and jump
// marks. Returns 1 on success, 0 when the file cannot be opened or the text
// could not be written whole.
uint8_t SaveMusicXML(PDFDocument* document, const char* path, const char* productName, Handle output,
                     bool useVersion2, bool writeImages, const char* imagesFolder, bool exportLayout,
                     bool skeleton);

// Packs the score file (its base name the entry's), "META-INF/container.xml"
// and the plain files of imagesFolder (as "images/<name>", each deleted
// once packed) into a zip written through a temporary name at
// archivePath. 0 on success; -1 when the archive or an entry cannot be
// written, -104 when memory is short, or minizip's error.
int16_t SaveCompressedMusicXML(const char* scorePath, const char* archivePath, const char* imagesFolder);

// Makes this the writer of the MusicXML export kind and of the result that
// recognition builds into the document.
void InstallMusicXMLExport();
