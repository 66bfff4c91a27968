// Bringing the application up, for the interactive program or for a
// command-line job, and the pieces of the start-up it owns: the sound base,
// the font replacement file, the interface colours and the build text.
#pragma once

#include <cstdint>

#include "toolbox/core/events.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/quickdraw_types.h"

// Whether the start-up loads the synthesizer's sound base. A command-line
// job leaves it to the job, which loads it only when it plays or writes
// sound: reading the bank's records is a good part of a short job's start.
enum class SoundBaseAtStart { kLoad, kLeftToJob };

// The start-up, once per process; interactive false before a job. The steps
// report their own failures; a missing resource file or language ends the
// process with a failure after its message.
void InitApplication(bool interactive, SoundBaseAtStart soundBase = SoundBaseAtStart::kLoad);

// The toolbox set-up the application asks for (windows and menus only
// interactively).
void InitToolboxManagers(bool interactive);
// Fills the high-level event handlers, interactively only.
void InstallApplicationHandlers(bool interactive);

// The open-documents handler: opens the one PDF the request names; any
// other file is ignored. Always 0.
OSErr HandleOpenDocumentsEvent(Handle request, void* reply, intptr_t refCon);
// The file of an open-documents request into spec; true when the request
// is whole and names a PDF.
bool ReadOpenDocumentsRequest(Handle request, DocumentSpec* spec);

// Loads the synthesizer's sound base; returns the sound-base flag, which
// stays set once a load has succeeded.
bool LoadSoundBase();
extern uint8_t gSoundBaseLoaded;

// Reads "FontReplace.txt" (its newest copy); a missing file is no error.
void LoadFontReplacementFile();

// The interface colours, installed at start-up.
constexpr int kInterfaceColorCount = 17;
extern const RGBColor* InterfaceColors;
extern const RGBColor kInterfaceColorTable[kInterfaceColorCount];

// The build text of a compilation date and time as the compiler writes them
// ("Mar  9 2018", "15:13:42"); an unknown month counts as 12. The buffer
// holds at least 16 bytes; returns it.
char* BuildTextOf(const char* date, const char* time, char* buffer);
// The build text of this program.
char* GetBuildText(char* buffer);
