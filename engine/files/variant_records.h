// The document variants section of a native file, and the staff display
// block that each variant's staff entries keep.
#pragma once

#include "engine/model/document_variants.h"

// Files before this version have no variants.
constexpr uint16_t kVariantsVersion = 2368;

bool WriteStaffDisplayBlock(const PorteeDisplayBlock* block);
bool ReadStaffDisplayBlock(PorteeDisplayBlock* block);

// Written with the base selected: the document as written is the base.
// The variant that was current is selected again afterwards.
bool WriteVariants(MusicDocument* document);
// Every count is checked against the bytes left before anything is made
// for it; a damaged section is reported and leaves the document as it was
// (false). A file before the variants has none: current and saved variant
// become the base.
bool ReadVariants(MusicDocument* document);
