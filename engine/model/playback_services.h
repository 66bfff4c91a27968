// What the model asks of playback and the sound banks, which sit above it:
// the time conversions in milliseconds, the singing switch, the sung staves
// that a tempo change makes stale, and the services the instrument table
// calls. Audio installs its own at start; until then (and in the model's
// own tests) the defaults serve: nothing plays, milliseconds follow the
// score's one tempo, every output kind falls back to 'obsn', there are no
// sample cache files, presets, bank sounds or parts made for playing, and
// the percussion channel is 10; virtual instruments belong to the
// modelled instruments, so a native file's are skipped and none is
// written. The instrument table grows, and virtual instruments go, under
// the render lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/model/model_records.h"
#include "toolbox/core/memory.h"

struct VirtualInstrument;

// Table: call up to audio, which calls down into this one.
struct PlaybackServices {
  int32_t (*TicksToMilliseconds)(Partition score, int32_t tick, bool playedOrder);
  int32_t (*MillisecondsToTicks)(Partition score, int32_t ms, bool playedOrder);
  // Staves that sing play through the singing voice, not their own channel.
  bool (*VoicePreference)();
  // After the tempo map changed; may be left empty.
  void (*InvalidateSungStaves)(Partition score);

  // ---- The instrument table ----
  // Reopens the staves' drivers when the score is the one playing, so
  // that they point into the table's current block.
  void (*ReopenPlayingScoreDrivers)(Partition score);
  // Makes the kind and device usable on this machine; false when the
  // kind had to fall back to one that cannot sound.
  bool (*ValidateOutputKind)(uint32_t* kind, int32_t* device);
  // The percussion-channel preference, 1-based; 0 or less: none.
  int (*PercussionChannelPreference)();
  void (*DeleteInstrumentTempFile)(ScoreInstrument* record);
  // The sound's vibrato, tremolo and effect preset into the record.
  void (*LoadInstrumentPresets)(int32_t soundId, ScoreInstrument* record);
  // A copy of a virtual instrument (null without memory), and the release
  // of one with its strings and play state.
  VirtualInstrument* (*CopyVirtualInstrument)(const VirtualInstrument* source);
  void (*DisposeVirtualInstrument)(VirtualInstrument* instrument);
  // A native file's block of instrument chunks: a new record, or null when
  // the block holds none that can be used; and the block written from a
  // record (a handle of exactly its bytes), or null.
  VirtualInstrument* (*ReadVirtualInstrumentBlock)(const uint8_t* bytes, size_t size);
  Handle (*WriteVirtualInstrumentBlock)(const VirtualInstrument* instrument);
  // The sound id from the record's program, bank and fixed key.
  void (*ResolveInstrumentBankSound)(Partition score, ScoreInstrument* record);
  // True when a part made for playing (metronome, staff sound records,
  // chord symbols, chord grid, accompaniment patterns) uses the instrument.
  bool (*IsInstrumentUsedForPlay)(Partition score, int index);

  // ---- Audio-track staves ----
  // The digital output's rate (16.16 fixed point) and bits per sample.
  uint32_t (*DigitalOutputRate)();
  int16_t (*DigitalOutputBits)();
  // The staff's recording converted to that rate and depth.
  void (*ChangeDigitalTrackFormat)(Portee staff, int32_t rate, int16_t bits);
  // A new stream for the staff; its index, 0 when none could be opened.
  int16_t (*NewAudioStream)(const char* name, Portee staff, int32_t rate, int16_t bits);
  // A stream kept in a temporary file has that file open again.
  void (*EnsureStreamFileOpen)(int16_t stream);
  // The stream and its file go with the staff that held them.
  void (*FreeAudioStream)(int16_t stream);
};
// The defaults above.
PlaybackServices DefaultPlaybackServices();
extern PlaybackServices gPlaybackServices;
