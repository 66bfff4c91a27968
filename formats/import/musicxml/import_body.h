// What the import driver and the texts use of the MusicXML import's body:
// its reading phases, its shared state and layout record, and the finishing
// steps that belong to the body and to the engine's other subsystems.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/model_records.h"
#include "formats/import/musicxml/xml_tree.h"

// The page layout the defaults give, in tenths of a millimetre.
struct ImportPageLayout {
  float scale;         // of the document's page layout settings
  float millimetres;   // per tenth of the file's scaling
  int32_t pageWidth;
  int32_t pageHeight;
  int32_t topMargin;
  int32_t leftMargin;
};
extern ImportPageLayout gImportPageLayout;

// A font size of the file at the document's page layout scale.
int16_t ScaleImportedFontSize(int16_t size);

void ClearMusicXMLImportState();
void ResetImportTables(MusicDocument* document);
void ReadIdentification(const MusicXMLRoot* tree, MusicDocument* document);
void ReadMusicXMLDefaults(const MusicXMLRoot* tree);
// The first part element of each id, in the tree's order: found once for
// the passes rather than searched through the tree for each score-part.
using PartElements = std::unordered_map<std::string, const MusicXMLNode*>;
PartElements PartsById(const MusicXMLRoot* tree);
// The measure table (measure_records.h), or none with a message: no part
// list, or more measures than a score holds.
Handle ReadPartList(const MusicXMLRoot* tree, const PartElements& parts, MusicDocument* document);
// What the measure pass works out for each note it walks, kept by the
// note element's `seq` for the note pass, which reads the note's time from
// it instead of working it out again.
struct NoteTiming {
  bool timed = false;         // the measure pass reached the note
  int32_t position = 0;       // ticks from the measure's start (a chord note's: the note's it is stacked on)
  int32_t duration = 0;       // sounding ticks; 0 for a grace note
  int32_t shownDuration = 0;  // notated ticks of a note that sounds for 0, else 0
  int32_t tuplet = 0;         // actual notes * 100 + normal notes; 0 without a time modification
  int32_t divisions = 0;      // per quarter, in force at the note
};
using NoteTimings = std::vector<NoteTiming>;
bool ReadMeasures(const MusicXMLRoot* tree, const PartElements& parts, MusicDocument* document, Handle measureTable,
                  NoteTimings* timings);
bool ReadNotes(const MusicXMLRoot* tree, const PartElements& parts, MusicDocument* document, Handle measureTable,
               const NoteTimings& timings);
// A real truncated into 32 bits, saturating; NaN gives 0.
int32_t TruncatedTo32(double v);
void FreeImportLists();
void FreeImportScratchHandle();
void MarkDynamicsStaves(MusicDocument* document);
// The tick (with the direction's or the harmony's offset), the height in
// the staff's units and, when asked, the horizontal shift of an element;
// objet: the note it belongs to, or -1.
void ReadPosition(const MusicXMLNode* element, Portee staff, int objet, int32_t tick, int32_t divisions,
                  float* outTick, float* y, int32_t placement, float* offset);
// A position truncated toward zero, held within +-2^30 so that sums of
// positions stay in 32 bits.
int32_t TruncatedPosition(float value);
// Millimetres from the page's left and top edges; a missing coordinate is
// left as it was.
void ReadCreditPosition(int32_t page, const MusicXMLNode* credit, float* x, float* y);
void ReadCreditImage(MusicDocument* document, const MusicXMLNode* credit);

// ---- The engine's other subsystems, as the import uses them ----
void MapInstrumentSoundIds(MusicDocument* document);
// The singing voice: a staff's first lyrics, its language, and its voice's
// transposition.
void ResetImportedLyricVerses();
void PrepareImportedLyricStaff(Portee staff);
int16_t StaffSingingLanguage(Portee staff);
void SetStaffSingingLanguage(Portee staff, int16_t language);
// The singing language of an "xml:lang" code, through the singing voice
// (gMusicXMLImportServices); 0 when the voice does not have it.
int16_t ImportedSingLanguage(const char* isoCode);
bool GetVoiceTransposition(Portee staff, int16_t* octave, int16_t* semitones);
void SetVoiceTransposition(Portee staff, int16_t octave, int16_t semitones);
void MarkSungVoiceStale(Portee staff);
