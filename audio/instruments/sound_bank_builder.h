// Making general-MIDI bank files: the presets of a SoundFont become
// instrument templates ('Dgig') and samples ('snd '), percussion kits drum
// sets ('Dset') with a template per key; a test bank holds one sine. The
// resources are stored big-endian, as the bank loader reads them, and the
// file is written through the resource writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/instruments/soundfont.h"
#include "toolbox/core/resources.h"

struct BankResource {
  ResType type;
  int16_t id;
  std::string name;
  std::vector<uint8_t> bytes;
};

constexpr ResType kTemplateResource = FourCharCode("Dgig");
constexpr ResType kSampleResource = FourCharCode("snd ");
constexpr ResType kDrumSetResource = FourCharCode("Dset");
constexpr ResType kBankTextResource = FourCharCode("STRc");
constexpr int16_t kBankInformationId = 1000;

// The bank of a SoundFont: a template per melodic preset, with the id its
// bank and program compose to, and per percussion kit k a drum set and a
// template 20000 + k x 125 + n for every key n that sounds. Only the zones
// that serve velocity 100 are taken, a stereo pair by its left sample; zones
// whose key ranges meet make a stacked template, and the template's level
// is its loudest zone's, the quieter zones' samples scaled down.
// False with the reason in *error when the bank cannot be made; what could
// not be taken (a preset whose id is taken, a kit above 63) goes to *notes.
bool BuildSoundFontBank(const SoundFont& font, const std::string& sourceName, std::vector<BankResource>* bank,
                        std::vector<std::string>* notes, std::string* error);

// Templates 0, 20033 and 20034, each playing one looped 440-Hz sine at root
// key 69.
std::vector<BankResource> BuildSineBank();

// The bank written as a resource file at path: first beside it under a
// temporary name, renamed over path once complete.
bool WriteBankFile(const char* path, const std::vector<BankResource>& bank, std::string* error);
