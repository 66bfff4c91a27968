/*
 * Plays single notes or short runs through the normal player by keeping a small hidden document
 * with one staff. NewPreviewDocument builds it on first use and afterwards only empties the staff,
 * AddPreviewNote appends to it, and PlayPreviewDocument starts it; PreviewNote does all three for
 * one note. The document, its staff and its offscreen port live in file-level variables until
 * FreePreviewDocument releases them.
 */
#include "audio/export/note_preview.h"

#include "audio/export/player_controls.h"
#include "audio/playback/output/wave_output.h"
#include "audio/playback/player/play_state.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staves.h"
#include "engine/model/time_model.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/quickdraw.h"

namespace {

MusicDocument* gPreview = nullptr;
Portee gPreviewStaff = nullptr;
// The document's own port: an offscreen one, current while the document
// is built and freed, so that nothing draws into the caller's.
GWorldPtr gPreviewWindow = nullptr;

// Makes the preview's port current (when it has one) for the scope.
struct PreviewPortScope {
  // The initializer runs before the constructor's body, so this holds the caller's port and not
  // the preview's.
  GrafPtr saved = GetPort();
  PreviewPortScope() {
    if (gPreviewWindow) SetPort(gPreviewWindow);
  }
  ~PreviewPortScope() { SetPort(saved); }
};
bool gPreviewFlags[2] = {false, false};

// Master volume 64, cross-mix off (15 ms, 5000), limiter on (500 ms).
void SetPreviewPlayerSettings(PlayerSettings* p) {
  *p = PlayerSettings{};
  p->masterVolume = 64;
  p->crossMixDelay = 15;
  p->crossMixLevel = 5000;
  p->limiterOn = 1;
  p->limiterRelease = 500;
}

// The globals for document and staff are set only at the very end, so after a failure they are
// still null and the next call builds from the start.
bool MakePreviewDocument(int32_t soundId) {
  auto* document = new (std::nothrow) MusicDocument{};
  if (!document) return false;
  gPreviewWindow = NewGWorld(1, 1, 32);
  if (!gPreviewWindow) {
    delete document;
    return false;
  }
  PreviewPortScope port;
  SetPreviewPlayerSettings(&document->playerSettings);
  Partition score = NewPartition(document);
  Portee staff = score ? NewPortee(score, 0) : nullptr;
  if (!staff || !AddStaffInstrument(score, staff)) {
    // FreeMusicDocument releases the contents and delete the record itself, so both are needed.
    FreeMusicDocument(document);
    delete document;
    DisposeGWorld(gPreviewWindow);
    gPreviewWindow = nullptr;
    return false;
  }
  (*score)->tempo = 100;
  (*score)->tempoFraction = 0;
  for (int i = 0; i < (*score)->instrumentCount; ++i) {
    (*score)->instruments[i].outputKind = kOutputSynth;
    (*score)->instruments[i].soundId = soundId;
  }
  gPreview = document;
  gPreviewStaff = staff;
  return true;
}

}  // namespace

MusicDocument* PreviewDocument() { return gPreview; }

bool NewPreviewDocument(int32_t soundId) {
  if (!gPreview && !MakePreviewDocument(soundId)) {
    ReportAlert("NewPtr: plus de place memoire");
    return false;
  }
  if (!gPreviewStaff) return false;
  // The objects and their count go together: with the count at 0 the next note is inserted at
  // index 0.
  DisposeHandleAndClear(&(*gPreviewStaff)->objects);
  (*gPreviewStaff)->objectCount = 0;
  return true;
}

void AddPreviewNote(int pitch, int32_t duration, int velocity) {
  if (!gPreviewStaff) return;
  PorteeObjet object{};
  InitObjet(&object, pitch, duration);
  object.velocity = static_cast<uint8_t>(velocity);
  // The current count is the index just past the last note, so notes play in the order they were
  // added.
  const int32_t at = (*gPreviewStaff)->objectCount;
  InvalidateObjetTimes(gPreviewStaff, at);
  InsertObjetRecord(gPreviewStaff, at, &object);
}

int GetPreviewNoteCount() { return gPreviewStaff ? (*gPreviewStaff)->objectCount : 0; }

bool PlayPreviewDocument(bool firstFlag, bool secondFlag) {
  if (!gPreview || !gPreview->currentScore) return false;
  // Only one score plays at a time here, so whatever is playing is stopped, the user's score
  // included.
  if (GetPlayingScore()) StopPlayback(true);
  Partition score = gPreview->currentScore;
  // Brings the bar count up to date with the notes added since the last playback.
  UpdateMesureCount(score, true);
  SelectDefaultDevices();
  gPlayState.countIn = 0;
  if (!StartLivePlayback(score)) return false;
  gPreviewFlags[0] = firstFlag;
  gPreviewFlags[1] = secondFlag;
  return true;
}

void PreviewNote(int pitch, int32_t duration) {
  if (NewPreviewDocument(0)) {
    AddPreviewNote(pitch, duration, 64);
    PlayPreviewDocument(true, false);
  }
}

void FreePreviewDocument() {
  // Playback ends first, because the player may still be reading the score about to be freed. This
  // happens even when there is no preview.
  StopPlayback(true);
  if (!gPreview) return;
  {
    // The inner scope restores the caller's port before the offscreen one is disposed below.
    PreviewPortScope port;
    FreeMusicDocument(gPreview);
  }
  delete gPreview;
  gPreview = nullptr;
  // The staff belonged to the document freed above, so its pointer is only cleared.
  gPreviewStaff = nullptr;
  DisposeGWorld(gPreviewWindow);
  gPreviewWindow = nullptr;
}

GrafPtr PreviewWindow() { return gPreviewWindow; }
