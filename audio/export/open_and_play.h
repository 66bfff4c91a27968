// Opening a score and playing it on the live device: by file name or from
// a MusicXML text in memory, with an output quality chosen by name; and a
// recognised document's result played the way its window plays it.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

struct PDFDocument;

// The player's level, the master volume a play starts with (0 is silence).
extern int16_t gPlayerLevel;
// Cross-mix switch of the preferences.
extern uint8_t gCrossMixPreference;

// Opens the score into the playback document and starts it. The quality
// names "DIGIT_QUALITE_OPTIMISE", "DIGIT_QUALITE", "DIGIT_VITESSE" and
// "DIGIT_NO_TOUCH" choose the rate and the latency; "MIDI" loads the score
// and answers false. Level 0..127 or negative to keep the player's, tempo
// 0 to keep the score's, transposition in semitones.
bool OpenAndPlayFile(const char* path, Handle musicXml, const char* playedBars, const char* quality, int level,
                     int tempo, int transposition, uint8_t scoreByte, int32_t seekCountdown);

// Plays a recognised document's MusicXML result (built when needed) with
// its level, tempo and metronome; stops whatever played.
bool PlayDocument(PDFDocument* document);
// True while the playing document has not drained.
bool DocumentIsPlaying();
void StopDocumentPlayback();
// Hands the three to the job's "-play".
void InstallDocumentPlayback();
