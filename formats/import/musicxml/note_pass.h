// The MusicXML import's note pass: notes and rests into staff objects,
// their notations into symbols, and the ends of ties, slurs, beams and
// grace notes queued until their other end exists. Everything here lives
// for one import.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "formats/import/musicxml/xml_tree.h"

// ---- Pending links ----
constexpr int kPendingKeySize = 256;

struct PendingLink {
  char key[kPendingKeySize];  // slur number, beam key, or the tie's type
  PorteeObjet object;         // the note as it was read
  int32_t divisions;
  int32_t tick;
  Portee staff;
  int16_t state;
  const MusicXMLNode* element;  // `tied`, `slur`, `beam`, or the grace `note`
};

enum PendingList : int {
  kPendingTies = 0,
  kPendingSlurs = 1,
  kPendingBeams = 2,
  kPendingWedges = 3,
  kPendingGraces = 4,
  kPendingOctaveShifts = 5,
  kPendingListCount = 6
};

enum PendingState : int16_t {
  kLinkStart = 0,
  kLinkContinue = 1,
  kLinkStop = 2,
  kLinkGrace = 3,
  kLinkSlurFromGrace = 4,
  kLinkSlurToGrace = 5
};

// A key of 256 characters or more is cut to 254.
void AppendPendingLink(int list, int16_t state, const MusicXMLNode* element, Portee staff, int32_t divisions,
                       int32_t tick, const PorteeObjet* object, const char* key);
// A null staff or key matches any; a pitch below -1 matches any.
bool MatchPendingLink(int list, int32_t index, Portee staff, int pitch, const char* key);
// Removes the last match and copies it out; false when there is none.
bool TakePendingLink(int list, Portee staff, int pitch, const char* key, PendingLink* out);
bool HasPendingLink(int list, const char* key);
int32_t CountPendingLinks(int list);
PendingLink* PendingLinkAt(int list, int32_t index);
void FreePendingLinks();

// ---- Objects the links land on ----
// The object sounding at the tick, moved along its chord to the member of
// that pitch (any member for a pitch below -1); -1 on an empty staff.
int FindObjetAtTimePitch(Portee staff, int32_t tick, int pitch);
// A copy of the object added to its chord: invisible, or with the opposite
// stem when `stem`; the copy's index, -1 when it cannot be added. The
// source may move: its new index goes to *sourceAt when given.
int DuplicateChordObjet(Portee staff, int index, bool stem, int* sourceAt = nullptr);
// Staff steps from the top line (the bottom line of five is -8), with the
// accidental the key and the bar's earlier notes require.
int GetObjetStaffStep(Portee staff, int index, uint8_t* accidental);

// ---- Resolving ----
void ResolveTie(Portee staff, int pitch);
void FlushPendingTies();
// A null number closes every queued slur.
void ResolveSlur(const char* number);
bool IsSimpleBeam(const char* key);
void ResolveBeam(const char* key);
void AttachGraceNotes();
void ApplyImportedChordSpreads(MusicDocument* document);
void MarkFillerRests(MusicDocument* document);

// ---- Notations ----
uint8_t AccidentalCode(const char* text);
void ReadOrnaments(const MusicXMLNode* element, Portee staff, int object);
void ReadTechnical(const MusicXMLNode* element, Portee staff, int object);
void ReadArticulations(const MusicXMLNode* element, Portee staff, int object);
void ReadFermata(const MusicXMLNode* element, Portee staff, int object);
void ReadArpeggiate(const MusicXMLNode* element, Portee staff, int object);
void ReadAccidentalMark(const MusicXMLNode* element, Portee staff, int object);
void ReadOtherNotation(const MusicXMLNode* element, Portee staff, int object);

// Bits of the object flags and of its second flag byte set by the pass.
constexpr uint8_t kGroupedWithNext = 0x02;
constexpr uint8_t kFillerRest = 0x08;
constexpr uint8_t kRestElementMark = 0x08;
