// A score whose staves get the layout's kind handlers and heights, at a
// drawing zoom of 72 (one device unit a point).
#pragma once

#include "engine/layout/score_layout.h"
#include "tests/engine_model/model_fixture.h"

struct LayoutFixture : ModelFixture {
  int32_t savedZoom = gDrawingZoom;
  LayoutFixture() {
    InstallLayoutServices();
    gDrawingZoom = 72;
  }
  ~LayoutFixture() {
    SetPorteeLayoutServices(PorteeLayoutServices{});
    gDrawingZoom = savedZoom;
  }

  // A staff whose metrics are set by hand: its top at 100, bottom line 48
  // below, line spacing 6, head width 10, in both units. Its kind measures
  // nothing, so the vertical layout that every bar layout runs keeps them.
  Portee FramedStaff(int32_t kind = kPorteeNormal) {
    Portee staff = Staff(kind);
    (*staff)->handlers.layoutProc = [](Portee) {};
    PorteeMetrics& m = (*staff)->metrics;
    m.top = 100;
    m.topLayout = 100;
    m.bottomLine = {48, 48, 48};
    m.lineSpacing = 6.0f;
    m.lineSpacingLayout = 6.0f;
    m.headWidth = 10;
    m.headWidthBase = 10;
    return staff;
  }

  // Adds an object at the tick and answers its index.
  static int Add(Portee staff, PorteeObjet object, int32_t tick) { return AddObjet(staff, &object, tick); }
};
