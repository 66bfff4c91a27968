// The neck a staff or a chord shape names, in native files: its identifier,
// followed the first time a file names a user neck by the whole neck, so
// that the file carries the necks that are not the program's own.
#pragma once

#include <cstdint>

bool WriteNeckDefinition(int32_t id);
// The identifier (4000 reads as 0); a neck record that follows joins the
// neck table when no neck of that identifier is known there.
int32_t ReadNeckDefinition();
