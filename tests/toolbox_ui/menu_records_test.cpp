// Menus and the menu list: items inserted from text with their
// metacharacters, menus and bars read from resources, the list's inserts
// and deletes, and the bar's enable flags saved around a modal dialog.
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolbox_ui/menu_test_support.h"
#include "toolbox/graphics/recording_hooks.h"
#include "toolbox/ui/menu_records.h"

namespace menu_records_test {

using menu_test_support::ClearMenuList;
using menu_test_support::MenuBarBytes;
using menu_test_support::MenuBytes;
using menu_test_support::MenuResources;

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    ClearMenuList();
  }
  void TearDown() override {
    ClearMenuList();
    for (MenuHandle menu : loose_) DisposeMenu(menu);
  }
  // A menu freed at the end of the test (not listed).
  MenuHandle Loose(MenuHandle menu) {
    loose_.push_back(menu);
    return menu;
  }

  // One word per item: "~" when disabled, the text, then " /K" key,
  // " !N" mark, " <N" style, " ^N" icon where set.
  static std::string Describe(MenuHandle menu) {
    std::string out;
    for (int16_t n = 1; n <= CountMenuItems(menu); ++n) {
      const MenuItemRecord* item = GetMenuItemRecord(menu, n);
      if (!out.empty()) out += " | ";
      out += (item->enabled ? "" : "~") + std::string(item->text ? item->text : "<null>");
      if (item->keyEquivalent) out += std::string(" /") + char(item->keyEquivalent);
      if (item->mark) out += " !" + std::to_string(item->mark);
      if (item->style) out += " <" + std::to_string(item->style);
      if (item->iconNumber) out += " ^" + std::to_string(item->iconNumber);
    }
    return out;
  }

 private:
  std::vector<MenuHandle> loose_;
};

struct InsertCase {
  const char* name;
  const char* text;
  int16_t after;
  const char* items;  // as Describe gives them, after "A" and "B"
};

TEST_F(Menus, ItemTextsGoWhereAfterSaysAndApplyTheirPrefix) {
  const InsertCase cases[] = {
      {"-1 appends", "C", -1, "A | B | C"},
      {"beyond the count appends", "C", 9, "A | B | C"},
      {"0 inserts first", "C", 0, "C | A | B"},
      {"1 inserts after the first", "C", 1, "A | C | B"},
      {"three pieces in order", "X;Y;Z", 1, "A | X | Y | Z | B"},
      {"an empty second piece ends the text", "X;;Z", 2, "A | B | X"},
      {"an empty text is one empty item", "", 2, "A | B | "},
      {"( disables", "(Word", 2, "A | B | ~Word"},
      {"\\( shows it", "\\(Word", 2, "A | B | (Word"},
      {"/S<B: key S in bold", "/S<BWord", 2, "A | B | Word /S <1"},
      {"! and 0x12: a check mark", "!\x12Word", 2, "A | B | Word !18"},
      {"^2: icon 2", "^2Word", 2, "A | B | Word ^2"},
      {"another style letter is consumed", "<XWord", 2, "A | B | Word"},
      {"every style letter", "<I<O<S<UWord", 2, "A | B | Word <4"},
      {"a prefix cut after its metacharacter", "/", 2, "A | B | "},
      {"- makes disabled separators", "-;Word", 2, "A | B | ~- | ~Word"},
      {"a metacharacter after the prefix is text", "Word(", 2, "A | B | Word("},
  };
  for (const InsertCase& c : cases) {
    MenuHandle menu = Loose(NewMenu(1, "Menu"));
    ASSERT_NE(menu, nullptr);
    InsertMenuItem(menu, "A;B", 0);
    InsertMenuItem(menu, c.text, c.after);
    EXPECT_EQ(Describe(menu), c.items) << c.name;
  }
}

