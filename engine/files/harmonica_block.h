// A harmonica's settings in a staff's family record: the file keeps them in
// the record's tuning block, which a harmonica has no other use for.
#pragma once

#include "engine/model/staff_header.h"

// The tuning block's fields filled from the harmonica settings, to be written.
void StoreHarmonicaInTuning(FamilyRecord* family);
// The harmonica settings taken from a tuning block just read, which is then
// cleared.
void TakeHarmonicaFromTuning(FamilyRecord* family);
