// The notes and metronome beats of the web score, captured from a silent
// play of the score: the sequencer runs as fast as it can with hooks on
// the captured staff's driver, so repeats, tempo changes, played lengths
// and play styles come out exactly as playback gives them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/export/web/web_data.h"
#include "audio/playback/player/metronome.h"
#include "audio/playback/player/play_clock.h"
#include "audio/playback/player/play_state.h"
#include "audio/playback/player/tie_queries.h"
#include "audio/playback/tempo_map.h"
#include "engine/files/byte_stream.h"
#include "engine/layout/family_handlers.h"
#include "engine/layout/harmonica_family.h"
#include "engine/layout/objet_display.h"
#include "engine/model/attached_items.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/played_order.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_drivers.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"

namespace {

// WriteTlvWebNoteList writes a container for each wanted staff and, on request, one for the
// metronome. Each container starts a play of its own, swaps the driver table of the captured
// staves for one of hooks, steps the sequencer, then puts the tables back and stops. The hooks
// turn starts and releases into chunks as they happen. They share gCapture with the loop, so
// captures cannot overlap, and an error set by a hook ends the run.
constexpr int kPitchSlots = 255;
// Two longs of 4 bytes and nine single bytes: 8 + 9 = 17. The length is written before the body,
// so a field added to WriteNoteChunk must be counted here too.
constexpr int kNoteBodyLength = 17;
constexpr uint8_t kNoPlayStyle = 255;
constexpr int kPaletteSize = 256;
// A day of music at the slowest tempo stays far below this many steps.
constexpr long kMaxCaptureSteps = 200L * 60 * 60 * 24;

// The capture under way: the start of each sounding pitch (-1 none), and
// the flag that any failed leaf sets.
struct Capture {
  // In milliseconds. 0 is a real start, which is why -1 stands for none.
  std::array<int32_t, kPitchSlots> starts;
  bool error;
  int32_t cutTick;  // 0, or the played tick from which nothing is captured
};
// Zeroed here, which would read as every pitch sounding from 0. WriteTlvWebStaff therefore fills
// the starts with -1 before it plays.
Capture gCapture{};

struct DisplayModeName {
  uint8_t mode;
  const char* name;
};
constexpr DisplayModeName kDisplayModes[] = {{1, "baroque"}, {2, "dulcimer"}, {3, "shamisen"}, {4, "kountigui"}};

// A mode outside the table, 0 included, gives "standard".
const char* DisplayModeText(uint8_t mode) {
  for (const DisplayModeName& m : kDisplayModes)
    if (m.mode == mode) return m.name;
  return "standard";
}

// " %d" for each value.
std::string PitchList(const int16_t* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " " + std::to_string(values[i]);
  return text;
}

// A tick below 0 counts as 0 and a fraction is dropped. Without a score in play the result is 0.
int32_t MsAt(double playedTick) {
  Partition score = gPlayState.score;
  if (!score) return 0;
  return TicksToMilliseconds(score, static_cast<int32_t>(std::max(playedTick, 0.0)), gPlayState.playMode == 0);
}

// Object and tag must both match, and the first match wins. The pointer leads into the staff's
// event vector, so it must not be kept once that vector changes.
const StaffEvent* FindEvent(Portee staff, int32_t object, int16_t tag) {
  const StaffPlayBlock* b = StaffBlock((*staff)->index);
  for (size_t k = 0; b && k < b->events.size(); ++k)
    if (b->events[k].object == object && b->events[k].id == tag) return &b->events[k];
  return nullptr;
}

bool ValidObject(Portee staff, int32_t object) { return staff && object >= 0 && object < (*staff)->objectCount; }

struct NoteFields {
  uint8_t pitch;
  uint8_t velocity;
  uint8_t playStyle;
  uint8_t string;
  uint8_t fret;
  uint8_t attribute;
  int32_t colourIndex;
};

// The order of the writes is the layout of the chunk's body. The first failed write skips the
// rest.
bool WriteNoteChunk(int32_t start, int32_t end, const NoteFields& n) {
  uint8_t rgb[3];
  NoteColourBytes(n.colourIndex, rgb);
  return BeginChunk("Note", kNoteBodyLength) && WriteLong(start) && WriteLong(end) && WriteByte(n.pitch) &&
         WriteByte(n.velocity) && WriteByte(n.playStyle) && WriteByte(n.string) && WriteByte(n.fret) &&
         WriteByte(n.attribute) && WriteByte(rgb[0]) && WriteByte(rgb[1]) && WriteByte(rgb[2]);
}

// Closes the note of the pitch sounding since its table entry.
void CloseNote(Portee staff, int32_t object, int pitch, int32_t end) {
  // A pitch that is not sounding is ignored, so a second release of a note writes nothing.
  if (pitch <= 0 || pitch >= kPitchSlots || gCapture.starts[static_cast<size_t>(pitch)] < 0) return;
  PorteeObjet& o = Objets(staff)[object];
  const int style = GetObjetPlayStyle(staff, object);
  // The model keeps no colour per note: every note takes the first entry.
  const NoteFields fields{static_cast<uint8_t>(pitch),
                          o.velocity,
                          static_cast<uint8_t>(style >= 0 && style <= 5 ? style : kNoPlayStyle),
                          ObjetString(o),
                          ObjetFret(o),
                          o.attributeA,
                          0};
  if (!WriteNoteChunk(gCapture.starts[static_cast<size_t>(pitch)], end, fields)) gCapture.error = true;
  // The slot is freed even when the write failed, so CloseOpenNotes does not write the note again.
  gCapture.starts[static_cast<size_t>(pitch)] = -1;
}

// Notes still sounding at the end have no object at hand.
void CloseOpenNotes(int32_t end) {
  for (int pitch = 0; pitch < kPitchSlots; ++pitch) {
    int32_t& start = gCapture.starts[static_cast<size_t>(pitch)];
    if (start < 0) continue;
    // With no object to ask, the note gets velocity 64, no play style, and 0 for string, fret and
    // attribute. Colour 1 gives the same black as the 0 in CloseNote.
    const NoteFields fields{static_cast<uint8_t>(pitch), 64, kNoPlayStyle, 0, 0, 0, 1};
    if (!WriteNoteChunk(start, end, fields)) gCapture.error = true;
    start = -1;
  }
}

// A cut of 0 means none, and no tick is then past it.
bool PastCut(double playedTick) { return gCapture.cutTick > 0 && playedTick >= gCapture.cutTick; }

bool Sounding() {
  for (const StaffPlayBlock& b : StaffPlayBlocks())
    if (!b.events.empty()) return true;
  return false;
}

// Steps the sequencer until the music and its last notes end, a leaf
// fails, or the played tick reaches the options' cut.
void RunCaptureLoop(const TlvWebOptions* options) {
  // Copied because the hooks are not handed the options.
  gCapture.cutTick = options->cutTick;
  for (long step = 0; step < kMaxCaptureSteps; ++step) {
    // The end of the music is not enough: the last notes may still wait for their release, and
    // stopping here would lose their true ends.
    if (gPlayState.endReached && !Sounding()) break;
    AdvancePlayClock();
    SequencerTick();
    if (gCapture.error) break;
    // Tested after the tick, so hooks may already have run at or beyond the cut. They refuse such
    // starts themselves through PastCut.
    if (options->cutTick > 0 && gPlayState.position >= options->cutTick) break;
  }
}

// Fills the driver slots that must report success, without opening anything.
bool OpenCaptured(Portee, StaffDriver*) { return true; }

// The slots go by position: the second takes note starts, the third releases.
constexpr DriverOps kNoteCaptureOps{OpenCaptured, CaptureNoteOn, CaptureNoteOff, OpenCaptured, OpenCaptured,
                                    nullptr,      nullptr,       nullptr,        nullptr};

// A beat is written as a single moment, so its release has nothing to add.
void IgnoreOff(Portee, StaffDriver*, int32_t, int16_t, uint8_t) {}

constexpr DriverOps kBeatCaptureOps{OpenCaptured, CaptureMetronomeBeat, IgnoreOff, OpenCaptured, OpenCaptured,
                                    nullptr,      nullptr,              nullptr,   nullptr};

// Staff i is captured alone; its own driver is put back before the play
// stops, so that it closes what it opened.
void CaptureStaff(Partition score, int32_t i, const TlvWebOptions* options) {
  std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
  // Block j belongs to staff j. The other staves get 0, while the captured one keeps its own
  // value.
  for (size_t j = 0; j < blocks.size(); ++j) blocks[j].plays = static_cast<int32_t>(j) == i ? blocks[j].plays : 0;
  Portee staff = (*score)->portees[i];
  const DriverOps* own = (*staff)->driver.ops;
  (*staff)->driver.ops = &kNoteCaptureOps;
  RunCaptureLoop(options);
  // The last step may overshoot the cut: with a cut at 80640 and the position at 81000, open notes
  // end at 80640.
  const double end = PastCut(gPlayState.position) ? gCapture.cutTick : gPlayState.position;
  // Done before StopPlayback, while gPlayState still describes this play; MsAt reads its score.
  CloseOpenNotes(MsAt(end));
  (*staff)->driver.ops = own;
  StopPlayback(true);
}

}  // namespace