TEST_F(Menus, ItemZeroIsTheMenuAndAbsentItemsChangeNothing) {
  MenuHandle menu = Loose(NewMenu(1, "Menu"));
  InsertMenuItem(menu, "A;B", 0);
  DisableMenuItem(menu, 0);
  EXPECT_FALSE(IsMenuItemEnabled(menu, 0));
  EXPECT_TRUE(IsMenuItemEnabled(menu, 1)) << "items keep their own flags";
  EnableMenuItem(menu, 0);
  EXPECT_TRUE(IsMenuItemEnabled(menu, 0));
  // "(" given to item 0 switches the menu off.
  CFStringRef off = CFStringCreateWithCString("(", kCFStringEncodingUTF8);
  EXPECT_EQ(ParseMenuItemText(menu, 0, off), noErr);
  EXPECT_FALSE(IsMenuItemEnabled(menu, 0));
  EXPECT_EQ(ParseMenuItemText(nullptr, 1, off), -109);
  CFRelease(off);
  for (int16_t absent : {int16_t(-1), int16_t(3)}) {
    DisableMenuItem(menu, absent);
    SetItemMark(menu, absent, 18);
    SetItemCmd(menu, absent, 'K');
  }
  EXPECT_EQ(Describe(menu), "A | B");
  uint8_t key = 'z';
  GetItemCmd(menu, 3, &key);
  EXPECT_EQ(key, 'z') << "an absent item leaves the out value";
  uint8_t icon = 9;
  GetItemIcon(menu, 3, &icon);
  EXPECT_EQ(icon, 0);
  SetItemCmd(menu, 2, 'K');
  SetItemStyle(menu, 2, 2);
  EXPECT_EQ(Describe(menu), "A | B /K <2");
  char text[256];
  GetMenuItemText(menu, 2, text);
  EXPECT_STREQ(text, "B");
  GetMenuItemText(menu, 0, text);
  EXPECT_STREQ(text, "");
}

TEST_F(Menus, TextsAreKeptInUtf8AndGivenBackInTheInterfaceEncoding) {
  // Mac Roman 0xC9 is the ellipsis.
  MenuHandle menu = Loose(NewMenu(1, "Caf\x8E"));
  EXPECT_STREQ((*menu)->title, "Caf\xC3\xA9");
  InsertMenuItem(menu, "Open\xC9", 0);
  EXPECT_STREQ(GetMenuItemRecord(menu, 1)->text, "Open\xE2\x80\xA6");
  char text[256];
  GetMenuItemText(menu, 1, text);
  EXPECT_STREQ(text, "Open\xC9");
}

TEST_F(Menus, AMenuResourceGivesItsItemsTheirOwnFlags) {
  std::vector<menu_test_support::MenuItemSource> items;
  for (int n = 1; n <= 33; ++n) items.push_back({"I" + std::to_string(n), 0, 0, 0, 0});
  items[1] = {"/XWord", 0, 0, 0, 0};   // the key byte 0 wins over "/X"
  items[2] = {"Save", 0, 'S', 18, 1};  // key, mark and style from the bytes
  // Bit 0 (the menu) and bits 1 and 31 clear.
  MenuResources resources({{"MENU", 300, MenuBytes("File", 0xFFFFFFFFu & ~1u & ~2u & ~(1u << 31), items)}});
  ASSERT_TRUE(resources.ok());
  MenuHandle menu = Loose(GetMenu(300));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuID(menu), 300);
  EXPECT_STREQ((*menu)->title, "File");
  EXPECT_EQ(CountMenuItems(menu), 33);
  EXPECT_FALSE(IsMenuItemEnabled(menu, 0));
  EXPECT_FALSE(IsMenuItemEnabled(menu, 1));
  EXPECT_TRUE(IsMenuItemEnabled(menu, 2));
  EXPECT_FALSE(IsMenuItemEnabled(menu, 31));
  EXPECT_TRUE(IsMenuItemEnabled(menu, 32)) << "no flag bit reaches item 32";
  EXPECT_TRUE(IsMenuItemEnabled(menu, 33));
  const MenuItemRecord* word = GetMenuItemRecord(menu, 2);
  EXPECT_STREQ(word->text, "Word");
  EXPECT_EQ(word->keyEquivalent, 0);
  const MenuItemRecord* save = GetMenuItemRecord(menu, 3);
  EXPECT_EQ(save->keyEquivalent, 'S');
  EXPECT_EQ(save->mark, 18);
  EXPECT_EQ(save->style, 1);
  EXPECT_EQ(GetMenu(301), nullptr);
}

TEST_F(Menus, ABarLoadsItsMenusAndMovesTheHelpTitleLast) {
  MenuResources resources({{"MBAR", 400, MenuBarBytes({401, 402, 403})},
                           {"MBAR", 410, MenuBarBytes({405, 402, 499, 403})},
                           {"MENU", 401, MenuBytes("\x14", ~0u, {{"About", 0, 0, 0, 0}})},
                           {"MENU", 402, MenuBytes("File", ~0u, {{"New", 0, 0, 0, 0}})},
                           {"MENU", 403, MenuBytes("Edit", ~0u, {{"Undo", 0, 0, 0, 0}})}});
  ASSERT_TRUE(resources.ok());
  struct Case {
    int16_t bar;
    const char* titles;  // "-" for a null entry
  };
  const Case cases[] = {{400, "File Edit ?"}, {410, "- File - Edit"}};
  for (const Case& c : cases) {
    Handle list = GetNewMBar(c.bar);
    ASSERT_NE(list, nullptr) << c.bar;
    std::string titles;
    for (int32_t i = 0; i < MenuListBarCount(list); ++i) {
      MenuHandle menu = MenuListEntry(list, i);
      titles += (titles.empty() ? "" : " ") + std::string(menu ? (*menu)->title : "-");
    }
    EXPECT_EQ(titles, c.titles) << c.bar;
    EXPECT_EQ(MenuListInsertedCount(list), 0);
    SetMenuBar(list);
    DisposeHandle(list);
    // Walks of the list skip the null entries.
    EXPECT_NE(GetMenuHandle(402), nullptr);
    EXPECT_EQ(GetMenuHandle(499), nullptr);
    ClearMenuList();
  }
  EXPECT_EQ(GetNewMBar(411), nullptr);
}

