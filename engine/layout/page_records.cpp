// A score's pages: each page owns its system handle and each system its
// staff handle.
#include "engine/layout/page_records.h"

#include <initializer_list>

#include "toolbox/core/memory.h"

namespace {

template <typename T>
int RecordCount(Handle h) {
  return h && *h ? static_cast<int>(GetHandleSize(h) / static_cast<Size>(sizeof(T))) : 0;
}

template <typename T>
T* Record(Handle h, int i) {
  return i >= 0 && i < RecordCount<T>(h) ? reinterpret_cast<T*>(*h) + i : nullptr;
}

}  // namespace

Handle GetPageList(Partition score) { return score ? (*score)->pageList : nullptr; }

int LayoutPageCount(Partition score) { return RecordCount<LayoutPage>(GetPageList(score)); }

LayoutPage* GetLayoutPage(Partition score, int page) { return Record<LayoutPage>(GetPageList(score), page); }

int PageSystemCount(const LayoutPage* page) { return page ? RecordCount<LayoutSystem>(page->systems) : 0; }

LayoutSystem* GetPageSystem(const LayoutPage* page, int system) {
  return page ? Record<LayoutSystem>(page->systems, system) : nullptr;
}

int SystemStaffCount(const LayoutSystem* system) { return system ? RecordCount<SystemStaff>(system->staves) : 0; }

SystemStaff* GetSystemStaff(const LayoutSystem* system, int staff) {
  return system ? Record<SystemStaff>(system->staves, staff) : nullptr;
}

void FreePageLayout(Partition score) {
  if (!score) return;
  Handle pages = (*score)->pageList;
  for (int p = 0; p < RecordCount<LayoutPage>(pages); ++p) {
    LayoutPage* page = Record<LayoutPage>(pages, p);
    for (int s = 0; s < RecordCount<LayoutSystem>(page->systems); ++s)
      DisposeHandleAndClear(&Record<LayoutSystem>(page->systems, s)->staves);
    DisposeHandleAndClear(&page->systems);
  }
  DisposeHandleAndClear(&(*score)->pageList);
  for (int view : {3, 1, 2}) DisposeHandleAndClear(&(*score)->barTables[view]);
}
