#include "audio/playback/export_kinds.h"

#include <strings.h>

#include <array>
#include <cstring>

namespace {

struct ExportKind {
  const char* extension;
  const char* configName;
  int menuItem;  // 0: not in the menu
};

// Indexed by kind. Two kinds share "svg": the extension finds the first.
constexpr std::array<ExportKind, kExportKindCount> kExportKinds{{
    {"xml", "MusicXML", 1},
    {"mxl", "MusicXML_Compressed", 2},
    {"tlv", "Tlv_Talvex", 3},
    {"mid", "Midi1", 5},
    {"kar", "Midi_Karaoke", 6},
    {"wav", "Wave_Window", 8},
    {"aif", "Aiff", 9},
    {"mp3", "Mpeg3", 10},
    {"ogg", "Ogg_Vorbis", 11},
    {"bmp", "Bmp", 13},
    {"tlvweb.html", "Tlvweb_Html", 4},
    {"svg", "Svg", 14},
    {"svg", "Svg_mult", 15},
    {"pdf", "Pdf", 0},
}};

bool IsKind(int kind) { return kind >= 0 && kind < kExportKindCount; }

}  // namespace

int MenuIndexToExportKind(int menuItem) {
  if (menuItem <= 0) return -1;
  for (int kind = 0; kind < kExportKindCount; ++kind)
    if (kExportKinds[kind].menuItem == menuItem) return kind;
  return -1;
}

int ExportKindToMenuIndex(int kind) { return IsKind(kind) ? kExportKinds[kind].menuItem : 0; }

const char* GetExportKindName(int kind) { return IsKind(kind) ? kExportKinds[kind].extension : ""; }

const char* GetExportKindConfigName(int kind) {
  return IsKind(kind) ? kExportKinds[kind].configName : "";
}

int FindExportKindByConfigName(const char* key) {
  if (key == nullptr) return -1;
  for (int kind = 0; kind < kExportKindCount; ++kind)
    if (std::strcmp(kExportKinds[kind].configName, key) == 0) return kind;
  return -1;
}

int FindExportKindByName(const char* extension) {
  if (extension == nullptr) return -1;
  for (int kind = 0; kind < kExportKindCount; ++kind)
    if (strcasecmp(kExportKinds[kind].extension, extension) == 0) return kind;
  return -1;
}
