// Files of the settings folder: opening one by name, and replacing one
// whole with new contents.
#pragma once

#include <cstdio>

#include "toolbox/core/memory.h"

// Opens a file of the settings folder with a standard mode ("r", "w",
// "rb"...); null when the folder is unknown or the file cannot be opened.
// A file opened for writing is made readable by its owner only.
FILE* OpenSettingsFile(const char* name, const char* mode);

// Opens a file for reading ("r") only when it is a regular file, so that a
// folder, a device or a pipe under a settings name is never read.
FILE* OpenRegularFileForReading(const char* path);
// The same for a file of the settings folder.
FILE* ReadSettingsFile(const char* name);

// Writes the handle's bytes as the file name in folder (ending in '/'):
// into a new file beside it, then renamed over the old one, so that a
// failed write leaves the old file whole. The file is readable by its owner
// only (it may hold a password). False when it failed.
bool ReplaceSettingsFile(const char* folder, const char* name, Handle bytes);
