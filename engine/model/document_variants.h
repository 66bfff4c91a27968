// Document variants: stored copies of the working set of presentation
// settings (which staves are shown, their names and breaks, the bar layout,
// the score's settings, part groups and page texts). The base variant lives
// in the document; further variants are kept in its variant table.
// Structural edits of the bars run in every variant's bar table.
#pragma once

#include <cstdint>

#include "engine/model/model_records.h"
#include "engine/model/staff_display_block.h"

struct VariantStaffEntry {
  int32_t identifier;  // the staff's identifier
  Handle breakMarks;   // BreakMark copy, null when none
  PorteeDisplayBlock display;
};

// Ownership flags, in their stored order.
enum VariantOwnership {
  kOwnsLayout,
  kOwnsLayoutDefaults,
  kOwnsImportSettings,
  kOwnsBreakMarks,
  kOwnsDisplayBlocks,
  kOwnsExtraByte,
  kOwnsPartGroups,
  kOwnsPageTexts,
  kOwnershipCount
};

struct DocumentVariant {
  int32_t identifier;
  char name[255];
  uint8_t flags[3];  // stored and restored, not interpreted
  uint8_t owns[kOwnershipCount];
  Handle staffEntries;  // VariantStaffEntry; null: the variant has no staff list
  LayoutBlock layout;
  int16_t layoutTrailer;
  int16_t barCount;
  Handle barTable;  // MesureRecord copy
  ScoreLayoutDefaults layoutDefaults;
  ScoreSettingsBlock importSettings;
  uint8_t extraByte;
  Handle partGroups;  // PartGroupRecord copy, null when none
  PageText pageTexts[kPageTextCount];
};

// The switch set while a document is written: staff visibility in view
// mode 0 then follows the variant.
extern uint8_t gSavingDocument;

int CountVariants(const MusicDocument* document);
// Index i >= 0 of the table; any negative index, or any index without a
// table, is the base: null until something is stored into it.
DocumentVariant* GetVariant(MusicDocument* document, int i);
// The same, making the base when there is none yet (null without memory).
DocumentVariant* MakeVariant(MusicDocument* document, int i);
// -1 for -1 or the base's identifier, -2 when no variant has it.
int FindVariantById(MusicDocument* document, int32_t identifier);
// At most 254 characters; "???" for an identifier no variant has.
void GetVariantName(MusicDocument* document, int32_t identifier, char buffer[255]);
const char* GetVariantMenuText(int n);
int32_t DedupVariantIds(MusicDocument* document);

void SelectVariant(MusicDocument* document, int index);
void StoreVariant(MusicDocument* document, int index);
void InitBaseVariant(MusicDocument* document);

int CountVariantStaffEntries(const DocumentVariant* variant);
int FindVariantStaffEntry(MusicDocument* document, int index, Portee staff);
bool AppendVariantStaffEntry(MusicDocument* document, int index, Portee staff);
void DeleteVariantStaffEntry(DocumentVariant* variant, int entry);
void FreeVariantStaffEntries(DocumentVariant* variant);
void StoreVariantStaves(MusicDocument* document, int index);
void ApplyVariantStaves(MusicDocument* document, int index);
bool RemovePorteeFromVariants(Partition score, int staffIndex);
bool IsPorteeShownInVariant(MusicDocument* document, Portee staff);

void StoreVariantBarTable(MusicDocument* document, int index);
// False when memory is short: the working table then stays as it was.
bool LoadVariantBarTable(MusicDocument* document, int index);
// Only for a variant that owns its part groups.
void StoreVariantPartGroups(MusicDocument* document, int index);
void LoadVariantPartGroups(MusicDocument* document, int index);
// Runs `apply` on the part-group copy of the base and of every variant,
// when the score is its document's current score and the document has
// variants.
void ForEachVariantPartGroups(Partition score, void (*apply)(Handle groups, void* context), void* context);

// Variants whose staff entries name staves the current score no longer has
// lose those entries.
void FixupVariantsAfterLoad(MusicDocument* document);

// Frees every handle a variant owns and clears it.
void FreeDocumentVariant(DocumentVariant* variant);
// The variant table and the base, with all they own.
void FreeVariants(MusicDocument* document);

// Runs a bar edit on the working bar table of every variant in turn (the
// base first), when the score is its document's current score; otherwise
// once on the score's own table. False when any run was false.
bool EditBarsInEveryVariant(Partition score, bool (*edit)(Partition score, void* context), void* context);
