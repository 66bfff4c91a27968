/*
 * Gives fixed idle answers and ignores both keyboard notices.
 */
#include "audio/playback/standins_player_windows.h"

int PlayerGlobalTransposition() { return 0; }
bool KeyboardViewActive() { return false; }
void KeyboardNoteOn(int32_t, int, int) {}
void KeyboardNoteOff(int32_t, int, bool) {}
