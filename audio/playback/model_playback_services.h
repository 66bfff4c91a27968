// Playback's answers to the score model: the playing score and the tempo
// map's millisecond conversions, installed at start.
#pragma once

void InstallModelPlaybackServices();
