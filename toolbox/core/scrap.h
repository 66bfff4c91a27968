// The scrap: the typed clipboard of cut, copy and paste. Entries follow
// each other in one handle, each [type][length + 4][length][data] with the
// integers little-endian; several entries may share a type and GetScrap
// returns the first. A client may move the scrap to the private file
// "ClpBoard.srp" (UnloadScrap) and back (LoadScrap). The text entries
// 'utxt' (UTF-16, CR line ends) and 'TEXT' (Mac Roman, or Shift-JIS with a
// Japanese interface) are exchanged with the system clipboard when the
// application is activated and deactivated.
#pragma once

#include <cstdint>

#include "toolbox/core/memory.h"

constexpr OSErr noTypeErr = -102;  // no scrap entry of that type
constexpr OSErr scrapIoErr = -1;   // the scrap file could not be read or written
constexpr OSErr scrapWriteErr = -34;

constexpr uint32_t kScrapTextType = 0x54455854;     // 'TEXT'
constexpr uint32_t kScrapUnicodeType = 0x75747874;  // 'utxt'

// Where the entries are.
enum : int16_t {
  kScrapNotUsed = -1,  // until the first call
  kScrapUnloaded = 0,  // in the scrap file
  kScrapLoaded = 1,    // in scrapHandle
};

struct ScrapStuff {
  int32_t scrapSize;    // bytes used in the handle
  Handle scrapHandle;   // null while unloaded or not used
  int16_t scrapCount;   // raised by every ZeroScrap
  int16_t scrapState;
};
const ScrapStuff* InfoScrap();

// Empties the scrap (or, while unloaded, its file) and raises the count; 0.
int32_t ZeroScrap();
// Appends an entry; 0, paramErr for a negative length, -1 after an alert.
OSErr PutScrap(int32_t length, uint32_t type, const void* data);
// The data length of the first entry of that type, its bytes copied into
// destination when given; *offset is the data's offset in the scrap (-1
// when absent). noTypeErr when absent, 0 without a scrap handle, -1 after
// an alert.
int32_t GetScrap(Handle destination, uint32_t type, int32_t* offset);
// Removes every entry of that type, keeping the others in order.
void VemoPurgeScrap(uint32_t type);
// The scrap file into memory: 0, or -1 when it cannot be read or its
// entries do not fit its size.
OSErr LoadScrap();
// The scrap into its file (written beside it, then renamed over it): 0,
// -1 when the file cannot be created, -34 when a byte cannot be written
// (the scrap then stays loaded).
OSErr UnloadScrap();
// Back to the state of a new process, the scrap file left alone (tests).
void ResetScrap();

// ---- The system clipboard ----
// The formats of SetClipboardBytes: Windows Latin bytes and UTF-16 units,
// both with CR LF line ends and optionally ended by a NUL.
constexpr uint32_t kClipboardText = 1;
constexpr uint32_t kClipboardUnicodeText = 13;
// Hands the text to the system clipboard, which keeps one UTF-8 text with
// LF line ends; true when it took it. emptyFirst is kept for the callers'
// sake: the clipboard's one text is always replaced.
bool SetClipboardBytes(uint32_t format, const void* data, int32_t byteCount, bool emptyFirst);
// The clipboard's text into 'utxt' and 'TEXT' (replacing the old ones).
void ImportClipboardToScrap();
// The scrap's 'utxt', else its 'TEXT', onto the clipboard.
void ExportScrapToClipboard();
