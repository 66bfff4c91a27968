// The engine's score model: the document and its scores, bar tables and the
// time model, staves and their objects, structural edits of bars.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// ---- Document and scores ----
Partition AllocPartition(MusicDocument* document);
void FreePartition(Partition score);
void SelectPartition(MusicDocument* document, int index);
void DeletePartition(MusicDocument* document, Partition score);
Partition NewPartition(MusicDocument* document);
void SetPartitionSelection(MusicDocument* document, int32_t start, int32_t ignored, int32_t end,
                           int32_t lastPortee);
void SelectWholePartition(MusicDocument* document);
void InitRehearsalMarkDefaults(Partition score);
Handle GetViewBarTable(Partition score);
Handle GetPartitionBarTable(Partition score);
// Marks pending updates unless the score is locked.
void RequestUpdate(Partition score, uint16_t flags);

// ---- Bar table and time model ----
int32_t GetMesureLength(Partition score, int n, int32_t* remainder = nullptr);
int32_t GetMesureNominalLength(Partition score, int n);
int32_t GetMesureStartTime(Partition score, int n);
int GetMesureAtTime(Partition score, int32_t t);
int GetMesureBeatGrouping(Partition score, int n);
int GetMesureBeatGrouping2(Partition score, int n);
void GetMesureInfo(Partition score, int n, TimeSignature* out);
bool IsMesureJoinedToNext(Partition score, int n);
int32_t GetMultiMesureLength(Partition score, int n);
int GetPlayedMesureAtTime(Partition score, int32_t t, int32_t* offset);
int32_t PlayedTimeToScoreTime(Partition score, int32_t t);
int32_t GetPlayedLength(Partition score, int n);
int32_t ScoreTimeToPlayedTime(Partition score, int32_t t);

void UpdatePartition(Partition score, uint16_t flags);
int UpdateMesureCount(Partition score, bool recount);
// False when the signature's bars would not fit in 32-bit ticks or the bar
// lies past the largest score.
bool SetTimeSignature(Partition score, int n, const TimeSignature* sig, uint8_t explicitFlag,
                      bool recount);
void SetMesureNotCounted(Partition score, int n);
void ComputeMesureTimes(Partition score, Handle table, int n);
int GetMinimumMesureCount(Partition score);
int32_t GetContentEndTime(Partition score);

// The length in ticks of a bar of that signature; 161280 when either is 0,
// -1 when it does not fit in 32 bits or is not positive.
int64_t TimeSignatureTicks(int32_t numerator, int32_t denominator);
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
int32_t ScaleToDpi(Partition score, int32_t v);
int32_t ScaleFromDpi(Partition score, int32_t v);
int32_t TicksToWidth(int32_t t);
int32_t WidthToTicks(int32_t w);
extern int32_t gDrawingZoom;  // the layout's current zoom (dpi x scale)
int BinarySearchLongKey(const void* records, int count, int stride, int keyOffset, int32_t v);
int BinarySearchShortKey(const void* records, int count, int stride, int keyOffset, int16_t v);
int BinarySearchFloatKey(const void* records, int count, float v);
int GetBeatGrouping(int n);
void InitBeatGroupMask(int n, uint16_t mask[8]);
void DefaultTimeSignature(TimeSignature* sig);

// The bar table's records and count (0 without a table).
MesureRecord* MesureTable(Handle table);
int MesureTableCount(Handle table);

// ---- Structural edits of bars ----
void PreserveObjetsPartitionAvantChangement(Partition score);
void RestaureObjetsPartitionApresChangement(Partition score);
void CheckNbMesures(Partition score);
bool AppendMesures(Partition score, int n);
bool InsertMesures(Partition score, int n);
bool InsertMesuresAt(Partition score, int a, int n, bool withSignature, const TimeSignature* sig);
bool InsertMesuresInScore(Partition score, int a, int n, bool withSignature,
                          const TimeSignature* sig);
void DeleteMesuresAt(Partition score, int a, int n);
void DeleteMesures(Partition score, int a, int n);
void NumberMesures(Partition score);
void ResetMesureWidths(Partition score, int a, int n);
void ResetMesureExtras(Partition score, int a, int n);
void CopyTimeSignatureForward(Partition score, int a, int n);
bool SetSimpleTimeSignature(Partition score, int a, int numerator, int denominator);
void ClearTrailingExtra(Partition score, int a);
void ClearLeadingExtra(Partition score, int a);
float MesureSpacingFactor(const MesureRecord* bar);
void SplitObjetsAtBar(Partition score, int b);
// splitLength: the length of the first piece, or <= 0 for the object's
// stored display length.
bool SplitObjetAtBarLine(Portee staff, int i, int32_t splitLength);
void RemoveRestsInChords(Portee staff, int a, int b);

