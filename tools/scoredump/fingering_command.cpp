// scoredump --fingering FILE: a score file opened as the program opens it,
// every tablature staff given its strings and frets as a fretted instrument
// gets them before it plays, one line per note: staff index, tick, key (the
// one the family's settings play), string (from 0, the top line; -1 none)
// and fret (-1 none).
#include <cstdio>

#include "engine/layout/objet_display.h"
#include "engine/layout/string_assignment.h"
#include "engine/model/score_model.h"
#include "tools/scoredump/commands.h"

int FingeringCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: scoredump --fingering FILE\n");
    return 2;
  }
  MusicDocument document{};
  if (!OpenDumpedScore(&document, argv[0])) return 1;
  Partition score = document.currentScore;
  for (int s = 0; s < (*score)->porteeCount; ++s) {
    Portee staff = (*score)->portees[s];
    const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
    if ((*staff)->kind != kPorteeTablature || !family) continue;
    AssignStringsAndFrets(staff);
    const bool playedKey = FingeringSettingsOf(family).playedKey == 1;
    for (int i = 0; i < (*staff)->objectCount; ++i) {
      PorteeObjet& o = Objets(staff)[i];
      if (o.pitch < 0) continue;
      std::printf("%d %d %d %d %d\n", s, GetObjetTime(staff, i), playedKey ? o.savedPitch : o.pitch,
                  static_cast<int8_t>(ObjetString(o)), static_cast<int8_t>(ObjetFret(o)));
    }
  }
  FreeMusicDocument(&document);
  return 0;
}
