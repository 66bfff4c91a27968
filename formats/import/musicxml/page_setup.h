// The imported page setup applied to the document and its score, and what
// the readers of positions ask of it.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"

// Pages, paper and margins, staff sizes, breaks and bar widths from the
// layout tables; with no page records only the paper and margins.
void ApplyPageSetup(MusicDocument* document);
// The appearance's line widths and grace size for the staves' average size.
void ScaleImportedDefaults(MusicDocument* document);
// Imported chord diagrams' ticks and sizes turned into layout positions.
void PlaceImportedChordDiagrams(MusicDocument* document);
// Each plain staff text ends where its width, measured in its font, ends.
void PlaceImportedStaffTexts(MusicDocument* document);
// The staff's imported height in points / 14.4; 1 without one.
float StaffSizeFactorOf(Portee staff);
// The last bar of frame f: the bars from its first up to the next frame's
// first; -1 when none.
int LastBarOfFrame(MusicDocument* document, int32_t frame);
// The spacing factor of the bars of a frame that the source gives that
// width: their leading zones' width (layout units) and their ticks.
int16_t ImportedSpacingFactor(float widthMillimetres, double leadingWidth, double ticks);
