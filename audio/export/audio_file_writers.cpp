/*
 * Writes the headers and closing sizes of WAV and AIFF files through the engine stream, for sound
 * whose length is not known at the start. A header function writes its header with empty sizes and
 * notes in gWriter where they stand; the samples follow, and the matching end function goes back,
 * fills the sizes in and returns to the end of the sound. AIFF samples must pass through
 * WriteAiffSamples, which reorders their bytes and counts the frames the end function writes.
 * Because gWriter is shared, a second header before the first file is ended loses the first file's
 * positions.
 */
#include "audio/export/audio_file_writers.h"

#include <sys/types.h>

#include <cstdio>
#include <utility>

#include "engine/files/byte_stream.h"
#include "engine/model/model_records.h"
#include "recognised/output_services.h"
#include "toolbox/appearance/styled_text.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"
#include "toolbox/core/sound.h"

namespace {

std::string gEncoderVersionText;

// One file at a time: where the sizes go once the samples are written.
struct WriterState {
  // -1 marks a position not yet known; the end functions refuse to write while this one is
  // negative.
  int64_t riffSizeAt = -1;
  int64_t dataSizeAt = -1;
  int64_t headerEnd = 0;
  int64_t framesAt = -1;
  int64_t soundChunkAt = -1;
  uint64_t frames = 0;
};
WriterState gWriter;

// AIFF: FORM header 12, COMM chunk 26, SSND chunk header 16.
constexpr int64_t kAiffHeaderBytes = 54;

// WAV sizes have their lowest byte first, whatever the machine: 0x01020304 is written as 04 03 02
// 01.
bool WriteLittleLong(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteBytes(bytes, 4);
}

bool WriteTag(const char tag[5]) { return WriteBytes(tag, 4); }

// 16-bit stereo has channelsMinusOne 1 and gives (1 + 1) * (16 / 8) = 4 bytes.
int FrameBytes(const AudioFileSetup* setup) { return (setup->channelsMinusOne + 1) * (setup->bits / 8); }

// The rate as an 80-bit extended number: exponent, 32-bit mantissa with its
// top bit set, 32 zero bits.
bool WriteExtendedRate(uint32_t hz) {
  // Zero has no top bit to shift up, so the loop below would never end; it is written as ten zero
  // bytes.
  if (hz == 0) return WriteShort(0) && WriteLong(0) && WriteLong(0);
  int shifts = 0;
  while ((hz & 0x80000000u) == 0) {
    hz <<= 1;
    ++shifts;
  }
  // For 44100 (0xAC44) the loop shifts 16 times, which gives the exponent 0x400E and the mantissa
  // 0xAC440000.
  return WriteShort(0x4000 + 30 - shifts) && WriteLong(static_cast<int32_t>(hz)) && WriteLong(0);
}

}  // namespace

int64_t AudioWritePosition() {
  if (!gEngineStream.memoryMode && gEngineStream.file) return ftello(gEngineStream.file);
  return GetPosWrite();
}

// A file takes 64-bit positions, the memory stream only 32-bit ones, so a larger position is
// refused there instead of being cut off.
bool MoveAudioWritePosition(int64_t position) {
  if (position < 0) return false;
  if (!gEngineStream.memoryMode && gEngineStream.file) return fseeko(gEngineStream.file, position, SEEK_SET) == 0;
  if (position > INT32_MAX) return false;
  SetPosWrite(static_cast<int32_t>(position));
  return true;
}

const char* DocumentExportText(const MusicDocument* document, int which) {
  if (!document || which < 0 || which > kDocumentRemarksText) return "";
  return GetStyledTextPlainText(document->titles[which].text);
}

const char* DocumentWebAddress(const MusicDocument* document) {
  // The score model keeps no web address yet: a document has none.
  (void)document;
  return "";
}

std::string EncoderSoftwareText() {
  if (gEncoderVersionText.empty()) return kProductName;
  return std::string(kProductName) + " " + gEncoderVersionText;
}

void SetEncoderVersionText(const char* text) { gEncoderVersionText = text ? text : ""; }

// Two forms share the field: with the top four bits set the rest is whole hertz, otherwise the
// upper 16 bits are the hertz and the fraction below is dropped. 0xF0017700 gives 96000,
// 0xAC440000 gives 44100.
uint32_t AudioRateHz(uint32_t rate) {
  if ((rate & 0xF0000000u) == 0xF0000000u) return rate & 0x0FFFFFFFu;
  return rate >> 16;
}

// Above 65535 the shift would push bits out of the field, so 96000 is stored as 0xF0017700, while
// 44100 becomes 0xAC440000.
uint32_t AudioRateField(uint32_t hz) { return hz > 65535 ? 0xF0000000u | hz : hz << 16; }

uint64_t LargestAudioData(bool aiff, const AudioFileSetup* setup) {
  const int frame = FrameBytes(setup);
  // The form sizes count everything but their first 8 bytes, and the AIFF
  // sound chunk may need a pad byte.
  const uint64_t header = aiff ? kAiffHeaderBytes + 1 : 68;
  uint64_t most = 0xFFFFFFFFull + 8 - header;
  // Rounded down to whole frames: for WAV with 4-byte frames 4,294,967,235 becomes 4,294,967,232.
  if (frame > 0) most -= most % static_cast<uint64_t>(frame);
  return most;
}

