/*
 * Loads a physical and a playing-mode preset into the instruments of a score. The option parser
 * only records the two paths; applying them gives each used instrument below the percussion sound
 * ids a fresh virtual record and then fills it from both files. The loader works on an instrument
 * that already has its record, so attaching comes first. Finding the program's folders is a
 * separate step that starts from the program's own path.
 */
#include "tools/korvalin_engine/virtual_presets.h"

#include <cstdio>
#include <cstring>

#include "audio/instruments/sound_ids.h"
#include "audio/instruments/virtual/virtual_instrument_chunks.h"
#include "engine/model/render_lock.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/startup.h"

bool ParseVirtualOption(int argc, char** argv, int* i, VirtualPresets* presets) {
  // Both file names must follow the option. On success *i ends on the second of them: from 3 it
  // goes to 5.
  if (std::strcmp(argv[*i], "--virtual") != 0 || *i + 2 >= argc) return false;
  const char* physical = argv[*i + 1];
  const char* playing = argv[*i + 2];
  if (!HasExtension(physical, "vph") || !HasExtension(playing, "vpl")) return false;
  presets->physical = physical;
  presets->playing = playing;
  *i += 2;
  return true;
}

bool ApplyVirtualPresets(Partition score, const VirtualPresets& presets) {
  if (!presets.physical) return true;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    ScoreInstrument* r = GetScoreInstrument(score, i);
    if (!r || !r->used || r->soundId >= kFirstPercussionSoundId) continue;
    VirtualInstrument* record = NewVirtualInstrument();
    if (!record) return false;
    {
      // The old record is freed and replaced under one lock, so a renderer holding it never meets
      // a freed record.
      RenderLockGuard lock;
      if (r->virtualInstrument) DisposeVirtualInstrument(r->virtualInstrument);
      r->virtualInstrument = record;
      r->outputKind = kOutputVirtual;
    }
    if (!LoadVirtualPresets(r, presets.physical, presets.playing)) return false;
  }
  return true;
}

bool LoadVirtualPresets(ScoreInstrument* instrument, const char* physical, const char* playing) {
  if (!LoadVirtualInstrumentFile(physical, instrument)) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" is not a physical preset\n", physical);
    return false;
  }
  if (!LoadPlayingModeFile(playing, instrument)) {
    std::fprintf(stderr, "korvalin-engine: \"%s\" is not a playing-mode preset\n", playing);
    return false;
  }
  return true;
}

void FindProgramFolders() {
  char module[kModulePathCapacity];
  if (!GetModulePathUtf8(module, sizeof module)) return;
  char* slash = std::strrchr(module, '/');
  if (!slash) return;
  // Cuts after the last slash, leaving the program's folder with its slash.
  slash[1] = 0;
  PushPath();
  if (SetCurrentFolderByName(module, kLayerVolume) == noErr) CreateProgramFolders();
  PopPath();
}
