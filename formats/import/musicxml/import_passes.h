// The MusicXML import's passes over the parts and measures, and the run
// tables they share: the staff routes, the instrument ids, the measure
// frames and the measure events. Everything here lives for one import.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/model_records.h"
#include "engine/model/time_model.h"
#include "formats/import/musicxml/measure_records.h"
#include "formats/import/musicxml/xml_tree.h"

// ---- Instruments of the part list ----
// Creates the instrument of a `score-instrument` (or, without one, the
// part's default instrument) and registers its id.
void ReadMidiInstruments(MusicDocument* document, const MusicXMLNode* scoreInstrument, int16_t transposition,
                         int32_t partListIndex);
void AddInstrumentId(int32_t instrument, const char* id, bool copy);
// 0, the first instrument, for an unknown or missing id.
int32_t InstrumentIndexForId(const char* id);
void FreeInstrumentIds();

// ---- Staff routes: which engine staff holds a part's staff and voice ----
struct StaffRoute {
  int32_t part;
  int32_t staff;  // MusicXML staff number - 1
  int32_t voice;  // MusicXML voice number - 1
  int32_t instrument;
  Portee portee;
};
// Voices and staves above these take the part's first route.
constexpr int32_t kMaxImportedVoices = 64;
constexpr int32_t kMaxImportedStaves = 32;

void AddStaffRoute(Portee staff, int32_t part, int32_t staffIndex, int32_t voiceIndex, int32_t instrument);
void FreeStaffRoutes();
const std::vector<StaffRoute>& StaffRoutes();
// A part's routes as indexes into StaffRoutes(), in the order they were made.
const std::vector<size_t>& PartRoutes(int32_t part);
// The staff of exactly (part, staff, voice); none without that route.
Portee ExactRouteStaff(int32_t part, int32_t staffIndex, int32_t voiceIndex);
// The staff of (part, staff, voice); the part's (staff 0, voice 0) when
// that one has none; null when the part has no staff at all.
Portee RouteStaff(int32_t part, int32_t staffIndex, int32_t voiceIndex);
// The route a staff carries with it in its "XML " items; false without one.
bool GetStaffRouteItems(Portee staff, int32_t* part, int32_t* staffIndex, int32_t* voiceIndex);

void ApplyRouteClef(Partition score, int bar, int32_t part, int32_t staffIndex, const ClefSpec& clef);
void SetPartTransposition(Partition score, int32_t part, int16_t semitones);
void ApplyPartKey(Partition score, int bar, int32_t part, const KeySignature& key);
void SetImportedTimeSignature(Partition score, int bar, const TimeSignature& sig);
// which: clef 1, key 2, time 4; a null staff means every staff.
void MarkRealChanges(Partition score, Portee staff, int bar, int32_t which);
// The visible-change flags of every staff at the bar are cleared.
void ClearShownChanges(Partition score, int bar);

// ---- What a part's first staff details and its ambitus give its staves ----
constexpr int32_t kMaxTuningLines = 16;
struct PartStaffDetails {
  int32_t lines = 5;  // -1 for an empty `staff-lines`
  double size = 100;  // percent
  bool hasTuning = false;
  int16_t tuning[kMaxTuningLines];  // MIDI pitch of line i + 1; -1 when not given
  int32_t highestLine = 0;          // of the tuning, from 0
  int16_t capo = 0;                 // the fret the strings are stopped at
  int16_t ambitusLow = -1;          // MIDI pitches; -1 when not given
  int16_t ambitusHigh = -1;
  bool HasAmbitus() const { return ambitusLow >= 0 && ambitusHigh >= 0; }
};
// A `print-object` "no" there sets the document's hidden-staff-details flag.
PartStaffDetails ReadPartStaffDetails(const MusicXMLNode* scorePart, const MusicXMLNode* part, int32_t kind,
                                      MusicDocument* document);
// In tenths, for every staff of the part.
float PartStaffHeight(const PartStaffDetails& details);
// The lines a new staff of the part draws and, for a tuned part, its strings.
void ApplyStaffDetails(Portee staff, const PartStaffDetails& details);
// The last staff of a voice shows the part's ambitus, when it has one.
void SetStaffAmbitus(Partition score, Portee staff, const PartStaffDetails& details);

// ---- Measure frames and events ----
using MeasureFrame = ImportMeasureRecord;  // `flag` is `implicit`, `hidden` is `covered`

enum MeasureEventKind : int32_t {
  kEventDirection = 0, kEventAttributes = 1, kEventHarmony = 2, kEventFiguredBass = 3,
  kEventPrint = 4, kEventSound = 5, kEventBarline = 6, kEventGrouping = 7
};

struct MeasureEvent {
  int32_t kind;
  int32_t part;
  int32_t frame;
  int32_t position;   // ticks from the measure's start
  int32_t divisions;  // in force when the element was met
  MusicXMLNode* element;
};

// Returns 1 when a frame was appended or the number already has one.
int AddMeasureFrame(std::vector<MeasureFrame>* frames, int32_t position, const char* number, uint8_t implicit,
                    int32_t bar, int16_t multipleRest);
int32_t MeasureIndexForNumber(const std::vector<MeasureFrame>& frames, int32_t position, const char* number);
bool CompareMeasureEvents(const MeasureEvent& a, const MeasureEvent& b);
void ShiftMeasureFrameBars(std::vector<MeasureFrame>* frames, int32_t bar);
std::vector<MeasureFrame> UnpackMeasureFrames(Handle table);
bool PackMeasureFrames(const std::vector<MeasureFrame>& frames, Handle table);

// The ticks of a duration at `divisions` per quarter; a position or length
// is clamped to 32 bits by the caller.
int64_t DurationTicks(int64_t duration, int64_t divisions);

// ---- Bars ----
void TimeSignatureForLength(int64_t length, int32_t beatType, TimeSignature* sig);
bool CreateBars(MusicDocument* document, std::vector<MeasureFrame>* frames);
int ApplyMeasureEvents(MusicDocument* document, std::vector<MeasureFrame>* frames,
                       const std::vector<MeasureEvent>& events);
// The bar that starts at the tick, after splitting its bar there; negative
// when no bar holds it.
int SplitBarAtTick(MusicDocument* document, std::vector<MeasureFrame>* frames, int32_t tick);

// ---- Measure elements ----
void ReadTimeSignature(const MusicXMLNode* time, TimeSignature* sig);
void ReadAttributes(MusicDocument* document, std::vector<MeasureFrame>* frames, const MeasureEvent& event);
void ReadBarline(MusicDocument* document, std::vector<MeasureFrame>* frames, const MeasureEvent& event);
int AddRepeatMarkAtBar(Partition score, int bar, int templateIndex, bool atEnd);
void ReadPrint(MusicDocument* document, const MeasureEvent& event);
void StoreImportedBarWidth(int32_t frame, float tenths);
void StoreStaffHeight(int32_t part, int32_t staffNumber, float tenths);

// The harmony reader; directions and `sound` are in directions.h.
void ReadHarmony(MusicDocument* document, const std::vector<MeasureFrame>& frames, const MeasureEvent& event);
