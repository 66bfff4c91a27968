// korvalin-engine events IN.xml: the score started as an exporter starts it
// (with the staves its play rules and chord symbols make), every staff on a
// driver that prints its notes, run to the end.
#include <cstdio>

#include "audio/playback/model_playback_services.h"
#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/staff_output_drivers.h"
#include "audio/playback/player/tie_queries.h"
#include "audio/playback/tempo_map.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_objects.h"
#include "formats/import/musicxml/musicxml_import.h"
#include "toolbox/core/log.h"
#include "toolbox/core/user_interface.h"
#include "toolbox/graphics/fonts.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// An hour of music at the slowest tempo is far below this many steps.
constexpr long kMaxSteps = 200L * 60 * 60 * 24;

void AlertToStandardError(const char* text) { std::fprintf(stderr, "korvalin-engine: %s\n", text); }

const StaffEvent* FindEvent(Portee staff, int32_t object, int16_t tag) {
  const StaffPlayBlock* b = StaffBlock((*staff)->index);
  for (size_t k = 0; b && k < b->events.size(); ++k)
    if (b->events[k].object == object && b->events[k].id == tag) return &b->events[k];
  return nullptr;
}

void PrintNote(const char* what, Portee staff, const StaffEvent& e, int key, int velocity) {
  const int32_t tick = what[1] == 'n' ? e.start : e.end;
  const int32_t ms = TicksToMilliseconds(gPlayState.score, tick, gPlayState.playMode == 0);
  int32_t from = 0;
  const int tie = !e.noTie && FindTiedPredecessor(staff, e.object, &from) ? 1 : 0;
  std::printf("%s %d %d %d %d %d %d %d\n", what, tick, ms, (*staff)->index, key, velocity, e.id, tie);
}

void PrintOn(Portee staff, StaffDriver*, int32_t object, int16_t tag, int16_t key, int16_t velocity, uint8_t,
             int32_t) {
  const StaffEvent* e = FindEvent(staff, object, tag);
  if (!e) return;
  const PorteeObjet& o = Objets(staff)[object];
  PrintNote("on", staff, *e, key >= 0 ? key : o.pitch, velocity >= 0 ? velocity : o.velocity);
}

void PrintOff(Portee staff, StaffDriver*, int32_t object, int16_t tag, uint8_t) {
  if (!staff) return;  // a release of everything
  const StaffEvent* e = FindEvent(staff, object, tag);
  if (!e || !e->sent) return;  // never heard
  const PorteeObjet& o = Objets(staff)[object];
  PrintNote("off", staff, *e, e->pitch >= 0 ? e->pitch : o.pitch, e->velocity >= 0 ? e->velocity : o.velocity);
}

bool Opens(Portee, StaffDriver*) { return true; }

const DriverOps kPrintingDriver{Opens, PrintOn, PrintOff, Opens, Opens, nullptr, nullptr, nullptr, nullptr};

bool Sounding() {
  for (const StaffPlayBlock& b : StaffPlayBlocks())
    if (!b.events.empty()) return true;
  return false;
}

// The staves an export makes (play rules, chord symbols), then the start.
bool StartAsExporter(Partition score) {
  PrepareExportStaves(score);
  return StartPlayback(score, 2, MidiOutput{&kPrintingDriver, nullptr});
}

}  // namespace

int EventsCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: korvalin-engine events IN.xml\n");
    return 2;
  }
  static const UserInterfaceOps kConsole = [] {
    UserInterfaceOps ops = HeadlessUserInterface();
    ops.ShowAlert = AlertToStandardError;
    return ops;
  }();
  SetUserInterface(&kConsole);
  InstallFontServices();
  if (FontCount() == 0) BuildFontList(nullptr);
  InstallModelPlaybackServices();
  gSynthDriverOps = &kPrintingDriver;
  MusicDocument document{};
  int code = 1;
  if (!OpenPartitionFile(&document, argv[0], nullptr, nullptr, 0, 0) || !document.currentScore) {
    std::fprintf(stderr, "korvalin-engine: cannot open the score \"%s\"\n", argv[0]);
  } else if (!StartAsExporter(document.currentScore)) {
    std::fprintf(stderr, "korvalin-engine: the score \"%s\" cannot be played\n", argv[0]);
  } else {
    long step = 0;
    for (; step < kMaxSteps && !(gPlayState.endReached && !Sounding()); ++step) {
      AdvancePlayClock();
      SequencerTick();
    }
    code = step < kMaxSteps ? 0 : 1;
    if (code) std::fprintf(stderr, "korvalin-engine: the music of \"%s\" never ends\n", argv[0]);
    StopPlayback(true);
  }
  FreeMusicDocument(&document);
  return code;
}
