// The widths of what a bar start shows on a staff: a clef, a key signature
// with the naturals it cancels, a time signature; and which of them a bar
// shows.
#pragma once

#include <cstdint>

#include "engine/model/clef_key_changes.h"
#include "engine/model/model_records.h"

// Spacing around the bar-start attributes, in points at 72 dpi.
struct AttributeSpacing {
  int16_t clefSpace;        // after a clef
  int16_t keyLeadSpace;     // before a key signature
  int16_t keyStep;          // from one key accidental to the next
  int16_t keyNaturalSpace;  // once, when naturals are shown
  int16_t keyTrailSpace;    // after a key signature
  int16_t timeLeadSpace;
  int16_t timeTrailSpace;
};
extern AttributeSpacing gAttributeSpacing;

constexpr int32_t kClefGlyph = 38;  // of the music font

int32_t KeySignatureWidth(Portee staff, const KeySignature* key, const KeySignature* previous);
// flags: 1 clef, 2 key signature, 4 time signature.
int32_t AttributesWidth(Portee staff, const KeySignature* key, const KeySignature* previous, int32_t flags,
                        const TimeSignature* time);
void FindShownKeyBefore(Portee staff, int bar, KeySignature* key);
void FindShownAttributes(Portee staff, int bar, KeySignature* key, KeySignature* previous, bool* keyFound,
                         ClefSpec* clef, bool* clefFound);
int32_t SystemStartWidth(Partition score, int bar);
int32_t ShownAttributesWidth(Partition score, bool checkPrintHidden, int bar);
int32_t ChangeAttributesWidth(Partition score, int bar);
bool HasShownAttributesAt(Partition score, int bar);
bool HasChangeAttributesAt(Partition score, int bar);
int32_t GetMaxTimeSigWidth(Partition score);
