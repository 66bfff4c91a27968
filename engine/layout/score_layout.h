// The score layout: staff kinds and their handlers, staff metrics, note
// figures, stems and offsets, the drawing scale, and the page layout. Each concept has its
// own header, all included here.
#pragma once

#include "engine/layout/attribute_widths.h"
#include "engine/layout/bar_occupancy.h"
#include "engine/layout/bar_layout.h"
#include "engine/layout/chain_stems.h"
#include "engine/layout/drawing_scale.h"
#include "engine/layout/link_chains.h"
#include "engine/layout/note_figures.h"
#include "engine/layout/objet_display.h"
#include "engine/layout/page_layout.h"
#include "engine/layout/page_records.h"
#include "engine/layout/page_view.h"
#include "engine/layout/slur_adjustment.h"
#include "engine/layout/slur_geometry.h"
#include "engine/layout/slur_shapes.h"
#include "engine/layout/staff_heights.h"
#include "engine/layout/staff_kinds.h"
#include "engine/layout/staff_positions.h"
#include "engine/layout/stems_and_offsets.h"
