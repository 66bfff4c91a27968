// The voice fragments of a sung voice and of a voice's parameters: the
// set operations (find, append, copy, merge, free), the spectrum buffer
// and its packing around the Rice coder, and the fragment file
// "VoiceFragments.orf" with the keyed fragment block that the voice files
// share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/staff_header.h"
#include "engine/model/voice_params.h"
#include "toolbox/core/memory.h"

// The fragments a sung voice works on: the fragment file's version + 1
// and the handle of records.
struct VoiceFragmentSet {
  int32_t version;
  Handle fragments;
};

constexpr const char* kVoiceFragmentFile = "VoiceFragments.orf";
constexpr int16_t kDefaultStepLength = 256;

int FragmentCount(Handle fragments);
VoiceFragment* FragmentAt(Handle fragments, int index);

// ---- The set ----
// -1 when none (or no handle); the first of equal IDs.
int FindFragmentByName(Handle fragments, const char* id);
int FindFragmentIndex(const VoiceFragmentSet* set, const char* id);
// Appends the record as it is (its spectrum now shared); the new index,
// -1 when memory is short.
int AppendFragment(const VoiceFragment* fragment, VoiceFragmentSet* set);
// Appends a copy with a spectrum of its own: 1, or -255 for no handle or
// no memory.
int AppendFragmentCopy(const VoiceFragment* fragment, Handle fragments);
Handle CopyVoiceFragments(const VoiceParams* params);
void MergeVoiceFragments(const VoiceParams* params, VoiceFragmentSet* set);
void FreeFragmentHandle(Handle* fragments);
void FreeVoiceFragments(VoiceParams* params);
// Weight, largest first, then ID in byte order; qsort's convention.
int CompareFragmentsByWeight(const VoiceFragment* a, const VoiceFragment* b);
void SortFragmentsByWeight(Handle fragments);

// ---- The spectrum ----
void FreeFragmentSpectrum(VoiceFragment* fragment);
// A zeroed buffer of frames x values floats; false for the parameter
// tracks, a spectrum past 2 GB or no memory.
bool AllocFragmentSpectrum(VoiceFragment* fragment);
void RoundSpectrum(VoiceFragment* fragment);
// The first frame in one Rice block, the others (as residuals of their
// prediction) in a second; null without spectrum (or frames) or memory.
Handle PackSpectrum(VoiceFragment* fragment);
// Fills the allocated buffer from `size` packed bytes; false when they do
// not hold the frames (the buffer is then left as far as it got).
bool UnpackSpectrum(const uint8_t* packed, size_t size, VoiceFragment* fragment);

// ---- The keyed fragment block ----
// Six bits a character, most significant first: n bytes take (8n + 5) / 6
// characters.
size_t SixBitTextLength(size_t bytes);
void EncodeSixBitText(const uint8_t* bytes, size_t count, char* text);
// False for a character outside the alphabet or a short text.
bool DecodeSixBitText(const char* text, size_t length, uint8_t* bytes, size_t count);
// Reads count bytes' worth of characters from the keyed-text input.
bool ReadSixBitText(uint8_t* bytes, size_t count);
bool WriteRicePackedSpectrum(const uint8_t* bytes, size_t count);

// Reads one fragment's keys up to "FinFragment" into a cleared record
// (step length 256).
void ReadFragmentBlock(VoiceFragment* fragment);
// One key of a fragment block and its value; the spectrum keys use the
// Rice size given before them.
struct FragmentReading {
  VoiceFragment* fragment;
  int32_t riceSize;
};
bool ReadFragmentKey(const char* key, FragmentReading* reading);
// Writes one fragment block to the keyed-text output; clears its state.
bool WriteVoiceFragment(VoiceFragment* fragment);

// ---- The fragment file ----
// Reads "VoiceFragments.orf" of the singing data folder; true when it held
// fragments. A missing file is reported.
bool LoadVoiceFragments(VoiceFragmentSet* set);
// The same from a file's text.
bool ReadVoiceFragmentText(Handle text, VoiceFragmentSet* set);
// A fragment file of the set (version - 1 in its header).
Handle WriteVoiceFragmentFile(const VoiceFragmentSet* set);
// Scales the parameter-track fragments by the voice's formant settings,
// after merging the voice's own fragments in.
void ApplyVoiceToFragments(VoiceFragmentSet* set, const VoiceParams* params);
