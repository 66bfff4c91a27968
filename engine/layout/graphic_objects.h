// The pictures a staff carries: its table of graphic objects, their frames
// and order, and keeping them in place while the score's bars change.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_header.h"
#include "toolbox/core/quickdraw_types.h"

// The staff's table, null while it has none.
GraphicObject* GraphicObjects(Portee staff);
// Appends a zero-filled object; its index, or -1 when the table cannot grow.
int16_t NewGraphicObject(Portee staff);
void DeleteGraphicObject(Portee staff, int index);
void DeleteAllGraphicObjects(Portee staff);
// The first object owned by the picture symbol of that id; null for 0.
GraphicObject* FindGraphicObjectById(Portee staff, int32_t id);
void DeleteGraphicObjectByKey(int32_t id, Portee staff);
// The objects owned by the picture symbols of one extension record.
void DeleteObjetGraphics(int paramIndex, Portee staff);
// The object's frame; false, with a 32 x 32 frame, when it has no picture.
bool GetGraphicObjectFrame(const GraphicObject* object, Rect* r);
// By start, then top; -1, 0 or 1.
int CompareGraphicObjects(const GraphicObject* a, const GraphicObject* b);
void SortGraphicObjects(Portee staff);
// Objects of bars first .. first + count - 1 go, later ones move back.
void DeleteGraphicObjectsInRange(Portee staff, int first, int count);
// A bracket around a change of bars: by object, each object keeps its place
// beside a note; by bar, an x-positioned object keeps its place in its bar.
// Only the outermost pair acts.
void PreserveGraphicObjects(Partition score, bool byObject);
void RestoreGraphicObjects(Partition score, bool byObject);