TEST_F(Menus, InsertAndDeleteKeepTheListsCounts) {
  MenuHandle a = NewMenu(5, "A");
  MenuHandle twin = Loose(NewMenu(5, "Twin"));
  MenuHandle b = NewMenu(-7, "B");
  InsertMenu(a);
  InsertMenu(b);
  Handle list = GetMenuList();
  const Size size = GetHandleSize(list);
  InsertMenu(twin);
  EXPECT_EQ(GetHandleSize(list), size) << "a second menu of a listed id is not inserted";
  EXPECT_EQ(GetMenuHandle(5), a);
  EXPECT_EQ((*twin)->inserted, 0);
  EXPECT_EQ((*a)->inserted, 1);
  EXPECT_EQ(MenuListInsertedCount(list), 2);
  DeleteMenu(77);
  EXPECT_EQ(GetHandleSize(list), size) << "an unlisted id deletes nothing";
  EXPECT_EQ(MenuListInsertedCount(list), 2);
  DeleteMenu(5);
  EXPECT_EQ(GetHandleSize(list), size - kMenuListEntrySize);
  EXPECT_EQ(MenuListInsertedCount(list), 1);
  EXPECT_EQ(MenuListEntry(list, 0), b);
  EXPECT_EQ(GetMenuHandle(5), nullptr);
  DisposeMenu(a);
}

TEST_F(Menus, AModalDialogSwitchesTheBarOffAndBack) {
  Handle bar = NewHandleClear(kMenuListHeaderSize);
  SetMenuBar(bar);
  MenuHandle file = NewMenu(1, "File"), edit = NewMenu(2, "Edit"), popup = NewMenu(3, "Pop");
  DisableMenuItem(edit, 0);
  // A bar of two menus made by hand, then a pop-up menu inserted.
  Handle list = GetMenuList();
  SetHandleSize(list, kMenuListHeaderSize + 2 * kMenuListEntrySize);
  const int16_t two = 2;
  std::memcpy(*list, &two, 2);
  std::memcpy(*list + kMenuListHeaderSize, &file, sizeof file);
  std::memcpy(*list + kMenuListHeaderSize + kMenuListEntrySize, &edit, sizeof edit);
  InsertMenu(popup);

  SavedMenuState saved{nullptr, 0, nullptr, 0};
  DisableMenusForModal(&saved);
  EXPECT_EQ((*file)->enableFlags, 0u);
  EXPECT_EQ((*edit)->enableFlags, 0u);
  EXPECT_EQ((*popup)->enableFlags, ~0u) << "inserted menus keep their flags";
  DisableMenusForModal(&saved);  // a second call saves nothing over the first
  RestoreMenusAfterModal(&saved);
  EXPECT_EQ((*file)->enableFlags, ~0u);
  EXPECT_EQ((*edit)->enableFlags, ~1u);
  EXPECT_EQ(saved.flags, nullptr);
  EXPECT_EQ(saved.menuList, nullptr);

  // Another bar set while the dialog runs: the saved flags are dropped.
  DisableMenusForModal(&saved);
  Handle other = NewHandle(GetHandleSize(list));
  std::memcpy(*other, *list, size_t(GetHandleSize(list)));
  SetMenuBar(other);
  DisposeHandle(other);
  RestoreMenusAfterModal(&saved);
  EXPECT_EQ((*file)->enableFlags, 0u);
  EXPECT_EQ(saved.flags, nullptr);
  DisposeHandle(bar);
}

struct BrokenCase {
  const char* name;
  const char* type;
  std::string bytes;
};

