// OGG Vorbis files of a rendered score: the render's 16-bit PCM, held in a
// temporary stream file until the render is complete, encoded by libvorbis
// into the engine stream as one logical stream with the document's texts as
// comments. Five qualities choose the nominal bit rate.
#pragma once

#include <cstdint>

#include "audio/export/audio_file_writers.h"

// Bytes of PCM read from the temporary file at a time.
constexpr int32_t kPcmBlockBytes = 65536;

// The quality's format; another quality is reported and gets only the
// version text. Always true.
bool GetOggQualityParams(int quality, uint32_t rate, int channels, AudioExportParams* out);
// Encodes the temporary file from its start and releases it. False when
// the user cancelled, libvorbis refused the set-up or a write failed.
bool WriteOggFile(const AudioFileSetup* setup, int16_t pcmFile);
// channels is taken as 1 or 2; empty texts give no comment, except the
// encoder's.
bool EncodeOggVorbis(int16_t pcmFile, int channels, uint32_t rate, int quality, const char* encoder,
                     const char* title, const char* artist, const char* description);
// The encoder's progress: value (bytes) shown as "%ld.%ld" (value / 1024,
// then (value mod 1024) / 100), the bar moved to done; false when the user
// cancelled.
bool OggEncodeProgress(long value, int64_t done);
// Reads up to kPcmBlockBytes at the file's position into buffer; false when
// the user cancelled (the bytes read are still counted).
bool ReadPcmBlock(int16_t pcmFile, uint8_t* buffer, int32_t* bytes);
