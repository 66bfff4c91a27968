// A score of one normal staff in 4/4 whose notes are laid in a row, and the
// links between them as the MusicXML import makes them.
#pragma once

#include <initializer_list>

#include "engine/layout/slur_adjustment.h"
#include "engine/layout/slur_geometry.h"
#include "engine/layout/slur_shapes.h"
#include "tests/engine_layout/layout_fixture.h"

struct SlurFixture : LayoutFixture {
  Portee staff = nullptr;
  int32_t next = 0;

  SlurFixture() {
    Bars({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    staff = Staff();
  }

  // A note (pitch -1: a rest) after the previous one; its index.
  int Put(int pitch, int32_t duration, bool stemDown = false, int32_t at = -1) {
    PorteeObjet o = Note(pitch, duration);
    ObjetSize(o) = 100;
    if (stemDown) o.flags |= kStemDown;
    const int32_t tick = at >= 0 ? at : next;
    next = tick + duration;
    return Add(staff, o, tick);
  }

  // Puts the notes in a row; the index of the first.
  int Row(std::initializer_list<int> pitches, int32_t duration, bool stemDown = false) {
    int first = -1;
    for (int p : pitches) {
      const int i = Put(p, duration, stemDown);
      if (first < 0) first = i;
    }
    return first;
  }

  // A slur from i to j as the import links it; its side in the curvature.
  void Slur(int i, int j, bool above, int32_t style = 0) {
    ASSERT_TRUE(LinkObjets(staff, i, staff, j, kSlurSlot));
    ParamEffet* r = GetObjetParamEffet(staff, i);
    r->slur.style = kLinkTypeTie;
    r->slur.styleExtra = static_cast<int16_t>(style);
    r->slur.shapeWidth = 500;
    r->slur.shapeHeight = above ? -1000 : 1000;
  }

  LiaisonRecord Link(int i) { return GetObjetParamEffet(staff, i)->slur; }
};

// The import-running switch for the length of a test.
struct ImportRunning {
  uint8_t saved = gMusicXMLImportRunning;
  ImportRunning() { gMusicXMLImportRunning = 1; }
  ~ImportRunning() { gMusicXMLImportRunning = saved; }
};
