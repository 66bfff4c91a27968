// The records the audio export passes around, and the writers of
// uncompressed PCM files: RIFF WAVE and AIFF, written through the engine
// stream with their sizes patched once the render knows them.
#pragma once

#include <cstdint>
#include <string>

struct MusicDocument;

// The encoded format of an export; fields not named stay zero.
struct AudioExportParams {
  char version[4];  // "1.0"
  uint16_t nominalBitRate;   // kbit/s
  uint16_t constantBitRate;  // kbit/s; 0 means variable
  uint32_t rate;             // Hz
  uint16_t bits;             // always 16
  uint16_t channels;
  uint8_t jointStereo;
};

// The file being written.
struct AudioFileSetup {
  MusicDocument* document;  // may be none
  int16_t channelsMinusOne;
  uint32_t speakerMask;
  uint32_t rate;  // 16.16 Hz, or 0xF0000000 | Hz above 65535 Hz
  int16_t bits;   // 8, 16, 24 or 32
  int32_t encoderQuality;
};

// The engine stream's output position, 64-bit on a plain file so that a
// patch after four gigabytes of samples still finds its way back to the
// end; -1 without output. A move there is false when refused.
int64_t AudioWritePosition();
bool MoveAudioWritePosition(int64_t position);

// The document's texts the encoded files carry, without their style
// headers; "" without a document.
constexpr int kDocumentTitleText = 0;
constexpr int kDocumentComposerText = 1;
constexpr int kDocumentRemarksText = 2;
const char* DocumentExportText(const MusicDocument* document, int which);
// The document's web address; "" for none.
const char* DocumentWebAddress(const MusicDocument* document);

// The program's name, one space and its version text, as the encoded files
// name their encoder; the name alone while no version text is set.
std::string EncoderSoftwareText();
// The program's version text, which the application reads with its
// resources at start-up and hands here once.
void SetEncoderVersionText(const char* text);

// The rate of a 16.16 or 0xF0000000-tagged rate field, in hertz.
uint32_t AudioRateHz(uint32_t rate);
// The rate field for a rate in hertz.
uint32_t AudioRateField(uint32_t hz);

// Call order: the header once, then the sample blocks (WAV blocks go
// through WriteBytes as they are, AIFF blocks through WriteAiffSamples),
// then the end call with the number of sample bytes written. Each is false
// when a byte could not be written.
bool WriteWavHeader(const AudioFileSetup* setup);
bool EndWavFile(const AudioFileSetup* setup, uint64_t dataBytes);
bool WriteAiffHeader(const AudioFileSetup* setup);
// Converts the little-endian block in place to the file's big-endian
// signed samples and writes it.
bool WriteAiffSamples(const AudioFileSetup* setup, uint8_t* samples, int32_t bytes);
bool EndAiffFile(const AudioFileSetup* setup, uint64_t dataBytes);

// The most sample bytes a file of this kind can describe: its sizes are
// 32-bit.
uint64_t LargestAudioData(bool aiff, const AudioFileSetup* setup);
