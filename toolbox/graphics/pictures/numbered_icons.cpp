// Numbered icons: image files named by number (129.png, 1002.pct) in the
// icon folders, each PICT or BMP optionally with a "<number>mask" file,
// loaded once into offscreens with alpha and drawn by number. A number
// without a file falls back to the colour icon resource of that number.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/program_folders.h"
#include "toolbox/core/text_utilities.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "toolbox/graphics/pictures.h"

namespace {

Handle gIconTable = nullptr;

int32_t EntryCount(Handle table) {
  if (table == nullptr || *table == nullptr) return 0;
  return GetHandleSize(table) / int32_t(sizeof(IconEntry));
}

IconEntry* Entries(Handle table) { return reinterpret_cast<IconEntry*>(*table); }

// Appends the entry; a table that cannot grow keeps what it has and the
// offscreen is freed. The table is made when there is none.
Handle AppendEntry(Handle table, const IconEntry& entry) {
  if (table == nullptr) table = NewHandle(0);
  int32_t count = EntryCount(table);
  if (table != nullptr) {
    SetHandleSize(table, Size((count + 1) * int32_t(sizeof(IconEntry))));
    if (EntryCount(table) == count + 1) {
      std::memcpy(Entries(table) + count, &entry, sizeof entry);
      return table;
    }
  }
  DisposeGWorld(entry.world);
  return table;
}

// A white, opaque offscreen of the frame's size.
GWorldPtr NewWhiteWorld(int16_t width, int16_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  Rect size{0, 0, height, width};
  GWorldPtr world = NewAlphaGWorld(&size);
  if (world != nullptr) FillGWorldRectAlpha(world, &size, 255, 255, 255, 100, 2);
  return world;
}

// The image of a PICT or BMP file drawn into a white offscreen; frame gets
// the picture's frame (PICT) or the image's size (BMP).
GWorldPtr DrawImageFile(const std::string& path, bool pict, Rect* frame) {
  GWorldPtr world = nullptr;
  GrafPtr saved = GetPort();
  if (pict) {
    PicHandle picture = ReadPICTFile(path.c_str());
    if (picture == nullptr) return nullptr;
    GetPictFrame(picture, frame);
    world = NewWhiteWorld(int16_t(frame->right - frame->left), int16_t(frame->bottom - frame->top));
    if (world != nullptr) {
      SetPort(world);
      Rect at{0, 0, int16_t(frame->bottom - frame->top), int16_t(frame->right - frame->left)};
      DrawPicture(picture, &at);
    }
    DisposeHandle(reinterpret_cast<Handle>(picture));
  } else {
    Handle bytes = ReadFileToHandle(path.c_str());
    if (bytes == nullptr) return nullptr;
    char reason[kBMPTextSize] = "";
    if (GetBMPSize(bytes, frame)) world = NewWhiteWorld(frame->right, frame->bottom);
    if (world != nullptr) {
      SetPort(world);
      if (!ReadBMP(bytes, frame, reason)) {
        DisposeGWorld(world);
        world = nullptr;
      }
    }
    DisposeHandle(bytes);
  }
  SetPort(saved);
  return world;
}

// A mask file's grey levels become the image's alpha, black opaque; without
// a mask file white is what is transparent.
GWorldPtr ApplyMask(GWorldPtr image, const std::string& maskPath, bool pict) {
  Rect maskFrame{};
  GWorldPtr mask = DrawImageFile(maskPath, pict, &maskFrame);
  if (mask == nullptr) {
    SetGWorldAlphaFromKeyColor(image, "FFFFFF");
    return image;
  }
  MakeAlphaFromGrey(mask);
  InvertGWorldAlpha(mask);
  CompositeGWorld(image, mask, 0, 0, kCompositeCopyColor);
  DisposeGWorld(image);
  return mask;
}

// One icon file of the current folder; false when it is skipped.
bool LoadIconFile(const std::string& folder, const char* name, int16_t number, IconEntry* entry) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  const std::string path = folder + name;
  Rect frame{};
  GWorldPtr world = nullptr;
  int16_t kind = 0;
  if (strcasecmp(dot + 1, "pct") == 0 || strcasecmp(dot + 1, "bmp") == 0) {
    const bool pict = strcasecmp(dot + 1, "pct") == 0;
    world = DrawImageFile(path, pict, &frame);
    if (world != nullptr)
      world = ApplyMask(world, folder + std::to_string(number) + (pict ? "mask.pct" : "mask.bmp"), pict);
    kind = pict ? kIconFromPICT : kIconFromBMP;
  } else if (strcasecmp(dot + 1, "png") == 0) {
    Handle bytes = ReadFileToHandle(path.c_str());
    if (bytes != nullptr && GetPNGSize(bytes, &frame)) world = DecodePNGToGWorld(bytes);
    if (bytes != nullptr) DisposeHandle(bytes);
    kind = kIconFromPNG;
  }
  if (world == nullptr) return false;
  *entry = IconEntry{number, frame, kind, 0, world};
  return true;
}

