// Playback's answers to the score model: the tempo map's millisecond
// conversions, the playing drivers and the output kinds, installed at start.
#pragma once

void InstallModelPlaybackServices();
