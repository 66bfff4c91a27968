// The harmonica family, whose hole marks stand on a staff of their own.
#pragma once

#include "engine/model/model_records.h"

// Writes the harmonica set into the staff's own table.
void InstallHarmonicaFamilyHandlers(Portee staff);
