// Which sound base is loaded, and from where: the user's sound folder keeps
// a working copy of the base installed in the program's sound folder, made
// current again when the installed copy is newer; a sampled base is a
// folder of bank files (".sdb"), a general-MIDI base one bank file.
#pragma once

#include <cstdint>

#include "toolbox/core/folders.h"

// The user's sound folder, set by InitCheminDigitUser (ends in '/'; empty
// until then).
extern char gUserSoundFolder[kFolderPathSize];

// At start, once the program's folders exist: the folder named in
// "PathBase.cfg" of the settings folder, else "ZAZevud/" there, created.
void InitCheminDigitUser();

// Makes the user's copy of the base current, then loads it; true when a
// base was loaded.
bool LoadSoundBanks(const char* name);
// Loads the base of that name from the current folder; true when its main
// bank file could be read.
bool LoadSoundBankFolder(const char* name);
void UnloadSoundBanks();
// After a change of interface language: the preferred bases in turn, then
// the general-MIDI bank installed with the program.
bool SelectSampledBase();

// The kind (GetGMBankIndex, -1 when the file cannot be opened) and version
// of a base in a folder (a layer path ending in '/').
void GetBankFileInfo(const char* folder, const char* name, int16_t* kind, int32_t* version);
// Copies the file from one folder to another through a temporary file;
// true when the whole copy is in place.
bool CopySoundFile(const char* sourceFolder, const char* name, const char* destinationFolder);
