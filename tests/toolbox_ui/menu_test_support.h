// Test support for menus: 'MENU' and 'MBAR' resources written in a file of
// their own that is open (and searched first) while the object lives, and
// the menu list emptied around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolbox/core/memory.h"
#include "toolbox/core/resources.h"
#include "toolbox/graphics/quickdraw.h"
#include "toolbox/ui/menu_list.h"

namespace menu_test_support {

struct MenuItemSource {
  std::string text;
  uint8_t icon, key, mark, style;
};

// The bytes of a 'MENU'.
inline std::string MenuBytes(const std::string& title, uint32_t flags, const std::vector<MenuItemSource>& items) {
  std::string bytes(10, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) bytes += char(flags >> shift);
  bytes += char(title.size());
  bytes += title;
  for (const MenuItemSource& item : items) {
    bytes += char(item.text.size());
    bytes += item.text;
    bytes += {char(item.icon), char(item.key), char(item.mark), char(item.style)};
  }
  return bytes + '\0';
}

inline std::string MenuBarBytes(const std::vector<int16_t>& ids) {
  std::string bytes = {char(ids.size() >> 8), char(ids.size())};
  for (int16_t id : ids) bytes += {char(uint16_t(id) >> 8), char(id)};
  return bytes;
}

class MenuResources {
 public:
  struct Entry {
    const char* type;
    int16_t id;
    std::string bytes;
  };
  explicit MenuResources(const std::vector<Entry>& entries) : previous_(gCurResFile) {
    char path[kResPathSize + 32];
    if (!CreateTemporaryResFile("/tmp", path)) return;
    path_ = path;
    ref_ = OpenResFile(path);
    if (ref_ < 0) return;
    UseResFile(ref_);
    for (const Entry& e : entries) {
      Handle h = NewHandle(Size(e.bytes.size()));
      if (!e.bytes.empty()) e.bytes.copy(*h, e.bytes.size());
      const ResType type = uint32_t(uint8_t(e.type[0])) << 24 | uint32_t(uint8_t(e.type[1])) << 16 |
                           uint32_t(uint8_t(e.type[2])) << 8 | uint8_t(e.type[3]);
      AddResource(h, type, e.id, "");
    }
    // On disk, so that a released resource can be read again.
    UpdateResFile(ref_);
  }
  ~MenuResources() {
    if (ref_ >= 0) CloseResFile(ref_);
    if (!path_.empty()) std::remove(path_.c_str());
    if (previous_ >= 0) UseResFile(previous_);
  }
  MenuResources(const MenuResources&) = delete;
  MenuResources& operator=(const MenuResources&) = delete;
  bool ok() const { return ref_ >= 0; }

 private:
  int16_t previous_;
  int16_t ref_ = -1;
  std::string path_;
};

// Every listed menu deleted and disposed, the list left empty.
inline void ClearMenuList() {
  Handle list = GetMenuList();
  while (MenuListBarCount(list) + MenuListInsertedCount(list) > 0) {
    MenuHandle menu = MenuListEntry(list, 0);
    if (!menu) {
      // A null entry of a bar: the list is replaced by an empty one.
      Handle empty = NewHandleClear(kMenuListHeaderSize);
      for (int32_t i = 0; i < MenuListBarCount(list) + MenuListInsertedCount(list); ++i)
        if (MenuHandle other = MenuListEntry(list, i)) DisposeMenu(other);
      SetMenuBar(empty);
      DisposeHandle(empty);
      return;
    }
    DeleteMenu(GetMenuID(menu));
    DisposeMenu(menu);
  }
}

}  // namespace menu_test_support
