// The settings the application hands the driver for each capture: the
// preferences, the options of a batch or of a new document, and the tuning
// values, as they are at that moment.
#include <gtest/gtest.h>

#include "app/preferences/preferences.h"
#include "app/shell/capture_hooks.h"
#include "recognition/command_line.h"
#include "recognition/recognition_options.h"
#include "recognition/tuning_parameters.h"
#include "recognition/window_hooks.h"

namespace capture_settings_now_test {

TEST(CaptureSettingsNow, FollowThePreferencesTheBatchAndTheTuningValues) {
  // Installing the capture services writes to global hooks, and the test changes global options,
  // so all of them are copied first. The checks are EXPECTs, which carry on after a failure, so
  // the restoring at the end is still reached.
  const RecognitionWindowHooks savedDriver = gRecognitionWindowHooks;
  const CaptureFolders savedCapture = gCaptureFolders;
  const Preferences savedPreferences = gPreferences;
  const PrmCalcul savedBatch = prmBatchProcess, savedDefault = prmDefaultDoc;
  const ExpertParameters savedTuning = gExpertParameters;
  const uint8_t savedBatchActive = BatchExportActive;

  InstallCaptureServices();
  // Two different values show which set of options was handed over: 7 for a batch, 3 for a new
  // document.
  prmBatchProcess.lyrics = 7;
  prmDefaultDoc.lyrics = 3;
  gExpertParameters[RatioPoliceMusicale] = 0.4f;
  gExpertParameters[TailleMaxImage] = 500.f;
  // The services are installed once, before the loop. The second round therefore fails if the
  // settings were stored at installation and not read at each call.
  for (const uint8_t on : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(on));
    gPreferences.autoActivateSynth = on;
    // The opposite of the synth switch, so that a mix-up of the two fields shows in both rounds.
    gPreferences.autoActivateSinging = uint8_t(1 - on);
    gPreferences.warnMissingFont = on;
    gPreferences.errorBarDuration = on;
    gPreferences.ignoreCorrectionsInPDF = on;
    BatchExportActive = on;
    const CaptureSettings settings = gRecognitionWindowHooks.CaptureSettingsNow();
    EXPECT_EQ(settings.tlvSynth, on);
    EXPECT_EQ(settings.singing, 1 - on);
    EXPECT_EQ(settings.warnMissingFont, on);
    EXPECT_EQ(settings.errorBarDuration, on);
    EXPECT_EQ(settings.ignoreStoredSettings, on);
    EXPECT_EQ(settings.newDocumentOptions.lyrics, on ? 7 : 3);
    // An exact comparison is right here, because the value is only passed on and not computed.
    EXPECT_EQ(settings.ratioPoliceMusicale, 0.4f);
    EXPECT_EQ(settings.tailleMaxImage, 500.f);
  }

  BatchExportActive = savedBatchActive;
  gExpertParameters = savedTuning;
  prmBatchProcess = savedBatch;
  prmDefaultDoc = savedDefault;
  gPreferences = savedPreferences;
  gCaptureFolders = savedCapture;
  gRecognitionWindowHooks = savedDriver;
}

}  // namespace capture_settings_now_test
