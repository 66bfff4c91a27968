// The engine's native score file: the whole document (page texts,
// variants, layout, every score with its staves, marks, bars and
// instruments) behind a versioned header, ended by a trailer with dates,
// the output-stage settings and the signature "NERZ".
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Reads a file from the engine stream, open at its first byte, into the
// document, replacing its scores. False, with a message, for a file that is
// not one, is of a later version or is damaged; the document then holds
// what was read.
bool ReadNativeFile(MusicDocument* document);
// Writes the document to the engine stream, open for writing; version 0 is
// the current one. The compression byte of the header is `compression`;
// nonzero codes the rest of the file. False when the stream refused a byte.
bool WriteNativeFile(MusicDocument* document, uint16_t version, uint8_t compression);

// Seconds since 1904 for seconds since 1970, in unsigned 32-bit arithmetic.
uint32_t MacSecondsFromUnix(int64_t unixSeconds);
// The time a save records: SOURCE_DATE_EPOCH when it is set to a number,
// the clock otherwise.
uint32_t NativeFileNow();

// One instrument record; `compressed` selects the compressed save's sample
// form. The writer of the table writes a u16 0 for a slot it leaves empty.
bool WriteInstrument(const ScoreInstrument* record, bool compressed);
// False when a chunk or the sample set fails.
bool ReadInstrument(ScoreInstrument* record);

