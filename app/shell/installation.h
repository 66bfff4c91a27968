// The local part of the update check: the product code, the installation
// identifier, the choice between an installed data file and its newer copy
// in the "Updates" folder, and Base64. Nothing here uses the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolbox/core/memory.h"

// The short product code (stem of the program log's name, prefix of the
// updates folder).
const char* GetProductCode();
// The 16 hexadecimal digits of "setup.cfg" in the maker's settings folder,
// made once from the clock and the process when the file is missing. ""
// when it can be neither read nor written.
const char* GetInstallationId();
// Reads or makes the identifier; false when it cannot be had.
bool LoadInstallationId();

// Makes and enters "Updates/<code><short version>" in the maker's settings
// folder; 0 or an error code.
OSErr CreatePathUpdates();
// True when the updates folder exists (made when needed) and is current.
bool EnterUpdatesFolder();
// The file of the settings folder that holds the time of the last
// automatic update check.
constexpr char kUpdateCheckFileName[] = "LastUpdateCheck.txt";
// Deletes it, so that the next automatic check is due at once (a new
// version's first run does so).
void ForgetLastUpdateCheck();
// Forgets the updates folder found in this run, so that the next use looks
// for it again (after the settings tree was set up anew).
void ForgetUpdatesFolder();

// Chooses the folder of the copy of a data file to use and leaves it
// current; baseFolder is a folder id or 0. False when no copy was found.
bool SelectDataFileFolder(const char* name, int32_t baseFolder, bool preferSettingsFolder);
// The same choice with the settings folder preferred and the Data folder as
// base; the chosen copy opened "rb", or null. The folder stack is restored.
FILE* OpenNewestDataFile(const char* name);

// Base64 (RFC 4648, '=' padding) of the handle's bytes into a new handle;
// with lineLength above 0 (rounded up to a multiple of 4), CR LF after every
// lineLength characters. The input handle is disposed of. Null on failure.
Handle EncodeBase64Handle(Handle input, int32_t lineLength);
// Replaces text by its Base64 form; false (text unchanged) when the result
// would not fit capacity bytes.
bool EncodeBase64String(char* text, size_t capacity);
