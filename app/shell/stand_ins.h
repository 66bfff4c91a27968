// The application's calls to the layers that are not built yet: the frame
// window, themes, menus, dialogs and alerts on screen, the page view, the
// tool and log windows, playback from the window, the singing voice and the
// score-sharing client. Each is a plain function with its final signature
// and does what a run without that layer amounts to; the issue that builds
// the layer replaces it here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/preferences/preference_windows.h"
#include "app/server/server_mode.h"
#include "toolbox/core/quickdraw_types.h"

struct Annotation;
struct DocumentWindow;

// ---- Start-up ----
// The gray region of the screens. Stand-in until issue 154.
void InitGrayRegion();
// The icon tables, cursors, skin pictures and mask pictures of the theme.
// Stand-ins until issues 156-160.
void LoadIconTables();
void LoadAppCursors();
void LoadSkinPictures();
// The fretted-instrument neck definitions. Stand-in until issue 190.
void LoadNeckDefinitions();
// The menu bar of that id. Stand-in until issue 162.
void InstallMenuBar(int16_t menuBarId);
// Opens the PDF of the folder in a document window, shown or not; true
// when it opened. Stand-in until issue 171: no window opens.
bool OpenDocumentWindow(const char* name, const char* folder, bool show);

// The two values the drawing derives from a symbol kind's size; zero until
// the score is drawn. Stand-in until issue 172.
void InitSymbolStyles(int index, int16_t size, int16_t derived[2]);

// ---- Quit ----
// Clears the element under the mouse that the theme highlights. Stand-in
// until issue 156.
void ClearHotTrackItem();
// The tool windows, each remembering its rectangle as it closes. Stand-ins
// until issues 189 (mixer), 188 (karaoke), 187 (virtual keyboard) and 186
// (annotation palette).
void CloseMixerWindow();
void CloseKaraokeWindow();
void CloseVirtualKeyboardWindow();
void CloseAnnotationPalette();
// The save question of a modified document: 1 save, 3 don't save, anything
// else cancels. Stand-in until issue 166: "don't save".
int16_t AskToSaveChanges(const char* fileName);

// ---- Preferences ----
// The synthesizer's two plain switches on and its two high-quality switches
// to highQuality. Stand-in until issue 189: the switches are only kept.
struct SynthesizerSwitches {
  uint8_t plain;
  uint8_t highQuality;
};
extern SynthesizerSwitches gSynthesizerSwitches;
void SetSynthesizerSwitches(uint8_t highQuality);
// The windows whose open state and rectangle the preferences file carries.
// Stand-ins until issues 186-189: no window opens, and the rectangles are
// remembered for when one does.
bool IsPreferenceWindowOpen(PreferenceWindow window);
void OpenPreferenceWindow(PreferenceWindow window);
void ClosePreferenceWindow(PreferenceWindow window);
// The window's current rectangle, or the remembered one while it is closed.
void GetPreferenceWindowArea(PreferenceWindow window, Rect* area);
// The rectangle the window takes when it opens next.
void SetPreferenceWindowArea(PreferenceWindow window, const Rect* area);

// ---- Document windows ----
// Turns the page view to a page. Stand-in until issue 172.
void GoToPage(DocumentWindow* window, long page);
// The tool bar, the window size and the page view drawn again after an
// undo. Stand-in until issue 172.
void RedrawDocumentWindow(DocumentWindow* window);
// The page view drawn again. Stand-in until issue 172.
void RefreshPageView(DocumentWindow* window);
// The size, scroll bars, two-page mode and page strip after new contents.
// Stand-in until issue 172.
void RefreshDocumentContents(DocumentWindow* window);
// One annotation drawn again in the page view. Stand-in until issue 184.
void RedrawAnnotation(DocumentWindow* window, Annotation* record);
// The annotation palette drawn again. Stand-in until issue 186.
void RedrawAnnotationPalette();

// ---- Playback ----
// Clears the output's live flags and returns them, and puts them back.
// Stand-ins until issue 177: there are none yet.
uint32_t TakeLiveFlags();
void RestoreLiveFlags(uint32_t flags);

// ---- Log window ----
// Opens the log window when it is not open; false when it cannot be.
// Stand-in until issue 188: it cannot.
bool OpenLogWindow();
// Appends the line, keeping at most kLogWindowLines lines. Stand-in until
// issue 188.
void AppendLogWindowLine(const char* text);

// ---- Menus ----
// The menus' items enabled, checked and named as the state asks. Stand-in
// until issue 162.
void UpdateMenus();
// The pop-up menu of the items at a point: the item chosen (from 1), 0
// when none. Stand-in until issue 163: nothing is chosen.
int16_t SelectPopUpMenuItem(const std::vector<std::string>& items, Point where);

// ---- Network ----
// The score-sharing client's side of the server mode as it starts: no
// server can be reached, so the first poll finds a server error and the
// mode switches itself off. The program's entry puts the network's job
// fetch and publication in; the sharing window's log line stays a stand-in
// until the window issue.
ServerNetwork StandInServerNetwork();
