// The text of a voice data file (fragments, voices, fragment
// configurations) in any encoding the text reader knows, as UTF-8 in a
// handle that the keyed-text reader then reads.
#pragma once

#include <cstdio>

#include "toolbox/core/memory.h"

// Null when the file cannot be read or memory is short.
Handle ReadVoiceDataText(FILE* file);
