// Stand-ins until the application's player windows exist: no global
// transposition and no on-screen keyboard, whose notices are dropped.
#pragma once

#include <cstdint>

int PlayerGlobalTransposition();
bool KeyboardViewActive();
void KeyboardNoteOn(int32_t partAndStaff, int key, int playStyle);
void KeyboardNoteOff(int32_t part, int key, bool immediate);
