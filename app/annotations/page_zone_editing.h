// The page zones as the document window's zone-editing mode meets them:
// the page and the zone under a point of the view, and the zone a drag on
// a page makes.
#pragma once

#include <cstdint>

#include "app/annotations/annotation_list.h"
#include "recognition/zones/page_zones.h"

// Edges of a zone near a point, as FindZoneAt gives them.
enum : int16_t { kZoneEdgeLeft = 1, kZoneEdgeTop = 2, kZoneEdgeRight = 4, kZoneEdgeBottom = 8 };

// The page whose view rectangle holds the point (edges included) and that
// rectangle; -1 when none.
long PageAtViewPoint(DocumentWindow* window, Rect* pageRect, Point where);
// The first zone in list order of the page under the point that holds it
// (left and top edges included, right and bottom excluded), with the page
// and the edges within 4 pixels of the point; -1 when none.
long FindZoneAt(DocumentWindow* window, long* page, Point where, int16_t* edges);
// A new exclusion zone on one page, acting on everything, after a
// corrections undo level; the window is marked modified and the page
// recognised again. The zone's index.
long AddZoneForPage(PDFDocument* document, long page, const FloatRect* rect);
