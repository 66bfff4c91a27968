// Stand-in until the bus effect stages and the send-effect slots exist:
// controls and stages leave the bus as it is, no slot is ever acquired,
// and every bus sounds from the centre of the front pair so that a stereo
// output hears it.
#include "audio/playback/mixer/bus_effect_stages.h"

#include <cstring>

void SetupEqualiser(MixBus*, int32_t) {}
bool ScheduleStaffEffectObjects(Partition, int32_t, MixBus*) { return true; }

void UpdateResonantFilter(MixBus*, int32_t, const BusStepContext&) {}
void UpdateOverdrive(MixBus*, int32_t, const BusStepContext&) {}
void UpdateFlanger(MixBus*, int32_t, const BusStepContext&) {}
void UpdateTone(MixBus*, int32_t, const BusStepContext&) {}
void UpdateStereoMotion(MixBus*, int32_t, const BusStepContext&) {}
void UpdateSend(MixBus*, int32_t, const BusStepContext&) {}

void ApplyResonantFilter(MixBus*, int) {}
void ApplyOverdrive(MixBus*, int) {}
void ApplyFlanger(MixBus*, int) {}
void ApplyTone(MixBus*, int) {}
void PlaceOnSpeakers(MixBus* bus, int count, const BusStepContext& context) {
  if (!bus->multichannel || !bus->mono || context.channels < 2) return;
  constexpr int64_t kCentreGain = 19660;
  std::memset(bus->multichannel, 0, sizeof(int32_t) * static_cast<size_t>(count * context.channels));
  for (int i = 0; i < count; ++i) {
    const auto value = static_cast<int32_t>(bus->mono[i] * kCentreGain / 32768);
    bus->multichannel[i * context.channels] = value;
    bus->multichannel[i * context.channels + 1] = value;
  }
}

int32_t AcquireEffectSlot(int32_t, int32_t, int32_t, uint8_t) { return -1; }
void SendBusToEffectSlot(int32_t, const int32_t*, int32_t, int32_t) {}
void MixEffectSlotsIntoMaster(int32_t*, int32_t) {}
bool SlotIsRinging(int32_t) { return false; }
bool GetEffectSlotInfo(int32_t, int32_t*, int32_t*) { return false; }
int32_t SendLevel(int32_t, int32_t, int32_t) { return 0; }
void StartEffectSlots(int32_t, int) {}
void FreeEffectSlots() {}
