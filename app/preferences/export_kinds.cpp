/*
 * Finds an export kind's index by a case-sensitive search of the name table.
 */
#include "app/preferences/export_kinds.h"

#include <cstring>

int32_t FindExportKindByConfigName(const char* name) {
  for (int32_t kind = 0; kind < kExportKindCount; ++kind)
    if (std::strcmp(name, kExportKinds[kind].configName) == 0) return kind;
  return -1;
}
