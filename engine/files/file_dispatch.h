// The engine's open and save dispatch by file type: every score the engine
// holds comes through OpenPartitionFile, and every score it writes through
// SavePartitionFile. The native rows are built here; the importers and the
// MIDI and audio writers (gFileAudioServices) sit above the engine and fill
// their rows at start. A row not filled fails with a message naming its
// format.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

// Table: call up to formats, which calls down into this one.
struct ScoreFileReaders {
  // Each reads into the document, the engine stream open on the file
  // (or from `source` where given); 1 on success.
  uint8_t (*ImportMusicXML)(MusicDocument* document, Handle source, uint8_t option1, uint8_t option2);
  uint8_t (*ImportMXL)(MusicDocument* document, const char* path, uint8_t option1, uint8_t option2);
  uint8_t (*ImportMidiFile)(MusicDocument* document);
  uint8_t (*ImportMOD)(MusicDocument* document);
  uint8_t (*ImportS3M)(MusicDocument* document);
  uint8_t (*ImportABC)(MusicDocument* document, uint8_t option);
  // The MusicXML part number a staff was imported from; false for none.
  bool (*StaffPartNumber)(Portee staff, int32_t* part);
  // After a native file is read: joins again the staves that the import
  // made of one MusicXML staff, which the staff records do not keep.
  void (*RestoreStaffJoins)(Partition score);
};
extern ScoreFileReaders gScoreFileReaders;

// MIDI file formats and audio file kinds of the save rows.
constexpr int kSaveMidiStandard = 1;
constexpr int kSaveMidiKaraoke = 3;
constexpr int kSaveAiff = 14;
constexpr int kSaveWav = 15;
constexpr int kSaveMp3 = 21;
constexpr int kSaveOgg = 24;

// The unique identifier of a document opened from compressed MusicXML.
constexpr uint32_t kMXLUniqueId = 0x20584D4C;

// Empties the document and reads the file by its extension, or the
// MusicXML text of `source`; then sets the played-bar list from the text
// when given. True for no file at all (nothing is read).
uint8_t OpenPartitionFile(MusicDocument* document, const char* path, Handle source, const char* playedMeasures,
                          uint8_t musicXmlOption1, uint8_t musicXmlOption2, uint8_t abcOption = 0);

// Opens the MusicXML text, writes folder/fileName as the extension says
// ("mid", "kar", "wav", "aif", "mp3", "ogg", "tlv"; any case) and lets
// the score go. Level 0 to 127 or negative for none; tempo 0 for the
// score's. `nativeCompression` is the compression byte of a "tlv" file.
// The file is written beside its destination and renamed over it only
// when complete: a failure leaves an earlier file whole.
bool SavePartitionFile(MusicDocument* document, Handle musicXml, const char* folder, const char* fileName,
                       const char* extension, int level, int tempo, bool shortRender,
                       uint8_t nativeCompression = 1);

// The same for the document's current score, opened already; the score is
// deleted after it.
bool SaveOpenedPartition(MusicDocument* document, const char* folder, const char* fileName, const char* extension,
                         int level, int tempo, bool shortRender, uint8_t nativeCompression = 1);

// The played-bar list of a MusicXML text as bar-range text; null on failure.
Handle GetPlayedMesureList(MusicDocument* document, Handle musicXml);
// The played bars (one u16 bar index each) of the text, with the list set
// from `bars` when given; null on failure.
Handle SetPlayedMesureList(MusicDocument* document, Handle musicXml, Handle bars);

// One staff's lyrics of a MusicXML text.
struct LyricEntry {
  int32_t part;  // the MusicXML part number
  uint16_t staff;
  Handle lyrics;
};
// A handle of LyricEntry records, one per staff with lyrics and a part
// number; null when none.
Handle OpenAndReadLyrics(MusicDocument* document, Handle musicXml);

// Opens a score to play one sound on every instrument; false until
// playback can start from here.
bool OpenPartitionForPlay(MusicDocument* document, const char* path, int32_t soundId, int volume, int pan,
                          int transposition);
