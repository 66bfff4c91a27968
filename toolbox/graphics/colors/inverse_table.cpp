// RGB to palette index through a 32 x 32 x 32 inverse table, computed once
// with the hue rule and cached in "InverseColorTable.cfg" of the
// preferences folder; the RGB colours of the current port.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files_posix.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/graphics/colors.h"
#include "toolbox/graphics/pictures.h"
#include "toolbox/graphics/recording_hooks.h"

Handle InverseColorTable = nullptr;

namespace {

struct LastColor {
  bool valid;
  RGBColor color;
  int32_t index;
};
LastColor gLastColor;

uint8_t* Cells() { return reinterpret_cast<uint8_t*>(*InverseColorTable) + kInverseTableHeader; }

std::string JoinPath(const char* folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Whether the file starts with the cache version (big-endian 256).
bool HasCacheVersion(FILE* f) {
  uint8_t version[4];
  if (std::fread(version, 1, 4, f) != 4) return false;
  return version[0] == 0 && version[1] == 0 && version[2] == 1 && version[3] == 0;
}

bool ReadCache(const std::string& path) {
  FILE* f = OpenFileUtf8(path.c_str(), "rb");
  if (!f) return false;
  bool loaded = HasCacheVersion(f);
  if (loaded) {
    // A short file reads as 255 past its end.
    uint8_t* cells = Cells();
    size_t got = std::fread(cells, 1, kInverseTableCells, f);
    std::memset(cells + got, 255, size_t(kInverseTableCells) - got);
  }
  std::fclose(f);
  return loaded;
}

// Written beside the final name, then renamed over it in one step, so a
// reader never sees half a table.
void WriteCache(const char* folder) {
  std::string target = JoinPath(folder, kInverseCacheName);
  char suffix[48];
  FILE* f = nullptr;
  std::string temporary;
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    std::snprintf(suffix, sizeof suffix, ".%ld.%d.tmp", long(getpid()), attempt);
    temporary = target + suffix;
    f = PlatformFiles()->Open(temporary.c_str(), "wbx");
  }
  if (!f) return;
  const uint8_t version[4] = {0, 0, 1, 0};
  bool ok = std::fwrite(version, 1, 4, f) == 4 &&
            std::fwrite(Cells(), 1, kInverseTableCells, f) == size_t(kInverseTableCells);
  ok = std::fclose(f) == 0 && ok;
  if (!ok || PlatformFiles()->Rename(temporary.c_str(), target.c_str()) != 0)
    PlatformFiles()->Remove(temporary.c_str());
}

void ComputeCells() {
  static HSVColor entries[256];
  for (int i = 0; i < 256; ++i) RGBToHSV(&(*StandardColorTable)->ctTable[i].rgb, &entries[i]);
  uint8_t* cells = Cells();
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        RGBColor c{uint16_t(r * 2048 + 1024), uint16_t(g * 2048 + 1024), uint16_t(b * 2048 + 1024)};
        cells[(r << 10) + (g << 5) + b] = uint8_t(NearestPaletteIndex(&c, entries));
      }
}

bool EnsureInverseTableHandle() {
  if (!StandardColorTable) return false;
  if (!InverseColorTable) {
    EnterMemoryLock();
    InverseColorTable = NewHandle(kInverseTableSize);
    LeaveMemoryLock();
    if (!InverseColorTable) return false;
    std::memset(*InverseColorTable, 0, kInverseTableSize);
  }
  uint8_t* data = reinterpret_cast<uint8_t*>(*InverseColorTable);
  int32_t seed = (*StandardColorTable)->ctSeed;
  int16_t bits = kInverseTableBits;
  std::memcpy(data, &seed, 4);
  std::memcpy(data + 4, &bits, 2);
  return true;
}

}  // namespace

int32_t InverseTableCell(const RGBColor* color) {
  return ((color->red >> 11) << 10) + ((color->green >> 11) << 5) + (color->blue >> 11);
}