void NoteColourBytes(int32_t colourIndex, uint8_t rgb[3]) {
  // An index outside 1 to 255 is taken as 1, so index 0 gives black as well.
  const int32_t c = colourIndex <= 0 || colourIndex >= kPaletteSize ? 1 : colourIndex;
  // The note palette: entry 0 white, entry 1 black, then the hues around
  // the circle in steps of 60 degrees, darker at each turn.
  if (c == 1) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  static constexpr uint8_t kHues[6][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0},
                                          {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
  const int hue = (c - 2) % 6;
  // Each turn of six hues darkens by 6. Index 2 is red at 255, index 8 is red at 249, and index
  // 255 is yellow at 255 - 42 * 6 = 3, so the shade never reaches 0.
  const int shade = 255 - ((c - 2) / 6) * 6;
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(kHues[hue][k] * shade / 255);
}

void CaptureNoteOn(Portee staff, StaffDriver*, int32_t object, int16_t tag, int16_t key, int16_t, uint8_t noTie,
                   int32_t) {
  if (!ValidObject(staff, object)) return;
  // A negative key leaves the choice to the object's own pitch. Pitches that have no usable slot
  // are dropped.
  const int pitch = key >= 0 ? key : Objets(staff)[object].pitch;
  if (pitch <= 0 || pitch >= kPitchSlots) return;
  // A tied continuation holds the sound that is already captured.
  int32_t from = -1;
  // If nothing sounds at this pitch, the continuation is captured as a new note. A nonzero noTie
  // skips the test and forces a new start.
  if (!noTie && FindTiedPredecessor(staff, object, &from) && gCapture.starts[static_cast<size_t>(pitch)] >= 0) return;
  const StaffEvent* e = FindEvent(staff, object, tag);
  // The event knows its exact start; the clock's position is the fallback when no event matches.
  const double at = e ? e->start : gPlayState.position;
  if (PastCut(at)) return;
  const int32_t ms = MsAt(at);
  // A pitch has one slot, so striking it again ends the earlier note at the moment the new one
  // begins.
  if (gCapture.starts[static_cast<size_t>(pitch)] >= 0) CloseNote(staff, object, pitch, ms);
  gCapture.starts[static_cast<size_t>(pitch)] = ms;
}

void CaptureNoteOff(Portee staff, StaffDriver*, int32_t object, int16_t tag, uint8_t immediate) {
  // A release of everything: the end of the capture closes what sounds.
  if (!ValidObject(staff, object)) return;
  // The slot stays open, so that tied notes come out as one long note, closed by the release of
  // the last. An immediate release ends the sound in spite of the tie.
  if (!immediate && IsTiedNote(staff, object)) return;
  const StaffEvent* e = FindEvent(staff, object, tag);
  // The event's pitch comes first because the start may have used a key other than the object's
  // pitch. The slot to close is found by that number.
  const int pitch = e && e->pitch >= 0 ? e->pitch : Objets(staff)[object].pitch;
  CloseNote(staff, object, pitch, MsAt(e ? e->end : gPlayState.position));
}

void CaptureMetronomeBeat(Portee staff, StaffDriver*, int32_t, int16_t, int16_t, int16_t, uint8_t, int32_t) {
  Partition score = staff ? (*staff)->score : nullptr;
  // The metronome strikes the bar after the last as the music ends: no
  // beat of the score.
  if (score && gPlayState.position >= GetPlayedEndTime(score)) return;
  if (PastCut(gPlayState.position)) return;
  // The staff with the score's bell instrument gives the accented beat, written as 2; the other
  // beats are 1.
  const bool accented = score && (*staff)->instrument == (*score)->bellInstrument;
  if (!WriteEventChunk(MsAt(gPlayState.position), accented ? 2 : 1)) gCapture.error = true;
}

bool WriteHarmonicaFingering(const HarmonicaDescription& h) {
  // The clamped count goes both to nbHoles and to the lists, so they agree.
  const int holes = std::clamp<int>(h.holeCount, 0, kMaxHarmonicaHoles);
  bool ok = WriteTagStr("fingering", "harmonica") && WriteTagLong("nbHoles", holes) &&
            WriteTagLong("chromatic", h.chromatic) && WriteTagStr("holesDraw", PitchList(h.draw, holes).c_str()) &&
            WriteTagStr("holesBlow", PitchList(h.blow, holes).c_str());
  // The slide lists are written for a chromatic instrument alone.
  if (ok && h.chromatic)
    ok = WriteTagStr("holesDrawAcc", PitchList(h.drawSlide, holes).c_str()) &&
         WriteTagStr("holesBlowAcc", PitchList(h.blowSlide, holes).c_str());
  return ok;
}

bool WriteStaffFingering(Portee staff) {
  const FamilyRecord* family = GetPorteeFamilyHandlers(staff);
  // Without a family, a normal staff is a piano. Other kinds write no fingering, and that is a
  // success.
  if (!family) return (*staff)->kind != kPorteeNormal || WriteTagStr("fingering", "piano");
  if (family->code == kHarmonicaFamily) {
    HarmonicaDescription h{};
    return GetHarmonicaDescription(staff, &h) && WriteHarmonicaFingering(h);
  }
  if (family->code == kRefusedFamily) return WriteTagStr("fingering", "diatonic_accordion");
  const int n = FamilyStringCount(family);
  std::string strings;
  int frets = 0;
  for (int s = 0; s < n; ++s) {
    const FamilyString string = FamilyStringAt(family, s);
    strings += " " + std::to_string(string.field1);
    // The number of frets is the largest field2 of the strings: 19, 22 and 20 give 22.
    frets = std::max<int>(frets, string.field2);
  }
  // Every leaf is tried even after one failed.
  bool ok = WriteTagStr("strings", strings.c_str());
  // The call stands to the left of &&. With ok first, an earlier failure would skip the write.
  ok = WriteTagStr("fingering", "fretted") && ok;
  ok = WriteTagLong("nbStrings", n) && ok;
  ok = WriteTagLong("nbFrets", frets) && ok;
  ok = WriteTagLong("capo", family->capo) && ok;
  return WriteTagStr("displayMode", DisplayModeText(family->displayMode)) && ok;
}

bool WriteTlvWebNoteList(void* context, TlvWebOptions* options, int32_t) {
  auto* document = static_cast<MusicDocument*>(context);
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return false;
  ComputeTimeDivision(score);
  bool ok = true;
  if (options->seeKeyboard == 1) {
    for (int i = 0; ok && i < (*score)->porteeCount; ++i) {
      Portee staff = (*score)->portees[i];
      // Tempo staves, silenced staves and staves with an owner get no container.
      if ((*staff)->kind == kPorteeTempo || (*staff)->silenced || (*staff)->owner != 0) continue;
      if (!GetScoreInstrument(score, (*staff)->instrument)) continue;
      ok = WriteContainerChunk(context, "Staff", options, WriteTlvWebStaff, i);
    }
  }
  if (ok && options->metronome) ok = WriteContainerChunk(context, "Metronom", options, WriteTlvWebMetronome, 0);
  return ok;
}

bool WriteTlvWebStaff(void* context, TlvWebOptions* options, int32_t i) {
  auto* document = static_cast<MusicDocument*>(context);
  Partition score = document ? document->currentScore : nullptr;
  Portee staff = score ? GetPortee(score, i) : nullptr;
  if (!staff) return false;
  gCapture.starts.fill(-1);
  // A failure here ends the staff at once, while later ones are gathered in the error flag.
  if (!WriteStaffIdentity(document, i)) return false;
  gCapture.error = false;
  // A failed tag does not stop the next ones, but the flag lasts into RunCaptureLoop, which then
  // leaves after one step.
  auto fail = [](bool written) {
    if (!written) gCapture.error = true;
  };
  if (const ScoreInstrument* r = GetScoreInstrument(score, (*staff)->instrument)) {
    if (r->volumeEnabled) fail(WriteTagFloat("volume", r->volume / 127.0f));
    // Centre 64 gives 0, 0 gives -1 and 127 gives 63 / 64, just below 1.
    if (r->panEnabled) fail(WriteTagFloat("panning", (r->pan - 64) / 64.0f));
    if (r->reverbEnabled) fail(WriteTagFloat("reverb", r->reverb / 127.0f));
    if (r->chorusEnabled) fail(WriteTagFloat("chorus", r->chorus / 127.0f));
    const auto id = static_cast<int16_t>(r->soundId);
    // The sound number packs two values, and its last digit is not written: 1234 gives instrument
    // 12 and bank 3.
    fail(WriteTagLong("midiInstr", id / 100));
    fail(WriteTagLong("midiBank", (id % 100) / 10));
    fail(WriteTagLong("midiChan", r->channel));
  }
  fail(WriteStaffFingering(staff));
  // If the play does not start, the staff keeps its tags, has no notes and is no error by itself.
  if (StartPlayback(score, 2)) CaptureStaff(score, i, options);
  gCapture.starts.fill(-1);
  return !gCapture.error;
}

bool WriteTlvWebMetronome(void* context, TlvWebOptions* options, int32_t) {
  auto* document = static_cast<MusicDocument*>(context);
  Partition score = document ? document->currentScore : nullptr;
  if (!score) return false;
  // Both switches belong to the score, so they are kept here and put back on the way out.
  const uint8_t savedOn = (*score)->metronomeOn;
  const uint8_t savedEveryBeat = (*score)->metronomeEveryBeat;
  (*score)->metronomeOn = options->metronome;
  (*score)->metronomeEveryBeat = 1;
  // Failure is assumed until the play has started, so a metronome that cannot be prepared or
  // played returns false.
  gCapture.error = true;
  if (PrepareMetronome(score)) {
    if (StartPlayback(score, 2)) {
      std::vector<StaffPlayBlock>& blocks = StaffPlayBlocks();
      // One entry per block. Null marks a staff that is no metronome staff and whose driver was
      // left alone.
      std::vector<const DriverOps*> own(blocks.size(), nullptr);
      for (size_t j = 0; j < blocks.size(); ++j) {
        Portee staff = (*score)->portees[j];
        const bool click = (*staff)->owner == kMetronomeOwner;
        blocks[j].plays = click ? 1 : 0;
        if (!click) continue;
        own[j] = (*staff)->driver.ops;
        (*staff)->driver.ops = &kBeatCaptureOps;
      }
      gCapture.error = false;
      RunCaptureLoop(options);
      for (size_t j = 0; j < own.size() && j < static_cast<size_t>((*score)->porteeCount); ++j)
        if (own[j]) (*(*score)->portees[j])->driver.ops = own[j];
      // The drivers are back in place by now, so the stop reaches them and not the hooks.
      StopPlayback(true);
    }
    // Undoes PrepareMetronome, also when the play did not start.
    RemoveMetronomeStaves(score);
  }
  (*score)->metronomeOn = savedOn;
  (*score)->metronomeEveryBeat = savedEveryBeat;
  // Comes after the switches are restored, so that it works from the score's own settings and not
  // from those of the capture.
  ApplyMetronomeSwitch(score);
  return !gCapture.error;
}
