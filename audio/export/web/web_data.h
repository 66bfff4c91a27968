// The web score's data tree: the root container with its header, pictures,
// audio tracks, timing and embedded files; the notes and metronome beats
// captured from a silent play of the score; the audio track groups; and
// the score in other formats produced into temporary files and copied in.
// Content writers are ChunkContentWriter: the context is the
// MusicDocument, the argument an index, a file kind or 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/export/web/chunk_file.h"
#include "engine/model/model_records.h"

// ---- The tree ----
// A staff of the score itself: not a tempo staff, made by no playback
// generator. A lyric staff is one of those showing its lyrics.
bool IsOrdinaryStaff(Portee staff);
bool IsLyricStaff(Portee staff);
// The document has a score whose played sequence is not empty.
bool ScorePlays(MusicDocument* document);
// The played length in milliseconds (tempo changes applied); 0 without a
// score.
int32_t PlayedLengthMs(MusicDocument* document);

bool WriteTlvWebRoot(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebHeader(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebGraphics(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebScore(void* document, TlvWebOptions* options, int32_t view);
bool WriteScorePicture(void* document, TlvWebOptions* options, int32_t view);
bool WriteAnnoList(void* document, TlvWebOptions* options, int32_t view);
bool WriteAnnoChunk(void* document, TlvWebOptions* options, int32_t annotation);
bool WriteTlvWebLyrics(void* document, TlvWebOptions* options, int32_t staff);
bool WriteTlvWebSynchro(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebSynchroScore(void* document, TlvWebOptions* options, int32_t argument);
bool WriteLyricsAreaTime(void* document, TlvWebOptions* options, int32_t staff);
// TagLong "uniqueId" and TagStr "name" ("#n" for a nameless staff n).
bool WriteStaffIdentity(MusicDocument* document, int32_t staff);
// The whole data file into the engine stream: the root container "Tlvweb".
bool WriteTlvWebDataTree(MusicDocument* document, TlvWebOptions* options);

// ---- Note and metronome capture ----
// Captures and audio stop here (45 minutes).
constexpr int32_t kLongestWebExportMs = 2700000;
bool WriteTlvWebNoteList(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebStaff(void* document, TlvWebOptions* options, int32_t staff);
bool WriteTlvWebMetronome(void* document, TlvWebOptions* options, int32_t argument);
// The hooks put on the captured staff's driver while the score plays.
void CaptureNoteOn(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, int16_t key, int16_t velocity,
                   uint8_t noTie, int32_t milliseconds);
void CaptureNoteOff(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, uint8_t immediate);
// The hook of the metronome's click staves: one "Event" per click.
void CaptureMetronomeBeat(Portee staff, StaffDriver* driver, int32_t object, int16_t tag, int16_t key,
                          int16_t velocity, uint8_t noTie, int32_t milliseconds);
// The fingering leaves of a staff's instrument family (fretted neck,
// harmonica, diatonic accordion, piano); false when a leaf failed.
bool WriteStaffFingering(Portee staff);
struct HarmonicaDescription;
bool WriteHarmonicaFingering(const HarmonicaDescription& harmonica);
// The red, green and blue bytes of a note colour index: entry 1 of the
// palette for an index that is 0, negative or 256 and more.
void NoteColourBytes(int32_t colourIndex, uint8_t rgb[3]);

// ---- Audio tracks ----
constexpr int kTrackGroupCount = 9;
// Entry g - 1 set when group g has a staff that plays.
void MarkUsedTrackGroups(MusicDocument* document, uint8_t table[kTrackGroupCount]);
int CountAudioTracks(MusicDocument* document);
// A staff's silence as it was before a track was soloed.
struct SavedStaffFlag {
  int32_t uniqueId;
  uint8_t silenced;
};
// Silences the staves outside the group; the track's name out.
std::vector<SavedStaffFlag> SoloTrackGroup(MusicDocument* document, int group, std::string* name);
void RestoreTrackGroups(MusicDocument* document, const std::vector<SavedStaffFlag>& saved);
float AverageTrackPan(MusicDocument* document);
// Groups by part: 1 two groups, 2 singers apart, -1 one track, 3 each
// singing part its own, 4 each part its own; true when a group changed.
bool ApplyAutoGroups(MusicDocument* document, int mode);
bool WriteTlvWebAudio(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebTrack(void* document, TlvWebOptions* options, int32_t group);

// ---- Embedded files ----
bool WriteTlvWebFileList(void* document, TlvWebOptions* options, int32_t argument);
bool WriteTlvWebFile(void* document, TlvWebOptions* options, int32_t fileKind);
// Produces the score as a file of the kind and writes it as a file leaf.
bool EmbedMusicalFileTlvWeb(const char* tag, MusicDocument* document, uint32_t fileKind, TlvWebOptions* options);
// Compressed MusicXML of the recognised text at target; false without one.
bool WriteWebMxlFile(MusicDocument* document, TlvWebOptions* options, const char* documentName,
                     const char* target);
