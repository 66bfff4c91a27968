// A SoundFont read and made into the resources of a general-MIDI bank.
#include <string>
#include <vector>

#include "audio/instruments/sound_bank_builder.h"
#include "audio/instruments/soundfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SoundFont font;
  std::string error;
  if (!ReadSoundFont(data, size, &font, &error)) return 0;
  std::vector<BankResource> bank;
  std::vector<std::string> notes;
  BuildSoundFontBank(font, "fuzz.sf2", &bank, &notes, &error);
  return 0;
}
