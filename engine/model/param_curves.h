// A staff's automation: one curve of timed points per sound parameter,
// their editing and evaluation, and the values playback reads from them at
// every step (the staff's channel parameters, or the playing score's master
// parameters for global curves).
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"
#include "toolbox/core/folders.h"  // FourCharCode

// A parameter of the key table: its range, stepwise flag and display value.
struct CurveKeyInfo {
  uint32_t key;
  int16_t minimum;
  int16_t maximum;
  uint8_t stepwise;
  int16_t display;
};
// The table's row for a key, or null for a key it does not hold.
const CurveKeyInfo* FindCurveKeyInfo(uint32_t key);

// The staff's curves and their count (null and 0 without any).
ParamCurve* PorteeParamCurves(Portee staff);
int PorteeParamCurveCount(Portee staff);
ParamCurvePoint* CurvePoints(const ParamCurve* curve);
inline bool IsCurveStepwise(const ParamCurve& c) { return (c.globalStepwise & kCurveStepwise) != 0; }
inline bool IsCurveGlobal(const ParamCurve& c) { return (c.globalStepwise & ~kCurveStepwise) != 0; }

int NewPorteeParamCurve(Portee staff);
int FindPorteeParamCurve(Portee staff, uint32_t key);
int FindOrAddPorteeParamCurve(Portee staff, uint32_t key);
void FreePorteeParamCurves(Portee staff);
// A copy of the staff's curves, each with its own points; null without any.
Handle CopyPorteeParamCurves(Portee staff);
// Frees a curve table such as CopyPorteeParamCurves makes.
void FreeParamCurveTable(Handle curves, int count);

int SetCurvePoint(Portee staff, int curve, int32_t tick, int value);
void DeleteCurvePoint(Portee staff, int curve, int point);
int FindCurvePointAt(const ParamCurve* curves, int curve, int32_t tick);
bool GetCurveValue(Portee staff, int curve, int32_t tick, int16_t* value);
void SimplifyCurve(Portee staff, int curve);
void SimplifyAllCurves(Partition score);
// Removes the ticks from..to from every curve of the staff.
void ShiftParamCurves(Portee staff, int32_t from, int32_t to);
// A controller value 0..1000 as a point of the key's curve; the curve's
// index, or -1 when it cannot be made.
int AddParamCurvePoint(Portee staff, uint32_t key, int32_t tick, int control);
void ClearCurveOverrides(Partition score);
void ResetPorteeParamCurves(Partition score);

// Sets the playing score's staff and master values from the curves at t.
// Runs on the audio thread under the render lock: reads, never allocates.
void ApplyParamCurvesAtTime(Partition score, int32_t tick);
bool FindGlobalFreqCurve(Partition score, Portee* staff, int* index);

void ResetChannelParams(ChannelParams* record);
void SetChannelParam(ChannelParams* record, uint32_t key, int value);
int GetChannelParam(const ChannelParams* record, uint32_t key);
int GetStaffBaseParam(Partition score, Portee staff, uint32_t key);
// The staff's value for the key, else its score's master value, else base
// (also without a staff).
int GetPorteeSoundParam(Portee staff, uint32_t key, int base);
