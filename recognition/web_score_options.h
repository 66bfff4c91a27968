// The web-score export's options record: what the page shows, which audio
// and files it embeds, and the path of the page written. The command-line
// job fills one from its "-tw_" options and its defaults; the export above
// reads it, and reads and writes its option files.
#pragma once

#include <cstdint>

constexpr int kTlvWebCommandsCapacity = 1024;
constexpr int kTlvWebPathCapacity = 1024;

struct TlvWebOptions {
  uint8_t displayScore;
  uint8_t embedAllViews;
  uint8_t displayLyrics;
  uint8_t exportMp3;
  uint8_t exportOgg;
  uint8_t exportWav;
  uint8_t seeKeyboard;
  uint8_t embedOriginal;
  uint8_t embedMXL;
  uint8_t embedXML;
  uint8_t embedMID;
  uint8_t embedTLV;
  uint8_t metronome;
  uint8_t compressData;
  int32_t exportQuality;
  int16_t autoGroups;
  char commands[kTlvWebCommandsCapacity];
  char pagePath[kTlvWebPathCapacity];  // the written page, set by the export
};

// The defaults: displayScore, embedAllViews, displayLyrics, exportMp3,
// seeKeyboard, embedOriginal, embedTLV, metronome and compressData on, the
// others off, exportQuality 2, autoGroups 0, no commands.
void InitTlvWebOptions(TlvWebOptions* options);
