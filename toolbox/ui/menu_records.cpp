#include "toolbox/ui/menu_records.h"

#include "toolbox/core/resources.h"

namespace {

constexpr OSErr kResourceNotFound = -192;

}  // namespace

char* MenuTitleField(MenuHandle) { return nullptr; }

MenuHandle GetMenu(int16_t) {
  gResError = kResourceNotFound;
  return nullptr;
}

MenuHandle GetMenuHandle(int16_t) { return nullptr; }
void InsertMenu(MenuHandle, int16_t) {}
void DeleteMenu(int16_t) {}
void DisposeMenu(MenuHandle) {}
void EnableMenuItem(MenuHandle, int16_t) {}
void DisableMenuItem(MenuHandle, int16_t) {}
bool IsMenuItemEnabled(MenuHandle menu, int16_t) { return menu != nullptr; }
int16_t GetMenuID(MenuHandle) { return 0; }
