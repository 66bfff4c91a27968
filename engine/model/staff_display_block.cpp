// Copying a staff's display block out of the staff and back into it.
#include "engine/model/staff_display_block.h"

#include <cstring>

#include "engine/model/staff_header.h"

void GetPorteeDisplayBlock(Portee staff, PorteeDisplayBlock* block) {
  *block = PorteeDisplayBlock{};
  const PorteeRecord& p = **staff;
  std::memcpy(block->name, p.name, sizeof block->name);
  std::memcpy(block->abbreviation, p.abbreviation, sizeof block->abbreviation);
  // Forces an end onto a name that fills its buffer, leaving at most 255 characters.
  block->name[sizeof block->name - 1] = 0;
  block->abbreviation[sizeof block->abbreviation - 1] = 0;
  // Asking for the header creates one when the staff has none, so even this read can allocate.
  // Without memory the block keeps its initial header fields.
  if (const PorteeHeader* h = GetPorteeHeader(staff)) {
    block->nameFont = h->nameFont;
    block->nameDisplay = h->nameDisplay;
    block->abbreviationFont = h->abbreviationFont;
    block->abbreviationDisplay = h->abbreviationDisplay;
  }
  // The record is reached again through its handle, because that allocation may have moved it and
  // left p stale.
  const PorteeRecord& q = **staff;
  block->lyricSettings[0] = q.lyricSettings[0];
  block->lyricSettings[1] = q.lyricSettings[1];
  block->lyricLines2 = q.lyricLines2;
  block->extraLineSpacing = q.extraLineSpacing;
  block->scaleLyrics = q.scaleLyrics;
}

// Everything kept in the staff record is written before the header is requested, so p is not used
// after a possible move. If no header can be made, the names and lyric settings are still stored.
void SetPorteeDisplayBlock(Portee staff, const PorteeDisplayBlock* block) {
  PorteeRecord& p = **staff;
  std::memcpy(p.name, block->name, sizeof p.name);
  std::memcpy(p.abbreviation, block->abbreviation, sizeof p.abbreviation);
  p.name[sizeof p.name - 1] = 0;
  p.abbreviation[sizeof p.abbreviation - 1] = 0;
  p.lyricSettings[0] = block->lyricSettings[0];
  p.lyricSettings[1] = block->lyricSettings[1];
  p.lyricLines2 = block->lyricLines2;
  p.extraLineSpacing = block->extraLineSpacing;
  p.scaleLyrics = block->scaleLyrics;
  if (PorteeHeader* h = GetPorteeHeader(staff)) {
    h->nameFont = block->nameFont;
    h->nameDisplay = block->nameDisplay;
    h->abbreviationFont = block->abbreviationFont;
    h->abbreviationDisplay = block->abbreviationDisplay;
  }
}
