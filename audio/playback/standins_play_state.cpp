/*
 * Answers as though playback were idle: null score, null document, no driver opened.
 */
#include "audio/playback/standins_play_state.h"

Partition GetPlayingScore() { return nullptr; }
MusicDocument* GetPlayingDocument() { return nullptr; }
bool OpenStaffDriver(Portee /*staff*/) { return false; }
