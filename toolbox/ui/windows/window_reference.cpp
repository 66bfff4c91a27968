/*
 * Holds a window's reference value and a list of the record addresses that may be read through it.
 * WindowRefConHasTag looks the value up in that list before it reads the first four bytes, so
 * forgetting a record makes its tag test false.
 */
#include "toolbox/ui/windows/window_reference.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/ui/window_list.h"

namespace {

std::vector<const void*>& Registered() {
  static std::vector<const void*> records;
  return records;
}

}  // namespace

intptr_t GetWRefCon(WindowPtr window) {
  return window ? static_cast<ToolboxWindow*>(window)->refCon : 0;
}

void SetWRefCon(WindowPtr window, intptr_t refCon) {
  if (window) static_cast<ToolboxWindow*>(window)->refCon = refCon;
}

void RegisterTaggedRecord(const void* record) {
  // Registering twice adds one entry, so one forget is enough.
  if (record && !std::count(Registered().begin(), Registered().end(), record)) Registered().push_back(record);
}

void ForgetTaggedRecord(const void* record) {
  std::vector<const void*>& records = Registered();
  records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

bool WindowRefConHasTag(WindowPtr window, uint32_t tag) {
  const void* record = reinterpret_cast<const void*>(GetWRefCon(window));
  if (!record) return false;
  const std::vector<const void*>& records = Registered();
  if (std::find(records.begin(), records.end(), record) == records.end()) return false;
  uint32_t first = 0;
  std::memcpy(&first, record, sizeof first);
  return first == tag;
}
