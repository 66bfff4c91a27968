// The toolbox initialisation the application calls once its own start-up
// begins, and the process services the layer offers afterwards: the layer's
// INI file "WVEMO.INI" with its usage statistics, the system queries, the
// caret and double-click times, the start-up messages, the scrap file path
// and the keyboard layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// ---- The INI file ----
constexpr char kIniFileName[] = "WVEMO.INI";
// A larger file is not the layer's: it is neither read nor rewritten.
constexpr size_t kMaxIniFileSize = 1 << 20;

// The folder the preferences folder is made in: the user's configuration
// folder, or the program's folder in portable operation; empty when none.
std::string PreferencesBaseFolder();
// The INI file's path in the preferences folder (made when missing). False,
// with the bare name in the buffer, when there is no preferences folder;
// the INI calls then read nothing and write nothing.
bool GetIniFilePath(char* buffer, size_t capacity);
// The value of the key in the section (both compared ignoring ASCII case),
// blanks around it and one pair of enclosing quotes removed; the default
// when the key is missing or the file cannot be read. At most size - 1
// bytes are copied and the text is always terminated. Returns the length
// copied.
int32_t GetIniString(const char* section, const char* key, const char* defaultValue,
                     char* buffer, int32_t size);
// The integer the key's value starts with, in the application's section; 0
// when there is none.
int32_t GetIniInt(const char* key);
// Writes the key through a new file and one rename, so the file is never
// left half written. False when it cannot be written, or when a name or the
// value holds a line end (or a name an '=' or ']').
bool PutIniString(const char* section, const char* key, const char* value);
// Several keys of one section in one rewrite, leaving the file as the same
// PutIniString calls in order would: a value refused alone is skipped. True
// when every value was written.
struct IniValue {
  const char* key;
  const char* value;
};
bool PutIniStrings(const char* section, const IniValue* values, size_t count);
// The INI file is read once a run (and kept as the run writes it); after
// this the next read takes it from the disk again.
void ForgetIniFile();

// ---- Usage statistics (the application's section of the INI file) ----
// Counts the run, marks it as running, and reads the frame rectangle kept
// by the last normal end, fitted to the screen. True when one was stored.
bool StartUsageStatistics(Rect* frame, bool* maximised);
// The run ended normally: the frame rectangle, the total running time and
// the complete-run mark are written.
void SaveUsageStatistics(const Rect* frame, bool maximised);
void ReadUsageStatistics(int32_t* seconds, int32_t* runs, int32_t* crashes);
// The rectangle kept as left, top, right, bottom in layer units, fitted to a
// screen of that size (the rules of StartUsageStatistics).
void FitFrameToScreen(Rect* frame, int32_t screenWidth, int32_t screenHeight);

// ---- System queries ----
// major * 256 + minor of the Windows interfaces the layer stands in for.
uint16_t GetWindowsVersionCode();
// name and number receive at least 16 bytes each; number may be null.
void GetWindowsVersionName(char* name, char* number);
void WindowsVersionNameOf(uint16_t code, char* name, char* number);
// buffer receives at least 16 bytes.
void GetDefaultThemeName(char* buffer);
void DefaultThemeNameOf(uint16_t code, char* buffer);
// Never: the layer runs natively.
bool IsRunningOnWine();
// The largest free range of the address space, at most INT32_MAX.
int32_t GetLargestFreeBlock();

// The processor speed index: MHz * 150 - 10000, kept within 3000..0xFFFF;
// 0 when the speed cannot be read.
uint16_t GetProcessorMHz();
uint16_t ProcessorSpeedIndexOfMHz(uint32_t megahertz);
// The "cpu MHz" of the first processor in /proc/cpuinfo text; 0 when none.
uint32_t CpuInfoMegahertz(const char* text, size_t length);
// Stores the speed index: GetProcessorMHz, else a measured one.
void MeasureProcessorSpeed();
extern uint16_t gProcessorSpeed;
extern uint16_t gProcessorSpeedChecksum;

// In ticks (1/60 s), asked once and kept.
int16_t GetCaretTime();
int16_t GetDblTime();

// The private scrap file "ClpBoard.srp" in the preferences folder; the
// bare name when there is none.
void GetScrapFilePath(char* buffer, size_t capacity);

// The open dialog for one text made of the title, '|' and the filter (no
// filter without a bar); a null or empty text gives the system's title and
// no filter.
struct StandardFileReply;
void StandardGetFileWithPrompt(const char* titleAndFilter, Point where, StandardFileReply* reply);

// ---- Start-up messages ----
// Collected while starting; shown in one alert at process exit.
void AppendStartupMessage(const char* text);
void ShowStartupMessages();
// The text collected so far (each message ended with CR LF); empty when none.
const char* StartupMessagesText();

// ---- Keyboard layout ----
// The 'KCHR' resource of the current layout, detached from its file.
extern int16_t gKeyboardLayoutID;
extern Handle gKeyboardLayout;
bool LoadKeyboardLayout();

// ---- Cursors ----
// 16 rows of image and of mask, and the hot spot. A record whose first two
// image words hold kSystemCursorMark stands for the system cursor whose
// kind the first two mask words hold.
struct Cursor {
  uint16_t data[16];
  uint16_t mask[16];
  Point hotSpot;
};
constexpr uint32_t kSystemCursorMark = 0xC0DEF0CA;

// ---- Symbol-font ids (section "Fontes") ----
constexpr int kSymbolFontCount = 26;
struct SymbolFontDefault {
  const char* name;
  uint16_t id;
};
extern const SymbolFontDefault kSymbolFontDefaults[kSymbolFontCount];
// The ids as read, in the order of kSymbolFontDefaults.
extern uint16_t gSymbolFontIds[kSymbolFontCount];
// Writes the default hexadecimal id of every font whose key is missing or
// shorter than 4 characters, and keeps the ids read.
bool InitSymbolFontOffset();

// ---- The initialisation ----
// What the initialisation asks of the graphics, the window layer and the
// appearance, which sit above the core, goes through gWindowLayerHooks
// (window_layer.h); its headless defaults draw nothing and make no windows,
// the palette only checked for presence.

// Initialisations run so far.
extern int32_t gToolboxInitCount;
// Whether the system smooths font edges, as asked at initialisation.
extern uint8_t gFontSmoothing;

// The toolbox initialisation: resource files, window classes and frame
// window, theme, cursor, keyboard layout and processor speed. A missing
// "WInit.rsr" or standard palette ends the process with exit status 1.
void InitToolbox(int16_t showCommand);
