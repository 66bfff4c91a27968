// The MIDI import's reader state and the steps that share it: the file
// frame, the events of the tracks, the sounding notes and the staves they
// are written to. One import runs at a time; its state is process-wide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/model_records.h"
#include "toolbox/core/byte_reader.h"

// Engine ticks of a quarter note.
constexpr int64_t kMidiQuarterTicks = 40320;
// A note's length in ticks when its note-on and note-off are at one time.
constexpr int32_t kMidiShortestNote = 2520;
// The last tick a MIDI time may land on: the end of the largest score in
// bars of 4/4, so that a note and its length still fit in 32 bits.
constexpr int32_t kMidiLastTick = 7999 * 161280 - 1;
// The longest object a note is written as; longer notes take several.
constexpr int32_t kMidiLongestObjet = 1000000000;
constexpr int kMidiMaxStrings = 16;
constexpr uint8_t kMidiNoString = 255;

struct MidiImportTrack {
  uint8_t ended;
  int16_t index;
  ByteReader data;  // the chunk's bytes, inside the file's
  int64_t time;     // MIDI ticks of the next event
  uint16_t runningStatus;
  uint8_t port;
  char name[255];
  char instrumentName[255];
  char pendingLyric[256];
  Portee lyricStaff;
  int64_t lyricStart;
  // Tablature set-up of the program's own meta events 0x10 and 0x11.
  uint8_t hasTablature;
  uint8_t stringCount;
  uint8_t openPitches[kMidiMaxStrings];
  uint8_t tablatureChannel;
  uint8_t nextString;
  uint8_t nextTechnique;
  uint8_t nextExtra;
};

constexpr int16_t kMidiNone = -1;

struct MidiImportChannel {
  int16_t program;
  int16_t bank;
  int16_t highestVolume;
  int16_t volume;
  int16_t pan;
  int16_t reverb;
  int16_t controller92;
  int16_t chorus;
};

// The registered and non-registered parameter selection of a channel,
// which outlives an import.
struct MidiParameterSelection {
  uint8_t registeredMost, registeredLeast;
  uint8_t nonRegisteredMost, nonRegisteredLeast;
  uint8_t dataMost, dataLeast;
};

struct MidiPendingNote {
  uint8_t inUse;
  int8_t channel;
  int16_t program;  // -1: none given yet
  int16_t bank;     // -1: none given yet
  uint8_t key;
  uint8_t velocity;
  int16_t track;
  int64_t start;  // MIDI ticks
  int64_t end;    // -1 while the note sounds
  uint8_t string;  // kMidiNoString: no technique
  uint8_t fret;
  uint8_t technique;
  uint8_t extra;
};

// A tempo event: its tick and quarter notes per minute.
struct MidiTempoPoint {
  int32_t tick;
  float tempo;
};

struct MidiCurvePoint {
  int32_t time;  // MIDI ticks
  int16_t value;
};

constexpr int16_t kMidiKindController = 176;
constexpr int16_t kMidiKindPitchBend = 224;
constexpr int16_t kMidiKindRegistered = 1000;

// The values of one controller, pitch bend or registered parameter of a
// channel over the whole file.
struct MidiControllerCurve {
  int16_t kind;     // kMidiKindController, kMidiKindPitchBend, kMidiKindRegistered
  int16_t channel;  // 0..15
  int16_t number;   // controller (expression shares volume's 7), parameter, 0 for bends
  int16_t expressionLevel;  // last raw values of controllers 11 and 7
  int16_t volumeLevel;
  std::vector<MidiCurvePoint> points;
};

constexpr int kMidiScoreTextSize = 1024;

struct MidiReaderState {
  uint16_t trackCount;
  int16_t division;
  uint8_t format;
  uint8_t lyricMetaType;  // 1 karaoke, 5 lyrics
  int16_t percussionChannel;
  std::vector<MidiImportTrack> tracks;
  MidiImportChannel channels[16];
  std::string textSample;
  // Title, rights notice and comments, raw bytes until the end.
  char scoreTexts[3][kMidiScoreTextSize];
  std::vector<MidiTempoPoint> tempos;
  Portee tempoStaff;
  int lastNumerator, lastDenominator;
  int lastKeyIndex, lastMajor;
  std::vector<MidiControllerCurve> controllers;
  int64_t endTime;  // MIDI ticks of the last event of the file
  std::vector<MidiPendingNote> notes;
  // Instruments made before their channel's first program change.
  std::vector<uint8_t> noProgram;
  bool badMetaReported;
  int32_t notesNotWritten;
  MusicDocument* document;
};
extern MidiReaderState gMidiReader;
extern MidiParameterSelection gMidiParameters[16];

// MIDI ticks to engine ticks, rounded, within 0 .. kMidiLastTick.
int32_t MidiTicksToTicks(int64_t t);
bool IsMidiPercussionChannel(int channel);

