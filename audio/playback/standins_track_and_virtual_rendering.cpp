/*
 * Reports no track signal and leaves the instrument buffer as it was.
 */
#include "audio/playback/standins_track_and_virtual_rendering.h"

bool RenderDigitalTrackBus(int, int, int) { return false; }
void RepositionDigitalTrackBus(int, int32_t) {}
void RenderVirtualInstruments(ScoreInstrument*, Portee, int32_t*, int, int) {}
