// An instrument's output kind is kept when it can sound on this machine,
// and otherwise falls back to a selected MIDI output or the synthesizer.
#include <gtest/gtest.h>

#include "audio/playback/model_playback_services.h"
#include "audio/playback/output_kinds.h"
#include "engine/model/playback_services.h"
#include "tests/engine_model/model_fixture.h"

namespace output_kind_validation {

constexpr uint32_t kExmo = FourCharCode("exmo");
constexpr uint32_t kQuic = FourCharCode("quic");

TEST(OutputKindValidation, KeepsWhatCanSoundAndFallsBack) {
  // The first value says whether a wave device exists, the three others which MIDI slots are
  // selected. Slots count from 0, so device 3 is already past the end.
  const OutputDevicesFound none{false, {false, false, false}};
  const OutputDevicesFound wave{true, {false, false, false}};
  const OutputDevicesFound midi2{false, {false, false, true}};
  const OutputDevicesFound both{true, {true, false, false}};
  struct Case {
    const char* what;
    OutputDevicesFound found;
    uint32_t kind;
    int32_t device;
    uint32_t expectedKind;
    int32_t expectedDevice;
    bool ok;
  };
  // Wave output wins the fallback: with both present, an unusable MIDI slot leads to the
  // synthesizer even though slot 0 is selected. Only without wave is the selected MIDI slot taken,
  // here slot 2. When nothing is found the result is false, yet kind and device are still set to
  // the synthesizer and 0.
  const Case cases[] = {
      {"synth with wave", wave, kOutputSynth, 0, kOutputSynth, 0, true},
      {"virtual with wave", wave, kOutputVirtual, 0, kOutputVirtual, 0, true},
      {"exmo with wave", wave, kExmo, 5, kOutputSynth, 0, true},
      {"old quic with wave", wave, kQuic, 0, kOutputSynth, 0, true},
      {"midi on its selected slot", midi2, kOutputMidi, 2, kOutputMidi, 2, true},
      {"midi slot not selected, wave", both, kOutputMidi, 1, kOutputSynth, 0, true},
      {"midi slot past the slots", both, kOutputMidi, 3, kOutputSynth, 0, true},
      {"midi negative device", midi2, kOutputMidi, -1, kOutputMidi, 2, true},
      {"synth without wave takes MIDI", midi2, kOutputSynth, 0, kOutputMidi, 2, true},
      {"nothing at all", none, kOutputMidi, 0, kOutputSynth, 0, false},
      {"unknown code, nothing", none, 0, 0, kOutputSynth, 0, false},
  };
  for (const Case& c : cases) {
    // Both values are read and then overwritten by the call, so it works on copies of the case.
    uint32_t kind = c.kind;
    int32_t device = c.device;
    EXPECT_EQ(ValidateOutputKindWith(c.found, &kind, &device), c.ok) << c.what;
    EXPECT_EQ(kind, c.expectedKind) << c.what;
    EXPECT_EQ(device, c.expectedDevice) << c.what;
  }
}

TEST(OutputKindValidation, NewInstrumentsGetAKindThatCanSound) {
  // The services are global, so the whole set is copied before the real ones are installed. The
  // inner block ends the score's life before the copy is put back, so the score is torn down under
  // the services it was built with.
  PlaybackServices saved = gPlaybackServices;
  InstallModelPlaybackServices();
  {
    ModelFixture f;
    int i = NewScoreInstrument(f.score);
    ASSERT_GE(i, 0);
    // No output device exists here: the synthesizer, device 0.
    EXPECT_EQ(GetScoreInstrument(f.score, i)->outputKind, kOutputSynth);
    EXPECT_EQ(GetScoreInstrument(f.score, i)->device, 0);
    // Twenty more instruments make the list outgrow its first size.
    for (int k = 0; k < 20; ++k) ASSERT_GE(NewScoreInstrument(f.score), 0) << "grows under the real lock";
  }
  gPlaybackServices = saved;
}

}  // namespace output_kind_validation