// ---- The file frame ----
// The reader state of a new import into the document.
void BeginMidiImport(MusicDocument* document);
// Steps 1 to 3 of the frame: false after the message when the file is no
// MIDI file; `reader` is then left at the track count.
bool ReadMidiHeader(ByteReader* reader);
// True when the user cancelled or no track could be read; the lyric
// character set chosen goes to `charset`.
uint8_t ReadMidiTracks(ByteReader* reader, uint8_t lyricMetaType, Partition score, int16_t* charset);

// ---- Events ----
uint8_t ReadMidiTrackUntil(Partition score, int64_t time, MidiImportTrack* track);
void ReadMidiChannelEvent(int64_t time, Partition score, MidiImportTrack* track, uint8_t byte);
void ReadMidiMetaEvent(Partition score, int64_t time, MidiImportTrack* track);
uint32_t ReadMidiVarLen(MidiImportTrack* track);

// ---- Notes ----
void MidiNoteOn(Partition score, MidiImportTrack* track, int channel, int key, int velocity, int64_t time);
void MidiNoteOff(Partition score, MidiImportTrack* track, int channel, int key, int64_t time);
uint8_t FlushMidiNotes(Partition score, int channel, int64_t time);
uint8_t EmitMidiNote(Partition score, MidiPendingNote* slot);

// ---- Staves and instruments ----
Portee CreateMidiInstrument(Partition score, int track, int channel, int program, int bank);
void SetupMidiInstrument(Partition score, int instrument, int port, int channel, int program, int bank);
void NameMidiChannelStaff(Partition score);
void SetMidiInstrumentLevels(Partition score);
int CompareMidiPortees(Portee a, Portee b);
// Sorts the staves by track and kind and joins the staves of one track.
void GroupMidiTrackStaves(Partition score);
void AddMidiPedalMark(Partition score, MidiImportTrack* track, int channel, int value, int64_t time);

// ---- Controllers ----
void RecordMidiController(int kind, int channel, int number, int value, int64_t time);
// The points of the curve from start to end, the value in force at start
// first; empty when there is none (with no curve: one point of `fallback`
// unless it is -32768).
std::vector<MidiCurvePoint> GetMidiControllerSegment(int kind, int number, int64_t start, int64_t end, int channel,
                                                     int fallback);
// Indexes 1 .. n-2 of the tops and bottoms of the values.
std::vector<int> FindCurveTurningPoints(const std::vector<int16_t>& v);
struct MidiCurveEnvelope {
  int32_t firstChange, lastChange;
  int32_t peakTime;
  int32_t plateau;  // 9999: the peak lasts to the end
  int32_t fall;
  int16_t delay, rise;
  int16_t peak;
  int16_t bendRange;
  int16_t minimum, maximum;
  int16_t period;
  int16_t firstValue, lastValue;
};
bool AnalyseNoteControllerCurve(int kind, int number, int channel, int64_t start, int64_t end, int fallback,
                                MidiCurveEnvelope* envelope);
void SmoothVolumeCurve(const std::vector<MidiCurvePoint>& points, std::vector<int16_t>* v);
int16_t ExpressionToTremoloDepth(const std::vector<MidiCurvePoint>& points, std::vector<int16_t>* v);
void ApplyMidiControllersToNote(Partition score, Portee staff, int objet, int64_t start, int64_t end, int channel);
void BuildMidiParamCurves(Partition score);
void FreeMidiControllers();

// ---- Texts, tempo and signatures ----
void ReadMidiText(Partition score, int64_t time, MidiImportTrack* track, int type, const char* text);
void AppendMidiTempo(int64_t time, double tempo);
void ReadMidiTimeSignature(Partition score, int64_t time, int numerator, int power);
void ReadMidiKeySignature(Partition score, int64_t time, int sharps, int minor);
bool IsLinearTempoRamp(int previous, size_t i, size_t j);
void ReadMidiTempoChanges(Partition score);
void MoveTempoMarksToFirstPortee(Partition score);
void WriteMidiPendingLyric(Partition score, MidiImportTrack* track);
// A staff is added when the score has at most one.
void EnsureMidiPortee(Partition score);
void FinishMidiLyricsStaves(Partition score);
// The score texts as the document's three texts; the file's name stands
// for a missing title.
void SetMidiDocumentTexts(MusicDocument* document);
void ClearMidiTextState();

// ---- Character sets ----
int16_t DetectLyricCharset();
// A new C string (NewTempPtr) with the text in UTF-8; null without memory.
char* ConvertLyricText(const char* text, int16_t charset);
// Track and instrument names, before the staves are named.
void ConvertMidiTrackNames(int16_t charset);
void ConvertImportedTexts(Partition score, int16_t charset);
