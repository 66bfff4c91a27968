/*
 * Lets the application run without its screen layers: calls that draw, open or refresh return at
 * once, and questions get a fixed answer. Two globals hold state, the synthesizer switches and the
 * table of preference window rectangles, and keep what was last set so that it can be read back.
 * The server network is returned by value, with callbacks that report failure or do nothing.
 */
#include "app/shell/stand_ins.h"

void InitGrayRegion() {}
void LoadIconTables() {}
void LoadAppCursors() {}
void LoadSkinPictures() {}
void LoadNeckDefinitions() {}
void InstallMenuBar(int16_t) {}
bool OpenDocumentWindow(const char*, const char*, bool) { return false; }
void InitSymbolStyles(int, int16_t, int16_t derived[2]) { derived[0] = derived[1] = 0; }

void ClearHotTrackItem() {}
void CloseMixerWindow() {}
void CloseKaraokeWindow() {}
void CloseVirtualKeyboardWindow() {}
void CloseAnnotationPalette() {}
int16_t AskToSaveChanges(const char*) { return 3; }

SynthesizerSwitches gSynthesizerSwitches = {};
void SetSynthesizerSwitches(uint8_t highQuality) { gSynthesizerSwitches = SynthesizerSwitches{1, highQuality}; }

namespace {
// Indexed by the enum's value, which must stay below kPreferenceWindowCount. An area not set yet
// reads as an empty rectangle at 0,0.
Rect gRememberedAreas[kPreferenceWindowCount] = {};
}  // namespace

bool IsPreferenceWindowOpen(PreferenceWindow) { return false; }
void OpenPreferenceWindow(PreferenceWindow) {}
void ClosePreferenceWindow(PreferenceWindow) {}
void GetPreferenceWindowArea(PreferenceWindow window, Rect* area) {
  *area = gRememberedAreas[static_cast<int>(window)];
}
void SetPreferenceWindowArea(PreferenceWindow window, const Rect* area) {
  gRememberedAreas[static_cast<int>(window)] = *area;
}

void GoToPage(DocumentWindow*, long) {}
void RedrawDocumentWindow(DocumentWindow*) {}
void RefreshPageView(DocumentWindow*) {}
void RefreshDocumentContents(DocumentWindow*) {}
void RedrawAnnotation(DocumentWindow*, Annotation*) {}
void RedrawAnnotationPalette() {}

uint32_t TakeLiveFlags() { return 0; }
void RestoreLiveFlags(uint32_t) {}

bool OpenLogWindow() { return false; }
void AppendLogWindowLine(const char*) {}

void UpdateMenus() {}
int16_t SelectPopUpMenuItem(const std::vector<std::string>&, Point) { return 0; }

namespace {
// The name is emptied as well, so a caller that reads it despite the -1 finds a terminated string.
// With a capacity of 0 the buffer is left untouched.
int NoServer(const char*, char* fileName, size_t capacity) {
  if (capacity > 0) fileName[0] = 0;
  return -1;
}
bool NothingSent(const char*, const char*, const char*, PDFDocument*) { return false; }
void NoSharingWindow(const char*) {}
}  // namespace

ServerNetwork StandInServerNetwork() {
  ServerNetwork network{};
  network.FetchServerJobFile = NoServer;
  network.PublishConvertedScore = NothingSent;
  network.BrandelLog = NoSharingWindow;
  return network;
}
