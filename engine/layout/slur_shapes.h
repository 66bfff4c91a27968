// The default curve of a tie or a slur for the side it bends to, and
// whether a link between two objects of one staff gets its curve
// recomputed. The full curve geometry comes with the page layout.
#pragma once

#include "engine/model/attached_items.h"
#include "engine/model/model_records.h"

// Resets the curve to the default shape bending over (or under) the notes.
void InitSlurShape(LiaisonRecord* record, bool over, bool startStemDown, bool endStemDown, bool startInChord,
                   int staffStep);
void InitSlurShape(TieRecord* record, bool over, bool startStemDown, bool endStemDown, bool startInChord,
                   int staffStep);
bool GetTieSpan(Portee staff, int i, int j);
