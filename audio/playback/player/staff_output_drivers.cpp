#include "audio/playback/player/staff_output_drivers.h"

#include <cstring>

#include "audio/playback/output/digital_output.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/synth/pitch_tables.h"
#include "audio/playback/synth/synth_driver.h"
#include "engine/model/engine_messages.h"
#include "toolbox/core/memory.h"

namespace {

constexpr uint32_t Kind(const char (&c)[5]) {
  return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 | static_cast<uint32_t>(c[2]) << 8 |
         static_cast<uint32_t>(c[3]);
}

bool Succeed(Portee, StaffDriver*) { return true; }
void IgnoreNoteOn(Portee, StaffDriver*, int32_t, int16_t, int16_t, int16_t, uint8_t, int32_t) {}
void IgnoreNoteOff(Portee, StaffDriver*, int32_t, int16_t, uint8_t) {}
void Nothing() {}

ScoreInstrument gFallback{};

// Accepts every note and sounds none.
constexpr DriverOps kQuietOps{
    .open = Succeed,
    .noteOn = IgnoreNoteOn,
    .noteOff = IgnoreNoteOff,
    .refresh = Succeed,
    .close = Succeed,
    .sync = nullptr,
    .setParameter = nullptr,
    .spare1 = Nothing,
    .spare2 = Nothing,
};

bool InstallSynthDriverOps(ScoreInstrument* record, StaffDriver* driver) {
  if (record)
    gFallback = *record;
  else
    std::memset(&gFallback, 0, sizeof gFallback);
  if (!InitDigitalOutput()) {
    FreePitchTables();
    return false;
  }
  driver->ops = gSynthDriverOps;
  return true;
}

}  // namespace

const DriverOps kSilentDriverOps = kQuietOps;
const DriverOps* gSynthDriverOps = &kSynthDriverOps;

const ScoreInstrument& FallbackInstrument() { return gFallback; }

bool OpenInstrumentDriver(Partition score, int index, StaffDriver* driver) {
  ScoreInstrument* record = GetScoreInstrument(score, index);
  if (!record || !driver) return false;
  driver->instrument = static_cast<int16_t>(index);
  ++record->openCount;
  const uint32_t kind = record->outputKind;
  if (kind == Kind("exmo") || kind == Kind("tlvs") || kind == Kind("obsn")) {
    if (InstallSynthDriverOps(record, driver)) return true;
  } else if (kind == Kind("midi") && record->device >= 0) {
    // The play's own MIDI output, also for a staff opened again while it plays.
    driver->ops = gPlayState.midiOutput.ops ? gPlayState.midiOutput.ops : &kQuietOps;
    return true;
  } else {
    ReportBigBadError(__FILE__, 3);
  }
  --record->openCount;
  driver->instrument = -1;
  return false;
}

bool OpenStaffDriver(Partition score, Portee staff) {
  if (!score || !staff) return false;
  StaffDriver& driver = (*staff)->driver;
  driver.instrument = -1;
  if ((*staff)->kind == kPorteeTempo) {
    driver.ops = &kSilentDriverOps;
    return true;
  }
  const int index = (*staff)->instrument;
  if (index < 0 || index >= (*score)->instrumentCount) {
    ReportBigBadError(__FILE__, 16);
    return false;
  }
  if (!(*score)->instruments[index].used) {
    ReportBigBadError(__FILE__, 17);
    return false;
  }
  return OpenInstrumentDriver(score, index, &driver);
}

void CloseStaffDriver(Partition score, Portee staff) {
  if (!staff) return;
  StaffDriver& driver = (*staff)->driver;
  ScoreInstrument* record = GetScoreInstrument(score, driver.instrument);
  if (!record || record->openCount == 0) return;
  if (--record->openCount != 0) return;
  auto handle = reinterpret_cast<Handle>(staff);
  const uint8_t state = HGetState(handle);
  HLock(handle);
  if (driver.ops && driver.ops->close) driver.ops->close(staff, &driver);
  HSetState(handle, state);
  driver.instrument = -1;
}

void ReopenPlayingScoreDrivers(Partition) {}
