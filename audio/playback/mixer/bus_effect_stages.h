// The effect chain of a mix bus and the send-effect slots, as the mixer and
// the block renderer call them. Controls run once per step before the
// voices are mixed; processing stages run after mixing, in the order the
// renderer calls them: resonant filter, overdrive, flanger, tone or
// equaliser, speaker placement, send.
#pragma once

#include <cstdint>

#include "audio/playback/mixer/mix_bus.h"
#include "engine/model/model_records.h"

// What a bus's controls need to know of the step.
struct BusStepContext {
  Partition score;    // the playing score, or null
  Portee staff;       // the bus's staff, or null (bus 0, no score)
  bool useOverrides;  // the staff's or the document's mixer overrides apply
  int32_t rateHz;     // output rate
  int channels;       // output channels (1 = mono)
  uint32_t speakerMask;
};

// Set-up of a bus for the output rate (equaliser bands) and the staff's
// effect objects scheduled into its timed changes. False when memory runs
// out.
void SetupEqualiser(MixBus* bus, int32_t rateHz);
bool ScheduleStaffEffectObjects(Partition score, int32_t staffIndex, MixBus* bus);

// The controls, after the due timed changes are applied, in this order.
void UpdateResonantFilter(MixBus* bus, int32_t now, const BusStepContext& context);
void UpdateOverdrive(MixBus* bus, int32_t now, const BusStepContext& context);
void UpdateFlanger(MixBus* bus, int32_t now, const BusStepContext& context);
void UpdateTone(MixBus* bus, int32_t now, const BusStepContext& context);
void UpdateStereoMotion(MixBus* bus, int32_t now, const BusStepContext& context);
void UpdateSend(MixBus* bus, int32_t now, const BusStepContext& context);

// Processing stages on `count` frames of the bus's mono buffer; the speaker
// placement fills the multichannel buffer (count x channels values).
void ApplyResonantFilter(MixBus* bus, int count);
void ApplyOverdrive(MixBus* bus, int count);
void ApplyFlanger(MixBus* bus, int count);
void ApplyTone(MixBus* bus, int count);
void PlaceOnSpeakers(MixBus* bus, int count, const BusStepContext& context);

// Send-effect slots.
int32_t AcquireEffectSlot(int32_t kind, int32_t time, int32_t amount, uint8_t pingPong);
void SendBusToEffectSlot(int32_t slot, const int32_t* busBuffer, int32_t sendLevel, int32_t samplesPerStep);
void MixEffectSlotsIntoMaster(int32_t* master, int32_t frames);
// What the buses and the effect slots are scaled by as they are summed into
// the master: 12 dB of headroom, so that a tutti does not saturate the sum
// or the output (twenty parts playing fortissimo peak near three times full
// scale at the default master volume).
constexpr float kMasterHeadroom = 0.25f;
bool SlotIsRinging(int32_t slot);
bool GetEffectSlotInfo(int32_t slot, int32_t* kind, int32_t* time);
int32_t SendLevel(int32_t time, int32_t amount, int32_t kind);
// The slot table starts empty for `channels` interleaved output channels
// at the output rate, on the speakers of the mask (0: the usual speakers of
// that many channels), which ping-pong crosses; freed with every slot's
// buffers.
void StartEffectSlots(int32_t rateHz, int channels, uint32_t speakerMask = 0);
void FreeEffectSlots();
