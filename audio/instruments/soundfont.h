// SoundFont 2 files: the presets of a sample bank, each resolved into the
// zones that sound (a preset zone over an instrument zone, the generators of
// both levels combined), and the 16-bit sample data they play. The file is
// untrusted: every chunk size, record index, sample range and loop is
// checked before it is used, and a file that fails a check is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SoundFontSample {
  std::string name;
  uint32_t rate;          // Hz
  uint8_t originalPitch;  // MIDI key, 255 when not given
  int8_t pitchCorrection; // cents
  uint16_t link;          // the other sample of a stereo pair
  uint16_t type;          // 1 mono, 2 right, 4 left, 8 linked; 0x8000 in ROM
};

constexpr uint16_t kSoundFontRightSample = 2;
constexpr uint16_t kSoundFontRomSample = 0x8000;

// Loop modes of a zone.
constexpr int kSoundFontNoLoop = 0;
constexpr int kSoundFontLoop = 1;
constexpr int kSoundFontLoopUntilRelease = 3;

// One sounding zone, with the generators of both levels resolved.
struct SoundFontZone {
  uint8_t keyLow, keyHigh, velocityLow, velocityHigh;
  int sample;  // index into SoundFont::samples
  // Points in the sample data, address offsets applied; the loop end and the
  // end are the first points after them.
  uint32_t start, end, loopStart, loopEnd;
  int rootKey;          // overriding root key, else the sample's pitch (60 when absent)
  int coarseTune;       // semitones
  int fineTune;         // cents
  int scaleTuning;      // cents from one key to the next (100 on a keyboard)
  int loopMode;         // kSoundFontNoLoop, kSoundFontLoop, kSoundFontLoopUntilRelease (2 reads as none)
  int exclusiveClass;
  int attenuation;      // centibels
  int attackTimecents;  // volume envelope
  int decayTimecents;
  int sustainCentibels;  // attenuation of the sustain level below the peak
  int releaseTimecents;
};

struct SoundFontPreset {
  std::string name;
  uint16_t program;
  uint16_t bank;  // 128: a percussion kit
  std::vector<SoundFontZone> zones;
};

struct SoundFont {
  std::vector<SoundFontPreset> presets;
  std::vector<SoundFontSample> samples;
  std::vector<int16_t> data;  // the sample points of every sample, one after another
};

// Reads a whole SoundFont file held in memory. False with the reason in
// *error for a file that is not a SoundFont, is cut short or is damaged.
bool ReadSoundFont(const uint8_t* bytes, size_t size, SoundFont* font, std::string* error);
