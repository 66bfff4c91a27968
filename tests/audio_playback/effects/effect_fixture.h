// A mix bus filled in the test (zeroed, with its buffers), its timed
// changes applied as their time comes, and a slot table started for one
// output.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/playback/effects/send_slots.h"
#include "audio/playback/mixer/bus_effect_stages.h"
#include "audio/playback/mixer/mix_bus.h"

struct TestBus {
  std::unique_ptr<MixBus> record = std::make_unique<MixBus>();
  std::vector<int32_t> mono;
  std::vector<int32_t> multichannel;

  explicit TestBus(int frames = 220, int channels = 2) : mono(frames), multichannel(frames * channels) {
    record->effectSlot = -1;
    record->overrideSlot = -1;
    record->mono = mono.data();
    record->multichannel = multichannel.data();
  }
  ~TestBus() { DisposeHandle(record->changes); }
  MixBus* operator->() { return record.get(); }
  MixBus* get() { return record.get(); }

  std::vector<BusParameterChange> Changes() const {
    const auto* c = record->changes ? reinterpret_cast<const BusParameterChange*>(*record->changes) : nullptr;
    return c ? std::vector<BusParameterChange>(c, c + record->changeCount) : std::vector<BusParameterChange>{};
  }
  // Applies every change due at `now`, in list order.
  void ApplyDue(int32_t now) {
    const auto* c = reinterpret_cast<const BusParameterChange*>(record->changes ? *record->changes : nullptr);
    while (c && record->nextChange < record->changeCount && c[record->nextChange].time <= now)
      ApplyBusParameterChange(record.get(), c[record->nextChange++]);
  }
};

struct SlotTable {
  SlotTable(int32_t rateHz = 44100, int channels = 2, uint32_t mask = 0) { StartEffectSlots(rateHz, channels, mask); }
  ~SlotTable() { FreeEffectSlots(); }
};