// Every cut and every count past the data gives no menu and no bar, and
// nothing is read past the resource.
TEST_F(Menus, ResourcesCutShortGiveNoMenuOrBar) {
  const std::string menu = MenuBytes("File", ~0u, {{"New", 0, 0, 0, 0}, {"Open", 0, 0, 0, 0}});
  std::vector<BrokenCase> cases = {
      {"an empty 'MENU'", "MENU", ""},
      {"a 'MENU' header only", "MENU", menu.substr(0, 14)},
      {"a title past the data", "MENU", menu.substr(0, 17)},
      {"an item text past the data", "MENU", menu.substr(0, 21)},
      {"item attributes past the data", "MENU", menu.substr(0, 24)},
      {"an item length past the data", "MENU", menu.substr(0, 19) + "\xFF" + "ab"},
      {"an empty 'MBAR'", "MBAR", ""},
      {"an 'MBAR' count past its ids", "MBAR", MenuBarBytes({500, 500}).substr(0, 4)},
      {"a negative 'MBAR' count", "MBAR", "\xFF\xFF\x01\xF4"},
  };
  for (const BrokenCase& c : cases) {
    MenuResources resources({{c.type, 500, c.bytes}});
    ASSERT_TRUE(resources.ok());
    if (std::string(c.type) == "MENU") {
      EXPECT_EQ(GetMenu(500), nullptr) << c.name;
    } else {
      EXPECT_EQ(GetNewMBar(500), nullptr) << c.name;
    }
  }
  // Whole, the same 'MENU' loads, and every cut of it loads or fails cleanly.
  MenuResources whole({{"MENU", 500, menu}});
  MenuHandle loaded = Loose(GetMenu(500));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(CountMenuItems(loaded), 2);
  for (size_t cut = 0; cut < menu.size(); ++cut) {
    MenuResources part({{"MENU", 501, menu.substr(0, cut)}});
    if (MenuHandle m = GetMenu(501)) DisposeMenu(m);
  }
}

}  // namespace menu_records_test

namespace shipped_menus_test {

using menu_test_support::ClearMenuList;

const std::string kCompiled = std::string(KORVALIN_FIXTURES) + "/../../data/Wvemo/";

// The menus compiled from the resource sources, as the program loads them.
class ShippedMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    InitQuickDrawGlobals();
    InstallGraphicsServices();
    ClearMenuList();
  }
  void TearDown() override {
    ClearMenuList();
    for (int16_t ref : open_) CloseResFile(ref);
  }
  void Open(const char* name) {
    const int16_t ref = OpenResFile((kCompiled + name).c_str());
    ASSERT_GE(ref, 0) << name;
    open_.push_back(ref);
  }
  static std::string Items(MenuHandle menu) {
    std::string out;
    for (int16_t n = 1; n <= CountMenuItems(menu); ++n) {
      const MenuItemRecord* item = GetMenuItemRecord(menu, n);
      out += (out.empty() ? "" : "|") + std::string(item->enabled ? "" : "~") + item->text;
      if (item->keyEquivalent >= 0x20) out += std::string("/") + char(item->keyEquivalent);
      else if (item->keyEquivalent) out += "/" + std::to_string(item->keyEquivalent);
    }
    return out;
  }

 private:
  std::vector<int16_t> open_;
};

TEST_F(ShippedMenus, TheWindowMenuHasItsEightItems) {
  Open("WLang.rsr");
  MenuHandle menu = GetMenu(-9999);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Items(menu), "Restore|Collapse|Zoom|~-|Close|~-|Send to Back|Behind the Next");
  DisposeMenu(menu);
}

TEST_F(ShippedMenus, TheToolsTestBar) {
  Open("KorvalinToolbox.rsr");
  Handle bar = GetNewMBar(1000);
  ASSERT_NE(bar, nullptr);
  SetMenuBar(bar);
  DisposeHandle(bar);
  struct Case {
    int16_t id;
    const char* title;
    const char* items;
  };
  const Case cases[] = {
      {1001, "File", "New|Open\xE2\x80\xA6|Save/S|Save As\xE2\x80\xA6|~-|Quit/Q"},
      {1002, "Edit", "Undo|~-|Cut|Copy|Paste|~Clear"},
      {1003, "Window", "Tile|Cascade|Recent/27"},
  };
  ASSERT_EQ(MenuListBarCount(GetMenuList()), 3);
  for (int32_t i = 0; i < 3; ++i) {
    MenuHandle menu = MenuListEntry(GetMenuList(), i);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuID(menu), cases[i].id);
    EXPECT_STREQ((*menu)->title, cases[i].title);
    EXPECT_EQ(Items(menu), cases[i].items) << cases[i].id;
  }
  MenuHandle recent = GetMenu(1004);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(Items(recent), "First|Second");
  DisposeMenu(recent);
}

}  // namespace shipped_menus_test
