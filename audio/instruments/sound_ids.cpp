/*
 * Maps a sound id to program, bank and note, and back. DecodeInstrumentSoundId goes through
 * SplitSoundId; ComposeInstrumentSoundId reverses the arithmetic and picks its branch by the
 * percussion flag, not by the id. Ids are cut to 16 bits before use.
 */
#include "audio/instruments/sound_ids.h"

namespace {

constexpr int16_t kSingingVoiceIds[] = {5201, 5210, 5220, 5230, 5240, 5250,
                                        5260, 5270, 5271, 5272, 5273, 5274};

}  // namespace

// Id 4012 gives program 40 and r = 12, whose swapped digits make bank 21, stored as 21 * 128 =
// 2688. Id 20130 gives kit 1, note 5.
SoundIdParts SplitSoundId(int16_t id) {
  SoundIdParts parts{};
  if (id < kFirstPercussionSoundId) {
    const int r = id % 100;
    // The two variation digits hold the bank number with its digits reversed.
    parts.program = static_cast<int16_t>(id / 100);
    parts.bank = static_cast<int16_t>(((r / 10) + (r % 10) * 10) * 128);
    parts.bankGiven = 1;
    parts.note = 0;
  } else {
    const int d = static_cast<int16_t>(id - kFirstPercussionSoundId);
    parts.program = static_cast<int16_t>(d / kPercussionNotesPerKit);
    parts.bank = -1;
    parts.bankGiven = 0;
    parts.note = static_cast<int16_t>(d % kPercussionNotesPerKit);
  }
  return parts;
}

void DecodeInstrumentSoundId(InstrumentSoundFields* instrument) {
  const SoundIdParts parts = SplitSoundId(static_cast<int16_t>(instrument->soundId));
  instrument->program = parts.program;
  instrument->bankGiven = parts.bankGiven;
  instrument->bank = parts.bank;
  instrument->note = parts.note;
}

void ComposeInstrumentSoundId(InstrumentSoundFields* instrument) {
  if (instrument->percussion) {
    // With these limits the largest id is 20000 + 63 * 125 + 124 = 27999, which fits 16 bits.
    const int kit = instrument->program > 63 ? 0 : instrument->program;
    const int note = instrument->note > 124 ? 124 : instrument->note;
    instrument->soundId = kFirstPercussionSoundId + kit * kPercussionNotesPerKit + note;
  } else {
    // Bank 2688 gives v = 21, whose digits swap back to 12.
    const int v = static_cast<int16_t>(instrument->bank) >> 7;
    instrument->soundId = instrument->program * 100 + (v % 10) * 10 + (v / 10) % 10;
  }
}

bool IsSingingVoiceId(int32_t id) {
  const auto id16 = static_cast<int16_t>(id);
  for (int16_t singing : kSingingVoiceIds) {
    if (id16 == singing) return true;
  }
  return false;
}
