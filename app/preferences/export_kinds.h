// The export kinds as the preferences name them: the configuration name
// that the file stores for a chosen format, and the extension of the files
// of each kind.
#pragma once

#include <cstdint>

#include "recognition/command_line.h"

constexpr int kExportKindCount = 14;

struct ExportKindName {
  const char* configName;
  const char* extension;
};

constexpr ExportKindName kExportKinds[kExportKindCount] = {
    {"MusicXML", "xml"},         {"MusicXML_Compressed", "mxl"}, {"Tlv_Talvex", "tlv"},
    {"Midi1", "mid"},            {"Midi_Karaoke", "kar"},        {"Wave_Window", "wav"},
    {"Aiff", "aif"},             {"Mpeg3", "mp3"},               {"Ogg_Vorbis", "ogg"},
    {"Bmp", "bmp"},              {"Tlvweb_Html", "tlvweb.html"}, {"Svg", "svg"},
    {"Svg_mult", "svg"},         {"Pdf", "pdf"},
};


// The kind whose configuration name is exactly name; -1 when none is.
int32_t FindExportKindByConfigName(const char* name);
