// The sample coders that change a plain sample's data area in place: one
// word in two, 8-bit delta codes and run-length coding. An encoder that
// refuses (wrong depth, no gain) leaves the sample as it was and answers
// false; a decoder answers false for data that does not fit its handle.
// The sample's data area is exactly its frames and the 2 spare bytes.
#pragma once

#include "toolbox/core/memory.h"

bool Compacte1MotSur2(Handle sample);
bool Decompacte1MotSur2(Handle sample);
bool CompacteFibo8bits(Handle sample);
bool DecompacteFibo8bits(Handle sample);
bool CompacteRunLength(Handle sample);
bool DecompacteRunLength(Handle sample);
