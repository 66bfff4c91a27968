// The program's folders, the folders kept per kind of file, and small file
// routines of the engine: whole files into handles and back, extensions,
// files in the user-settings folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolbox/core/folders.h"

// Folder IDs of the program's folders, 0 until CreateProgramFolders (the
// user-settings folder is set by the application).
struct ProgramFolders {
  int32_t dataRoot;
  int32_t data;
  int32_t fonts;
  int32_t rsrc;
  int32_t zazevud;
  int32_t models;
  int32_t staves;
  int32_t engraver;
  int32_t icons;
  int32_t graph;
  int32_t fxs;
  int32_t tlvSynth;
  int32_t guitars;
  int32_t necks;
  int32_t voices;
  int16_t voicesVolume;
  int32_t languages;
  int32_t orvanelData;
  int32_t userSettings;  // the log and "chemins.cfg" live here
};
extern ProgramFolders gProgramFolders;

void CreateProgramFolders();
OSErr EnterOrCreateSubFolder(const char* name);
void SetVoicesFolderCurrent();
char* GetAppFolderPath(char* buffer);  // buffer of kFolderPathSize

// ---- Key folders ----
void GetKeyFolder(uint32_t key, int16_t* volume, int32_t* folderID);
void MakeKeyFolderCurrent(uint32_t key);
void SetKeyFolderToCurrent(uint32_t key);
// The folder MakeKeyFolderCurrent chose for the next open or save dialog.
extern int32_t gDialogInitialFolder;
// The key table is read from "chemins.cfg" on first use; this forgets it
// so that the next GetKeyFolder reads the file again.
void ForgetKeyFolders();

// ---- Small file routines ----
Handle ReadFileToHandle(const char* path);
bool WriteHandleToFile(const char* path, Handle h);
void ReplaceExtension(char* name, const char* extension);
bool HasExtension(const char* name, const char* extension);
void SplitExtension(const char* path, char* base, char* extension);
FILE* OpenInLogFolder(const char* name, const char* mode);