// Draws the colour icon resource of that number into a new offscreen whose
// key-coloured background is transparent; false when there is none.
bool LoadColourIconEntry(int16_t number, IconEntry* entry) {
  CIconHandle icon = GetCIcon(number);
  if (icon == nullptr) return false;
  Rect frame{};
  if (GetHandleSize(icon->data) >= kCIconHeaderSize) std::memcpy(&frame, *icon->data + 6, sizeof frame);
  GWorldPtr world = nullptr;
  int16_t width = int16_t(frame.right - frame.left), height = int16_t(frame.bottom - frame.top);
  Rect size{0, 0, height, width};
  if (width > 0 && height > 0) world = NewAlphaGWorld(&size);
  if (world != nullptr) {
    FillGWorldRectAlpha(world, &size, 3, 4, 5, 100, 2);
    GrafPtr saved = GetPort();
    SetPort(world);
    DrawState state;
    SaveDrawState(&state);
    ForeColor(blackColor);
    BackColor(whiteColor);
    PlotCIcon(&size, icon, 0);
    RestoreDrawState(&state);
    SetGWorldAlphaFromKeyColor(world, "030405");
    SetPort(saved);
  }
  DisposeCIcon(icon);
  if (world == nullptr) return false;
  *entry = IconEntry{number, size, kIconFromColourIcon, 0, world};
  return true;
}

void DrawEntry(const IconEntry& entry, const Rect* destination) {
  ForeColor(blackColor);
  BackColor(whiteColor);
  Rect source{0, 0, int16_t(entry.frame.bottom - entry.frame.top), int16_t(entry.frame.right - entry.frame.left)};
  DrawGWorld(entry.world, &source, destination, 1);
}

}  // namespace

Handle LoadMaskPicture(const char* folder, Handle table, uint8_t ordinary, uint8_t special) {
  if (folder == nullptr || folder[0] == 0) return table;
  PreservePath();
  if (SetCurrentFolderByName(folder, kLayerVolume) != noErr) {
    RestorePath();
    return table;
  }
  char current[kFolderPathSize] = "";
  int32_t id = 0;
  GetCurrentFolderPathAndID(current, &id);
  std::string path = current;
  if (!path.empty() && path.back() != kPathSeparator) path += kPathSeparator;
  FolderIterator it{};
  for (bool more = OpenFolderIterator((path + "*.*").c_str(), 7, &it); more; more = NextFolderEntry(&it)) {
    short number = 0;
    if (std::sscanf(it.name, "%hd", &number) != 1 || number <= 0) continue;
    const bool isSpecial = number >= 129 && number <= 132;
    if (isSpecial ? special != 1 : ordinary != 1) continue;
    if (FindTextNoAccent(it.name, "mask") != nullptr) continue;
    IconEntry entry{};
    if (LoadIconFile(path, it.name, number, &entry)) table = AppendEntry(table, entry);
  }
  CloseFolderIterator(&it);
  RestorePath();
  return table;
}

Handle LoadMaskPictures(const char* first, const char* second) {
  const bool hasFirst = first != nullptr && first[0] != 0;
  const bool hasSecond = second != nullptr && second[0] != 0;
  Handle table = nullptr;
  PushPath();
  if (gProgramFolders.icons != 0 && SetCurrentFolderID(gProgramFolders.icons) == noErr)
    table = LoadMaskPicture("Common", nullptr, 1, 0);
  if (table == nullptr) table = NewHandle(0);
  PopPath();
  if (hasFirst) table = LoadMaskPicture(first, table, 1, hasSecond ? 0 : 1);
  if (hasSecond) table = LoadMaskPicture(second, table, 0, 1);
  return table;
}

Handle SetIconTable(Handle table) {
  Handle previous = gIconTable;
  gIconTable = table;
  return previous;
}

void DisposeIconTable() {
  for (int32_t i = 0; i < EntryCount(gIconTable); ++i) DisposeGWorld(Entries(gIconTable)[i].world);
  if (gIconTable != nullptr) DisposeHandle(gIconTable);
  gIconTable = nullptr;
}

int32_t IconEntryIndex(int16_t number) {
  for (int32_t i = 0; i < EntryCount(gIconTable); ++i)
    if (Entries(gIconTable)[i].number == number) return i;
  return -1;
}

IconEntry* FindIconEntry(int16_t number) {
  int32_t index = IconEntryIndex(number);
  return index >= 0 ? Entries(gIconTable) + index : nullptr;
}

bool DrawIconEntry(const Rect* destination, int16_t number) {
  const IconEntry* entry = FindIconEntry(number);
  if (entry == nullptr || destination == nullptr) return false;
  DrawEntry(*entry, destination);
  return true;
}

void PlotIconID(const Rect* rect, int16_t number, uint8_t fit) {
  if (rect == nullptr) return;
  const IconEntry* entry = FindIconEntry(number);
  IconEntry loose{};
  bool looseEntry = false;
  if (entry == nullptr) {
    IconEntry made{};
    if (LoadColourIconEntry(number, &made)) {
      if (gIconTable != nullptr) {
        gIconTable = AppendEntry(gIconTable, made);
        entry = FindIconEntry(number);
      } else {
        // No table to keep it in: drawn this once, then freed.
        loose = made;
        looseEntry = true;
        entry = &loose;
      }
    } else {
      LogDebugString("Icon #%d not found", number);
    }
  }
  Rect destination = *rect;
  if (entry != nullptr && !fit) {
    destination.bottom = int16_t(rect->top + (entry->frame.bottom - entry->frame.top));
    destination.right = int16_t(rect->left + (entry->frame.right - entry->frame.left));
  }
  if (entry != nullptr)
    DrawEntry(*entry, &destination);
  else
    PaintRect(&destination);
  if (looseEntry) DisposeGWorld(loose.world);
}

void PlotIconAt(int16_t number, int16_t h, int16_t v) {
  Rect r{v, h, int16_t(v + 32), int16_t(h + 32)};
  PlotIconID(&r, number, 0);
}
