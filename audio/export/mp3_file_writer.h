// MP3 files of a rendered score: the 16-bit PCM encoded by LAME into the
// engine stream, between an ID3v2 tag in front and an ID3v1 tag at the
// end. Five qualities choose the bit rate, the channel layout and LAME's
// settings. One file at a time.
#pragma once

#include <cstdint>

#include "audio/export/audio_file_writers.h"
#include "engine/model/model_records.h"

struct lame_global_struct;

// The user's tag settings: the text encoding of the ID3v2 frames (negative:
// no tags at all), and whether the lyrics go in timed (SYLT) and as plain
// text (USLT).
extern int32_t Mp3TagEncoding;
extern uint8_t Mp3TagSyncLyrics;
extern uint8_t Mp3TagRawLyrics;
// The staff whose lyrics the tag carries, chosen by the render before the
// file is begun; none when no staff has lyrics.
extern Portee gMp3LyricsStaff;

// The quality's format; another quality is reported and gets only the
// version text. Always true.
bool GetMp3QualityParams(int quality, uint32_t rate, int channels, AudioExportParams* out);
// A set-up encoder for channels of interleaved 16-bit input at rate Hz,
// with its output buffer; none when LAME refuses the set-up.
lame_global_struct* OpenMp3Encoder(int channels, uint32_t rate, int quality);

// Call order: BeginMp3File once (the encoder and the ID3v2 tag), then
// WriteMp3Samples for each rendered block, then EndMp3File.
bool BeginMp3File(const AudioFileSetup* setup, int32_t tagEncoding);
// bytes of interleaved 16-bit samples; position is the bytes rendered so
// far, for the progress display. False on a failed write or a cancel.
bool WriteMp3Samples(const uint8_t* samples, int32_t bytes, int64_t position);
// The last frames, and the VBR information frame written over the one
// LAME kept at the start of the data. False when a write failed.
bool FlushMp3Encoder(lame_global_struct* encoder);
// Flushes, appends the ID3v1 tag and releases the encoder; false when a
// write failed.
bool EndMp3File(const AudioFileSetup* setup, int32_t tagEncoding);
// Releases the encoder of an abandoned file without writing anything.
void CloseMp3Encoder();