bool WriteWavHeader(const AudioFileSetup* setup) {
  uint32_t dataBytes = 0;
  Handle header = NewWaveHandle(AudioRateHz(setup->rate), static_cast<uint16_t>(setup->bits),
                                static_cast<uint16_t>(setup->channelsMinusOne + 1), setup->speakerMask, 0, &dataBytes);
  if (!header) return false;
  // The header need not begin at 0; every position noted below is counted from here.
  const int64_t start = AudioWritePosition();
  const auto size = static_cast<int32_t>(GetHandleSize(header));
  bool ok = start >= 0 && WriteBytes(*header, size);
  DisposeHandle(header);
  if (!ok) {
    ReportAlert("Can't write the '.wav' file, maybe the media is write protected...");
    return false;
  }
  gWriter = WriterState{};
  gWriter.riffSizeAt = start + 4;
  gWriter.headerEnd = start + size;
  // The data size is the header's last four bytes, directly before the first sample.
  gWriter.dataSizeAt = gWriter.headerEnd - 4;
  return true;
}

bool EndWavFile(const AudioFileSetup* setup, uint64_t dataBytes) {
  (void)setup;
  // The end comes from the caller's byte count, not from the stream position, so dataBytes must be
  // exactly what was written after the header. With a 44-byte header at 0 and 1000 bytes of sound
  // the end is 1044 and the RIFF size 1036.
  const int64_t end = gWriter.headerEnd + static_cast<int64_t>(dataBytes);
  const uint64_t riffSize = static_cast<uint64_t>(end - gWriter.riffSizeAt - 4);
  if (gWriter.riffSizeAt < 0 || riffSize > 0xFFFFFFFFull) return false;
  return MoveAudioWritePosition(gWriter.riffSizeAt) && WriteLittleLong(static_cast<uint32_t>(riffSize)) &&
         MoveAudioWritePosition(gWriter.dataSizeAt) && WriteLittleLong(static_cast<uint32_t>(dataBytes)) &&
         MoveAudioWritePosition(end);
}

bool WriteAiffHeader(const AudioFileSetup* setup) {
  gWriter = WriterState{};
  const int64_t start = AudioWritePosition();
  bool ok = start >= 0 && WriteTag("FORM") && WriteLong(0) && WriteTag("AIFF") && WriteTag("COMM") && WriteLong(18) &&
            WriteShort(setup->channelsMinusOne + 1);
  // 12 bytes of FORM header, 8 of COMM tag and size and 2 of channel count come before the frame
  // count.
  gWriter.framesAt = start + 22;
  ok = ok && WriteLong(0) && WriteShort(setup->bits) && WriteExtendedRate(AudioRateHz(setup->rate));
  // The frame count (4), the sample size (2) and the rate (10) lead from 22 to 38, where the sound
  // chunk starts.
  gWriter.soundChunkAt = start + 38;
  ok = ok && WriteTag("SSND") && WriteLong(0) && WriteLong(0) && WriteLong(0);
  gWriter.riffSizeAt = start + 4;
  gWriter.headerEnd = start + kAiffHeaderBytes;
  return ok;
}

// Changes the caller's buffer in place, so it must not be used afterwards as if it still held the
// original order. Each call must bring whole frames, because the frame count is rounded down per
// call: 10 bytes of 4-byte frames count as 2.
bool WriteAiffSamples(const AudioFileSetup* setup, uint8_t* samples, int32_t bytes) {
  if (bytes < 0 || (bytes > 0 && !samples)) return false;
  switch (setup->bits) {
    case 32:
      for (int32_t i = 0; i + 3 < bytes; i += 4) {
        std::swap(samples[i], samples[i + 3]);
        std::swap(samples[i + 1], samples[i + 2]);
      }
      break;
    case 24:
      for (int32_t i = 0; i + 2 < bytes; i += 3) std::swap(samples[i], samples[i + 2]);
      break;
    case 16:
      for (int32_t i = 0; i + 1 < bytes; i += 2) std::swap(samples[i], samples[i + 1]);
      break;
    case 8:
      // AIFF keeps 8-bit samples signed where WAV has them unsigned: silence at 128 becomes 0, and
      // 255 becomes 127.
      for (int32_t i = 0; i < bytes; ++i) samples[i] = static_cast<uint8_t>(samples[i] - 128);
      break;
    default:
      // Any other sample size is refused before anything is counted or written.
      return false;
  }
  const int frame = FrameBytes(setup);
  if (frame > 0) gWriter.frames += static_cast<uint64_t>(bytes) / static_cast<uint64_t>(frame);
  return WriteBytes(samples, bytes);
}

bool EndAiffFile(const AudioFileSetup* setup, uint64_t dataBytes) {
  (void)setup;
  int64_t end = gWriter.headerEnd + static_cast<int64_t>(dataBytes);
  // AIFF chunks take an even number of bytes. With the header at 0, 1001 bytes of sound end at
  // 1055; the pad byte makes it 1056 and the form size 1048.
  if (end % 2 != 0) {
    if (!MoveAudioWritePosition(end) || !WriteByte(0)) return false;
    ++end;
  }
  const uint64_t formSize = static_cast<uint64_t>(end - gWriter.riffSizeAt - 4);
  if (gWriter.riffSizeAt < 0 || formSize > 0xFFFFFFFFull || gWriter.frames > 0xFFFFFFFFull) return false;
  // The sound chunk's size counts its 8 bytes of offset and block size but not the pad byte: 1001
  // bytes of sound give 1009. Writing the tag again brings the position to that size field.
  return MoveAudioWritePosition(gWriter.riffSizeAt) && WriteLong(static_cast<int32_t>(formSize)) &&
         MoveAudioWritePosition(gWriter.framesAt) && WriteLong(static_cast<int32_t>(gWriter.frames)) &&
         MoveAudioWritePosition(gWriter.soundChunkAt) && WriteTag("SSND") &&
         WriteLong(static_cast<int32_t>(dataBytes + 8)) && MoveAudioWritePosition(end);
}
