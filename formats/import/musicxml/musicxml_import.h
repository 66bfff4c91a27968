// The MusicXML import: the driver that turns a MusicXML text (a memory
// handle, or the engine's open file stream) into the document's current
// score, the compressed MXL container, and the open dispatch's MusicXML
// road.
#pragma once

#include <cstdint>

#include "engine/files/file_dispatch.h"
#include "engine/layout/slur_adjustment.h"
#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

// 1 on success, 0 on failure (with a message). Without a source handle
// the text is read from the engine's open file stream. Skeleton only reads
// parts and measures without notes; rescale fits the layout scale to the
// source's page count.
uint8_t ImportMusicXML(MusicDocument* document, Handle source, uint8_t rescale, uint8_t skeletonOnly);
void ApplyStaffTranspositions(MusicDocument* document);
void CopyImportedPlaySettings(Partition score);

// The bytes of the score file inside a compressed MusicXML archive, or
// none (with a message).
Handle OpenMXLContainer(const char* archivePath);
// The largest member extracted; also bounded by the armed allocation budget.
extern int64_t gMXLMemberLimit;

// What the import asks of the singing voice, which sits above it; audio
// fills the table when it installs the score file rows. Left empty, no
// "xml:lang" of a lyric gives a staff a singing language.
// Table: call up to audio, which calls down into this one.
struct MusicXMLImportServices {
  // The singing-language number of a two-letter ISO code, 0 when none.
  int16_t (*IsoCodeToSingLanguage)(const char* isoCode);
  // The language's index in the loaded table, -1 when not installed.
  int16_t (*FindSingLanguage)(int16_t number);
};
extern MusicXMLImportServices gMusicXMLImportServices;

// Fills the MusicXML and MXL rows of the engine's open dispatch
// (engine/files/file_dispatch.h).
void InstallMusicXMLReaders();
