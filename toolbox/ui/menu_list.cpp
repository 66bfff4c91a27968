// The menu list, the bars of 'MBAR' resources and the menu state saved
// around modal dialogs.
#include "toolbox/ui/menu_list.h"

#include <cstring>

#include "toolbox/core/byte_reader.h"
#include "toolbox/core/events.h"
#include "toolbox/core/log.h"
#include "toolbox/core/resources.h"
#include "toolbox/ui/menu_bar.h"

namespace {

Handle gMenuList = nullptr;
// Raised by every SetMenuBar.
uint32_t gMenuBarGeneration = 0;

constexpr Size kBarCountOffset = 0;
constexpr Size kInsertedCountOffset = 6;
constexpr uint8_t kHelpTitleMark = 0x14;

int16_t ReadCount(Handle list, Size offset) {
  int16_t value = 0;
  if (list && GetHandleSize(list) >= kMenuListHeaderSize) std::memcpy(&value, *list + offset, sizeof value);
  return value;
}

void WriteCount(Handle list, Size offset, int16_t value) { std::memcpy(*list + offset, &value, sizeof value); }

int32_t EntryCount(Handle list) {
  if (!list) return 0;
  const Size stored = (GetHandleSize(list) - kMenuListHeaderSize) / kMenuListEntrySize;
  const int32_t counted = int32_t(ReadCount(list, kBarCountOffset)) + ReadCount(list, kInsertedCountOffset);
  return counted < 0 ? 0 : counted < stored ? counted : int32_t(stored);
}

void WriteEntry(Handle list, int32_t index, MenuHandle menu) {
  std::memcpy(*list + kMenuListHeaderSize + Size(index) * kMenuListEntrySize, &menu, sizeof menu);
}

// The index of the first listed menu with the id, -1 when none.
int32_t FindEntry(Handle list, int16_t menuID) {
  const int32_t count = EntryCount(list);
  for (int32_t i = 0; i < count; ++i)
    if (MenuHandle menu = MenuListEntry(list, i))
      if ((*menu)->menuID == menuID) return i;
  return -1;
}

}  // namespace

Handle GetMenuList() {
  if (!gMenuList) gMenuList = NewHandleClear(kMenuListHeaderSize);
  return gMenuList;
}

int16_t MenuListBarCount(Handle list) { return ReadCount(list, kBarCountOffset); }
int16_t MenuListInsertedCount(Handle list) { return ReadCount(list, kInsertedCountOffset); }

MenuHandle MenuListEntry(Handle list, int32_t index) {
  if (index < 0 || index >= EntryCount(list)) return nullptr;
  MenuHandle menu = nullptr;
  std::memcpy(&menu, *list + kMenuListHeaderSize + Size(index) * kMenuListEntrySize, sizeof menu);
  return menu;
}

void InsertMenu(MenuHandle menu) {
  Handle list = GetMenuList();
  if (!menu || !list || FindEntry(list, (*menu)->menuID) >= 0) return;
  const int32_t count = EntryCount(list);
  if (!SetHandleSizeChecked(list, kMenuListHeaderSize + Size(count + 1) * kMenuListEntrySize)) return;
  std::memset(*list + kMenuListHeaderSize + Size(count) * kMenuListEntrySize, 0, kMenuListEntrySize);
  WriteEntry(list, count, menu);
  WriteCount(list, kInsertedCountOffset, int16_t(MenuListInsertedCount(list) + 1));
  (*menu)->inserted = 1;
}

void DeleteMenu(int16_t menuID) {
  Handle list = GetMenuList();
  const int32_t index = FindEntry(list, menuID);
  if (index < 0) return;
  const int32_t count = EntryCount(list);
  char* entry = *list + kMenuListHeaderSize + Size(index) * kMenuListEntrySize;
  std::memmove(entry, entry + kMenuListEntrySize, Size(count - index - 1) * kMenuListEntrySize);
  if (index < MenuListBarCount(list)) WriteCount(list, kBarCountOffset, int16_t(MenuListBarCount(list) - 1));
  else WriteCount(list, kInsertedCountOffset, int16_t(MenuListInsertedCount(list) - 1));
  SetHandleSize(list, kMenuListHeaderSize + Size(count - 1) * kMenuListEntrySize);
}

