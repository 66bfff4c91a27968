// State shared by the port, rasteriser, region and shape files.
#pragma once

#include <cstdint>

#include "toolbox/graphics/quickdraw.h"
#include "toolbox/graphics/recording_hooks.h"

namespace qd {

extern GrafPtr gCurrentPort;

// Combined clip region of the current port (bitmap coordinates).
extern RgnHandle gCombinedClip;
extern bool gClipStale;
extern bool gMarkStaleEnabled;
// Band cache of the rasteriser; reset whenever the combined clip changes.
void ResetBandCache();

// True while a picture is being turned into a region (PictureToRgn).
extern bool gBuildingRegion;
// True while the outline picture plays: lines become edges.
extern bool gCollectEdges;
void AddRgnEdge(int16_t ha, int16_t va, int16_t hb, int16_t vb);

// Region outline recording (OpenRgnPicture .. PictureToRgn) and polygon.
bool OutlineRecording();
void RecordOutline(uint16_t opcode, const void* data, int32_t length);
extern PolyHandle gOpenPoly;
extern bool gPolyPenMoved;
void PolygonLineTo(Point end);
// Records a line: the picture gets LineFrom with the end point, an open
// outline gets the whole segment.
void RecordLine(Point start, Point end);
// Draws only while the current port's pen is visible.
inline bool PenVisible() { return gCurrentPort && gCurrentPort->pnVis >= 0; }

// Records one opcode into the current port's picture and into an open
// region outline; nothing while recording is suspended.
void Record(uint16_t opcode, const void* data = nullptr, int32_t length = 0);
// Records a shape opcode followed by a rectangle.
void RecordRect(uint16_t opcode, const Rect* r);
bool RecordingSuspended();
// Internal region building records its outline even inside a caller that
// suspended recording: lift the suspension for the outline only.
int32_t LiftRecordingSuspension();
void RestoreRecordingSuspension(int32_t count);
// Fills a region built from an outline; nothing while a region is being
// built already (one region at a time).
bool CanBuildRegion();

// Little helpers.
inline int16_t Clamp16(int32_t v) {
  return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
RgnHandle NewRgnQuiet();
void RectRgnRaw(RgnHandle rgn, int16_t top, int16_t left, int16_t bottom, int16_t right);
Region* RgnPtr(RgnHandle rgn);

// Regions as interval states (used by the rasteriser band cache).
// Returns the next scan line position after merging every scan line whose
// row is <= v into `state` (sorted list of points).
const int16_t* SeekRgnScanLine(int16_t* state, int32_t* count, int32_t capacity, int16_t v,
                               const int16_t* position);

}  // namespace qd
