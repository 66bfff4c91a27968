// Bar queries over a score's bar table, the lazy recomputation of its bars,
// time signatures, and the rounded helpers the whole engine shares.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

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
// The played time at which the played bar holding T ends and score time
// stops moving with played time at the same offset; INT32_MAX when it
// never does (no unrolled order, or the last played bar).
int32_t NextPlayedMesureStart(Partition score, int32_t t);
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
// The layout's current zoom (dpi x scale): the graphics layer's drawing
// resolution.
extern int32_t& gDrawingZoom;
int BinarySearchLongKey(const void* records, int count, int stride, int keyOffset, int32_t v);
int BinarySearchShortKey(const void* records, int count, int stride, int keyOffset, int16_t v);
int BinarySearchFloatKey(const void* records, int count, float v);
int GetBeatGrouping(int n);
void InitBeatGroupMask(int n, uint16_t mask[8]);
void DefaultTimeSignature(TimeSignature* sig);

// The bar table's records and count (0 without a table).
MesureRecord* MesureTable(Handle table);
int MesureTableCount(Handle table);
