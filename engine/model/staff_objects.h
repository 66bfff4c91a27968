// A staff's objects on its timeline: times, lookups and insertions.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

void InitObjet(PorteeObjet* object, int pitch, int32_t duration);
PorteeObjet* Objets(Portee staff);
int32_t GetObjetTime(Portee staff, int i);
// The first object starting at or after t; the reached tick goes to
// gLastLookupTick (and to *reached when given).
int GetObjetAtTime(Portee staff, int32_t t, int32_t* reached = nullptr);
extern int32_t gLastLookupTick;
int GetObjetMesure(Portee staff, int i);
int32_t GetObjetTimeBySeq(Portee staff, int32_t sequence);
// What a timed record at tick t hangs on across a structural change: the
// sequence number of the object starting at t, else of the object before
// it with the distance from its start; -1 and 0 without one.
void AnchorAtTime(Portee staff, int32_t t, int32_t* anchor, int32_t* offset);
// Moves a start..end span after its anchor object's new start, keeping
// its length; a span without an anchor that still exists stays.
void RestoreAnchoredSpan(Portee staff, int32_t anchor, int32_t offset, int32_t* start, int32_t* end);
void SetPorteeObjetSequence(Partition score);
void InvalidateObjetTimes(Portee staff, int i);
// The start times from object i on are found again; the accidental replay
// is kept, the caller having told it what moved.
void RetimeObjetsFrom(Portee staff, int i);
// Objects from i on changed places but kept their start times: only the
// lookups that may name one of them are dropped.
void ForgetObjetLookupsFrom(Portee staff, int i);
bool InsertBlankObjet(Portee staff, int i);
bool InsertFillerObjets(Portee staff, int i, int n, int32_t duration);
bool DeleteObjet(Portee staff, int i);
// Opens a slot at i holding a copy of the record (its start unknown).
bool InsertObjetRecord(Portee staff, int i, const PorteeObjet* object);
int InsertObjetAtTime(Portee staff, const PorteeObjet* object, int32_t t);
// A reader that adds a chord's members one after another (the import) may
// have each member's sort wait until the chord is complete: while waiting
// is on, InsertChordMemberAtTime puts a member of the same length as the
// chord's last after it, and the members before the newest are sorted only
// when the chord closes: at the next insertion anywhere, at ClosePendingChord
// or when waiting is turned off. Each then stands where InsertObjetAtTime
// would have put it, the newest last, and the accidental replay sees the
// members in that order meanwhile.
void WaitChordSorts(bool wait);
int InsertChordMemberAtTime(Portee staff, const PorteeObjet* object, int32_t t);
void ClosePendingChord();
// Whether the staff holds a chord waiting for its sort that starts before
// object `index`; and whether the replay takes object b after object a.
bool ChordSortWaitsBefore(Portee staff, int index);
bool ReplaysBefore(Portee staff, int a, int b);
int InsertObjetInChord(Portee staff, const PorteeObjet* object, int32_t t);
int InsertObjet(Portee staff, const PorteeObjet* object, int32_t t);
int AddObjet(Portee staff, const PorteeObjet* object, int32_t t);
void MarkPorteeChanged(Portee staff);
int SortChordMembers(Portee staff, int i);
// The first and last member of the chord (run of chordNext bits) of object i.
int ChordFirstMember(const PorteeObjet* objects, int i);
int ChordLastMember(const PorteeObjet* objects, int i, int count);
void FillGapAfterObjet(Portee staff, int a, int32_t t, int32_t overlap, bool asRest);
int AddObjetToChord(Portee staff, const PorteeObjet* object, int start);
bool ConsumeFillers(Portee staff, int a, int32_t ticks);
void ExtendFillerAfter(Portee staff, int a, int32_t ticks);
void MarkChordMixedDurations(Portee staff, int i);
void PadPorteeEnd(Portee staff);
// The end of the staff's objects (start of the last + its duration).
int32_t GetPorteeEndTime(Portee staff);