// Engine-wide switches of the snapshot bracket and the bar-count check.
extern int16_t gCheckNbMesuresCounter;
extern uint8_t gPreserveSwitch;
extern int32_t gPreserveNesting;
extern Handle gObjetSnapshot;

// ---- Staves ----
Portee AllocPortee();
bool AttachPortee(Partition score, Portee staff);
bool InitPortee(Partition score, Portee staff, int32_t kind, int16_t clef);
Portee NewPortee(Partition score, int32_t kind);
Portee AddPortee(Partition score, int32_t kind, int16_t clef);
bool SetPorteeKind(int32_t kind, Portee staff);
void FreePortee(Portee staff);
bool DeletePortee(Partition score, int i);
void DeleteAllPortees(Partition score);
void MovePortee(Partition score, Portee staff, int j);
void RenumberPortees(Partition score);
void ClearPorteeObjets(Portee staff);
void DeletePorteesOfOwner(Partition score, int32_t owner);
void DeleteGeneratedPortees(Partition score);
void DeleteEmptyPortees(Partition score);
void SetPorteeName(Portee staff, const char* text);
void SetPorteeAbbreviation(Portee staff, const char* text);
void GetPorteeName(Portee staff, char buffer[256]);
void DedupPorteeIds(MusicDocument* document);
bool IsPorteeVisible(Partition score, int i);
int FollowPorteeLink(Partition score, Portee staff);
int GetFirstPorteeOfGroup(Partition score, int i);
int GetLastPorteeOfGroup(Partition score, int i);
Portee GetGroupFirstPorteeHandle(Portee staff);
int CountPorteesInGroup(Portee staff);
int GetLastPorteeInGroupRun(Partition score, int i);
int GetLastJoinedPortee(Partition score, int i);
int32_t ComputeSoundingEnd(Partition score);
void UpdatePorteesLayout(Partition score);
// The staff at index i, or null outside the list.
Portee GetPortee(Partition score, int i);

// ---- Staff objects ----
void InitObjet(PorteeObjet* object, int pitch, int32_t duration);
PorteeObjet* Objets(Portee staff);
int32_t GetObjetTime(Portee staff, int i);
// The first object starting at or after t; the reached tick goes to
// gLastLookupTick (and to *reached when given).
int GetObjetAtTime(Portee staff, int32_t t, int32_t* reached = nullptr);
extern int32_t gLastLookupTick;
int GetObjetMesure(Portee staff, int i);
int32_t GetObjetTimeBySeq(Portee staff, int32_t sequence);
void SetPorteeObjetSequence(Partition score);
void InvalidateObjetTimes(Portee staff, int i);
bool InsertBlankObjet(Portee staff, int i);
bool InsertFillerObjets(Portee staff, int i, int n, int32_t duration);
bool DeleteObjet(Portee staff, int i);
// Opens a slot at i holding a copy of the record (its start unknown).
bool InsertObjetRecord(Portee staff, int i, const PorteeObjet* object);
int InsertObjetAtTime(Portee staff, const PorteeObjet* object, int32_t t);
int InsertObjetInChord(Portee staff, const PorteeObjet* object, int32_t t);
int InsertObjet(Portee staff, const PorteeObjet* object, int32_t t);
int AddObjet(Portee staff, const PorteeObjet* object, int32_t t);
void MarkPorteeChanged(Portee staff);
int SortChordMembers(Portee staff, int i);
void FillGapAfterObjet(Portee staff, int a, int32_t t, int32_t overlap, bool asRest);
int AddObjetToChord(Portee staff, const PorteeObjet* object, int start);
bool ConsumeFillers(Portee staff, int a, int32_t ticks);
void ExtendFillerAfter(Portee staff, int a, int32_t ticks);
void MarkChordMixedDurations(Portee staff, int i);
void PadPorteeEnd(Portee staff);
// The end of the staff's objects (start of the last + its duration).
int32_t GetPorteeEndTime(Portee staff);

// ---- Engine messages, strings, arrays ----
extern uint8_t gEngineMessagesSilenced;
void ReportBigBadError(const char* source, int line);
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportMessageByCode(int n);
const char* GetMessageText(int n);
const char* GetMessageCString(int n);
const char* GetIndStringBuf(int16_t list, int16_t item);
const char* GetIndCString(int16_t list, int16_t item);
const char* GetStatusText(int n);
int CountStrList(int16_t list);
int FindStrListIndex(int16_t list, const char* text);
bool HasResource(uint32_t type, int16_t id);
int16_t GetRverVersion();
int16_t OpenResourceFileByName(const char* name);
int16_t OpenViviRiResources();
int32_t ParseVersionNumber(const char* text);

void* Darray_find(Darray* array, uint32_t i);
bool Darray_delete(Darray* array, uint32_t i);
void FreeDarray(Darray* array);