MenuHandle GetMenuHandle(int16_t menuID) {
  Handle list = GetMenuList();
  return MenuListEntry(list, FindEntry(list, menuID));
}

MenuHandle FindMenuTitleAtPoint(Point where) {
  Handle list = GetMenuList();
  const Point local = {int16_t(where.v - gMenuBarRect.top), int16_t(where.h - gMenuBarRect.left)};
  const int16_t bar = MenuListBarCount(list);
  for (int32_t i = 0; i < bar; ++i)
    if (MenuHandle menu = MenuListEntry(list, i))
      if (PtInRect(local, &(*menu)->titleRect)) return menu;
  return nullptr;
}

Handle GetNewMBar(int16_t menuBarID) {
  Handle resource = GetResource(FourCharCode("MBAR"), menuBarID);
  if (!resource) return nullptr;
  ByteReader reader(reinterpret_cast<const uint8_t*>(*resource), size_t(GetHandleSize(resource)));
  const int16_t count = reader.I16BE();
  if (!reader.ok() || count < 0 || !reader.Fits(uint64_t(count), 2)) {
    LogPrintf(1, "GetNewMBar: 'MBAR' %d is cut short", menuBarID);
    DisposeResourceHandle(resource);
    return nullptr;
  }
  Handle list = NewHandleClear(kMenuListHeaderSize + Size(count) * kMenuListEntrySize);
  if (!list) {
    DisposeResourceHandle(resource);
    return nullptr;
  }
  WriteCount(list, kBarCountOffset, count);
  bool helpFirst = false;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t menuID = reader.I16BE();
    MenuHandle menu = GetMenu(menuID);
    if (!menu) {
      LogPrintf(1, "GetNewMBar: menu %d of 'MBAR' %d cannot be loaded", menuID, menuBarID);
      continue;
    }
    int32_t slot = helpFirst ? i - 1 : i;
    // A first title of the help mark becomes "?" and moves to the end.
    if (i == 0 && uint8_t((*menu)->title[0]) == kHelpTitleMark) {
      (*menu)->title[0] = '?';
      helpFirst = true;
      slot = count - 1;
    }
    WriteEntry(list, slot, menu);
  }
  DisposeResourceHandle(resource);
  return list;
}

void SetMenuBar(Handle list) {
  if (!list || !*list || GetHandleSize(list) < kMenuListHeaderSize) return;
  Handle menus = GetMenuList();
  if (!menus || menus == list) return;
  const Size size = GetHandleSize(list);
  if (!SetHandleSizeChecked(menus, size)) return;
  std::memcpy(*menus, *list, size);
  ++gMenuBarGeneration;
}

void DisableMenusForModal(SavedMenuState* saved) {
  if (!saved || saved->flags || saved->menuList) return;
  Handle list = GetMenuList();
  const int16_t bar = MenuListBarCount(list);
  if (bar <= 0) return;
  uint32_t* flags = reinterpret_cast<uint32_t*>(NewPtrClear(Size(bar) * Size(sizeof(uint32_t))));
  if (!flags) return;
  saved->menuList = list;
  saved->barCount = bar;
  saved->flags = flags;
  saved->barGeneration = gMenuBarGeneration;
  for (int32_t i = 0; i < bar; ++i)
    if (MenuHandle menu = MenuListEntry(list, i)) {
      flags[i] = (*menu)->enableFlags;
      (*menu)->enableFlags = 0;
    }
}

void RestoreMenusAfterModal(SavedMenuState* saved) {
  if (!saved) return;
  Handle list = GetMenuList();
  if (saved->flags && saved->menuList == list && saved->barCount == MenuListBarCount(list) &&
      saved->barGeneration == gMenuBarGeneration)
    for (int32_t i = 0; i < saved->barCount; ++i)
      if (MenuHandle menu = MenuListEntry(list, i)) (*menu)->enableFlags = saved->flags[i];
  if (saved->flags) DisposePtr(saved->flags);
  *saved = SavedMenuState{nullptr, 0, nullptr, 0};
  DrawMenuBar();
  PumpMessages(false);
}
