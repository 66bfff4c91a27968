/*
 * Fills the one global settings record with its starting values. SetDefaultPreferences first
 * clears the record, then takes the view resolution from the screen, the chord naming from the
 * interface language and the look folders from the icons folder, so the language and the
 * application folders have to be set before it runs. ForceStylePref and SetDefaultSizes write
 * straight into the same global and therefore come after the clearing.
 */
#include "app/shell/engine_defaults.h"

#include <cstdio>

#include "app/shell/application_folders.h"
#include "app/shell/language.h"
#include "app/shell/stand_ins.h"
#include "toolbox/core/resources.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/fonts.h"
#include "toolbox/graphics/resolution_scaling.h"
#include "toolbox/ui/native_windows.h"

EnginePreferences gEnginePreferences;

namespace {

// The engine's page-text record: its switch, with the plain style.
void InitEnginePageText(EnginePageText* text, bool on) {
  *text = EnginePageText{};
  text->on = on ? 1 : 0;
}

// A resolution below this is no real screen's.
constexpr int16_t kLowestScreenDPI = 10;

}  // namespace

// For 96 by 72 the smaller value, 72, is returned as it is; for 0 by 96 the smaller is 0, below
// the limit of 10, so the default is returned instead.
int16_t ViewResolutionOf(int16_t horizontal, int16_t vertical) {
  const int16_t dpi = horizontal < vertical ? horizontal : vertical;
  return dpi < kLowestScreenDPI ? kDefaultViewResolution : dpi;
}

uint8_t ChordNamingForLanguage(int16_t language) {
  switch (language) {
    case 0:
    case 2:
    case 4:
    case 6:
      return 0;
    default:
      return 1;
  }
}

void SetEngineTextStyle(int index, int16_t font, int16_t size, uint8_t face) {
  if (index < 0 || index >= kEngineTextStyleCount) {
    ReportAlert("ForceStylePref bad index %d", index);
    return;
  }
  gEnginePreferences.textStyles[index] = EngineTextStyle{font, size, face};
}

// Every slot gets the first interface font, then slots 1 to 4 and 16 are overwritten. The loop has
// to stay first, or it would wipe those five exceptions.
void ForceStylePref() {
  const int16_t interfaceFont = GetInterfaceFontNumber(1);
  for (int i = 0; i < kEngineTextStyleCount; ++i)
    SetEngineTextStyle(i, interfaceFont, kDefaultTextSize, 0);
  const int16_t secondFont = GetInterfaceFontNumber(0);
  SetEngineTextStyle(kStyleInterfaceSecondA, secondFont, kDefaultTextSize, 0);
  SetEngineTextStyle(kStyleInterfaceSecondB, secondFont, kDefaultTextSize, 0);
  // The chord font only when it is installed: no other font stands in.
  int16_t chords = 0;
  FontNumFromName("Tlv Chords", &chords);
  SetEngineTextStyle(kStyleChordSymbols, chords, kDefaultTextSize, 0);
  int16_t times = 0;
  GetIDFontSelonNom("Times", &times, nullptr);
  SetEngineTextStyle(kStyleTimesA, times, kTimesTextSize, 0);
  SetEngineTextStyle(kStyleTimesB, times, kTimesTextSize, 0);
}

void SetDefaultSizes() {
  for (EngineSymbolSize& entry : gEnginePreferences.symbolSizes)
    entry = EngineSymbolSize{kDefaultSymbolSize, {0, 0}};
  for (int i = 0; i < kEngineSymbolSizeCount; ++i) {
    EngineSymbolSize& entry = gEnginePreferences.symbolSizes[i];
    InitSymbolStyles(i, entry.size, entry.derived);
  }
}

void SetDefaultPreferences() {
  EnginePreferences& p = gEnginePreferences;
  // Wipes anything set earlier, text styles and symbol sizes included, so it must precede every
  // other assignment here.
  p = EnginePreferences{};
  int16_t horizontal = 0, vertical = 0;
  GetScreenDPI(&horizontal, &vertical);
  p.viewResolution = ViewResolutionOf(horizontal, vertical);
  p.newInstrumentOutputKinds[0] = p.newInstrumentOutputKinds[1] = FourCharCode("obsn");
  p.audioBufferSize = kEngineAudioBufferSize;
  p.chordNaming = ChordNamingForLanguage(gInterfaceLanguage);

  char icons[kFolderPathSize];
  GetApplicationFolderPath(gApplicationFolders.icons, icons);
  const char* looks[2] = {"2004", "Aqua"};
  for (int i = 0; i < 2; ++i) {
    // The pieces are joined as they are, so the separator before the look's name has to come from
    // the icons path itself: "x/Icons/" gives "x/Icons/2004/". snprintf returns the length it
    // wanted to write, so a result equal to the buffer size already means a cut path.
    const int written = std::snprintf(p.lookFolders[i], sizeof p.lookFolders[i], "%s%s/", icons, looks[i]);
    // A cut path would name another folder.
    if (written < 0 || static_cast<size_t>(written) >= sizeof p.lookFolders[i]) p.lookFolders[i][0] = 0;
  }

  ForceStylePref();
  SetDefaultSizes();
  InitEnginePageText(&p.pageTexts[0], true);
  InitEnginePageText(&p.pageTexts[1], false);
}
