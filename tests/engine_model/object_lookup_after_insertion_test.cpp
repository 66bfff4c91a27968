// Lookups by time after an insertion at the object last looked up: notes
// that start inside long notes still sounding (as a MIDI file's do) keep
// their start ticks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/model/score_model.h"
#include "tests/engine_model/model_fixture.h"

namespace object_lookup_after_insertion_test {

TEST(ObjetLookupAfterInsertion, NotesInsideSoundingNotesKeepTheirStarts) {
  ModelFixture f;
  f.Bars({{4, 4}});
  Portee staff = f.Staff();
  struct Entry {
    int pitch;
    int32_t start, duration;
  };
  // An arpeggio whose notes ring on: each starts inside the ones before.
  const Entry entries[] = {{48, 40320, 241920}, {52, 60480, 221760}, {55, 80640, 443520},
                           {60, 100800, 181440}, {55, 120960, 1370880}, {43, 282240, 241920}};
  for (const Entry& e : entries) {
    PorteeObjet o = ModelFixture::Note(e.pitch, e.duration);
    ASSERT_GE(InsertObjetAtTime(staff, &o, e.start), 0);
  }
  std::vector<Entry> notes;
  for (int i = 0; i < (*staff)->objectCount; ++i) {
    const PorteeObjet& o = Objets(staff)[i];
    if (o.pitch >= 0) notes.push_back({o.pitch, GetObjetTime(staff, i), o.duration});
  }
  ASSERT_EQ(notes.size(), 6u);
  for (const Entry& e : entries) {
    bool found = false;
    for (const Entry& n : notes) found = found || (n.pitch == e.pitch && n.start == e.start);
    EXPECT_TRUE(found) << e.pitch << " at " << e.start;
  }
}

}  // namespace object_lookup_after_insertion_test
