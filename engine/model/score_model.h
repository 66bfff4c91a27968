// The engine's score model: the document and its scores. The model's other
// concepts have their own headers, all included here.
#pragma once

#include <cstdint>

#include "engine/model/accidental_spelling.h"
#include "engine/model/accompaniment.h"
#include "engine/model/accompaniment_patterns.h"
#include "engine/model/attached_items.h"
#include "engine/model/bar_repeats.h"
#include "engine/model/bar_edits.h"
#include "engine/model/bar_positions.h"
#include "engine/model/chord_diagrams.h"
#include "engine/model/chord_symbols.h"
#include "engine/model/clef_key_changes.h"
#include "engine/model/curve_pens.h"
#include "engine/model/document_variants.h"
#include "engine/model/dynamics_records.h"
#include "engine/model/engine_messages.h"
#include "engine/model/event_regrouping.h"
#include "engine/model/jump_marks.h"
#include "engine/model/level_ramps.h"
#include "engine/model/load_fixups.h"
#include "engine/model/lyric_lines.h"
#include "engine/model/lyric_slots.h"
#include "engine/model/part_groups.h"
#include "engine/model/model_records.h"
#include "engine/model/page_objects.h"
#include "engine/model/param_curves.h"
#include "engine/model/pedal_events.h"
#include "engine/model/play_rules.h"
#include "engine/model/playback_preparation.h"
#include "engine/model/playback_services.h"
#include "engine/model/played_order.h"
#include "engine/model/rehearsal_marks.h"
#include "engine/model/score_instruments.h"
#include "engine/model/staff_display_block.h"
#include "engine/model/staff_objects.h"
#include "engine/model/staff_drivers.h"
#include "engine/model/staff_header.h"
#include "engine/model/staff_texts.h"
#include "engine/model/staves.h"
#include "engine/model/tempo_at_time.h"
#include "engine/model/ties_and_slurs.h"
#include "engine/model/time_model.h"

Partition AllocPartition(MusicDocument* document);
void FreePartition(Partition score);
// Frees both tempo maps; the next time conversion rebuilds them. Called
// whenever the score's tempos, bars or played order change.
void ClearTempoMaps(Partition score);
void SelectPartition(MusicDocument* document, int index);
void DeletePartition(MusicDocument* document, Partition score);
// Frees what the document owns: every score and the variants.
void FreeMusicDocument(MusicDocument* document);
Partition NewPartition(MusicDocument* document);
void SetPartitionSelection(MusicDocument* document, int32_t start, int32_t ignored, int32_t end,
                           int32_t lastPortee);
void SelectWholePartition(MusicDocument* document);
void InitRehearsalMarkDefaults(Partition score);
Handle GetViewBarTable(Partition score);
Handle GetPartitionBarTable(Partition score);
// Marks pending updates unless the score is locked.
void RequestUpdate(Partition score, uint16_t flags);
