/*
 * Keeps the neck records in one handle block whose address and count are shared by the functions
 * here. Appending grows the block and sorts it again, so an index or pointer obtained earlier may
 * then name another neck. Freeing resets both block and count.
 */
#include "engine/model/neck_definitions.h"

#include <algorithm>
#include <cstring>

#include "engine/model/engine_messages.h"
#include "toolbox/core/memory.h"

namespace {

Handle gNecks = nullptr;
int gNeckCount = 0;

NeckDefinition* Necks() { return gNecks ? reinterpret_cast<NeckDefinition*>(*gNecks) : nullptr; }

bool NeckPrecedes(const NeckDefinition& a, const NeckDefinition& b) {
  if ((a.user != 0) != (b.user != 0)) return a.user != 0;
  return a.id < b.id;
}

}  // namespace

int FindNeckDefinition(int32_t id) {
  const NeckDefinition* necks = Necks();
  // Linear because identifiers ascend only within each group; when both groups hold the same one,
  // the user's neck is found first.
  for (int i = 0; necks && i < gNeckCount; ++i)
    if (necks[i].id == id) return i;
  return -1;
}

int CountNeckDefinitions() { return gNecks ? gNeckCount : 0; }

NeckDefinition* GetNeckDefinition(int index) {
  return index >= 0 && index < CountNeckDefinitions() ? Necks() + index : nullptr;
}

bool AppendNeckDefinition(const NeckDefinition* neck) {
  if (!AppendTableRecord(&gNecks, neck, sizeof *neck)) return false;
  ++gNeckCount;
  std::stable_sort(Necks(), Necks() + gNeckCount, NeckPrecedes);
  return true;
}

void ResetNeckWriteFlags() {
  for (int i = 0; i < CountNeckDefinitions(); ++i) Necks()[i].written = 0;
}

void FreeNeckDefinitions() {
  DisposeHandleAndClear(&gNecks);
  gNeckCount = 0;
}