bool LoadInverseColorTableIn(const char* folderPath) {
  if (!EnsureInverseTableHandle()) return false;
  // Without a preferences folder the table is still computed, just not kept.
  if (!folderPath) {
    ComputeCells();
    return false;
  }
  std::string old = JoinPath(folderPath, kOldInverseCacheName);
  if (FILE* f = OpenFileUtf8(old.c_str(), "rb")) {
    bool stale = HasCacheVersion(f);
    std::fclose(f);
    if (stale) RemoveFileUtf8(old.c_str());
  }
  if (ReadCache(JoinPath(folderPath, kInverseCacheName))) return true;
  ComputeCells();
  WriteCache(folderPath);
  return false;
}

void LoadInverseColorTable() {
  if (!EnsureInverseTableHandle()) return;
  int16_t volume = 0;
  int32_t folderID = 0;
  char folder[kFolderPathSize];
  if (FindFolder(FourCharCode("pref"), true, &volume, &folderID) != noErr ||
      !FolderPathFromID(folderID, folder) || !folder[0]) {
    LoadInverseColorTableIn(nullptr);
    return;
  }
  LoadInverseColorTableIn(folder);
}

void ForgetInverseColorTable() {
  if (InverseColorTable) DisposeHandleGuarded(InverseColorTable);
  InverseColorTable = nullptr;
  gLastColor.valid = false;
}

int32_t Color2Index(const RGBColor* color) {
  GrafPtr port = GetPort();
  if (port && port->device == kGreyDevice)
    return 255 - (int32_t(color->red) + color->green + color->blue) / 768;
  if (!InverseColorTable) {
    LoadInverseColorTable();
    gLastColor.valid = false;
    if (!InverseColorTable) return 0;
  }
  if (gLastColor.valid && gLastColor.color.red == color->red &&
      gLastColor.color.green == color->green && gLastColor.color.blue == color->blue)
    return gLastColor.index;
  int32_t index = Cells()[InverseTableCell(color)];
  gLastColor = LastColor{true, *color, index};
  return index;
}

void Index2ColorOnDevice(int32_t index, bool grey, RGBColor* rgb) {
  CTabHandle table = grey ? GreyColorTable : StandardColorTable;
  if (index < 0 || index > 255 || !table) {
    *rgb = RGBColor{0, 0, 0};
    return;
  }
  *rgb = (*table)->ctTable[index].rgb;
}

void Index2Color(int32_t index, RGBColor* color) {
  GrafPtr port = GetPort();
  Index2ColorOnDevice(index, port && port->device == kGreyDevice, color);
}

void RGBForeColor(const RGBColor* color) {
  GrafPtr port = GetPort();
  if (!port) return;
  port->fgIndex = Color2Index(color);
  port->rgbFgColor = *color;
  if (PortRecords(port)) {
    uint8_t data[6];
    StorePicRGB(data, color);
    PutPicOpcode(opRGBFgCol, data, 6);
  }
}

void RGBBackColor(const RGBColor* color) {
  GrafPtr port = GetPort();
  if (!port) return;
  port->bkIndex = Color2Index(color);
  port->rgbBkColor = *color;
  if (PortRecords(port)) {
    uint8_t data[6];
    StorePicRGB(data, color);
    PutPicOpcode(opRGBBkCol, data, 6);
  }
}

bool ClassicColorEntry(int32_t color, bool grey, int32_t* index, RGBColor* rgb) {
  CTabHandle table = grey ? GreyColorTable : StandardColorTable;
  if (!table) return false;
  int32_t slot = (color >> 5) & 15;
  int32_t i = ClassicColorIndexTable[grey ? 1 : 0][slot];
  if (i < 0 || i > 255) i = 0;
  *index = i;
  *rgb = (*table)->ctTable[i].rgb;
  return true;
}

uint8_t ComplementIndex(uint8_t index) { return ComplementIndexTable[index]; }

// Without a display there is no grid to choose from: nothing is chosen
// and the colour stays as it was.
bool PopUpColorPicker(int16_t, int16_t*) { return false; }
bool PickStandardColor(RGBColor*, bool* noColor) {
  if (noColor) *noColor = false;
  return false;
}
bool PickPackedColor(uint32_t*) { return false; }

void InstallColorServices() {
  gGraphicsServices.ClassicColorEntry = ClassicColorEntry;
  gGraphicsServices.Index2Color = Index2ColorOnDevice;
  gGraphicsServices.ComplementIndex = ComplementIndex;
}
