// The application's three folder trees (the installation, the user's
// settings and the user's documents), found or created once at start and
// entered through small routines, and the application's file-name helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"

// Folder ids of the layer (0 while unknown).
struct ApplicationFolders {
  // installation tree
  int32_t installation;
  int32_t data;
  int32_t ocrData;
  int32_t icons;
  int32_t iconsPro;
  int32_t iconsStd;
  int32_t iconsLutrin;
  int32_t rsrc;  // the resources folder
  int32_t system;
  int32_t jingles;
  int32_t fonts;
  int32_t docs;
  // settings tree
  int32_t preferences;  // the system's preferences folder
  int32_t maker;        // "Talvex"
  int32_t settings;     // "Talvex/Korvalin"
  int32_t cache;
  int32_t temporary;
  int32_t glyphes;
  // documents tree
  int32_t userDocuments;  // the user's documents folder
  int32_t makerDocuments; // "Talvex Documents"
  int32_t documents;      // "Talvex Documents/Korvalin"
  int32_t exports;
  int32_t correction;
  int32_t annotations;
  int32_t ocrCorrection;
  int32_t setup;
  // debug tree, only with the debug switch
  int32_t debug;
  int32_t debugFonts;
};
extern ApplicationFolders gApplicationFolders;

// The program's debug switch (typing "debug" in a document window).
extern uint8_t gDebugMode;

// Finds or creates every folder of the three trees, starting from the
// current folder as the installation folder, gives a user without a glyph
// base the shipped one, then makes the installation folder current again. Returns false, after a clear message, when the
// settings tree cannot be made or written, or the installation id cannot be
// had: the caller then ends the process with a non-zero code.
bool SetUpApplicationFolders();
// The parts of it, in its order.
void SetUpSettingsFolders();
void SetUpDocumentFolders();
void SetUpDebugFolders();
// Hands the folders the PDF capture reads and writes down to it; each part
// of the set-up does it for the folders it made.
void ShareCaptureFolders();
// In the current folder, enters the sub-folder of that name or creates and
// enters it; stores its id (0 when neither worked); makes the previous
// folder current again. Returns the creation error, 0 when none.
OSErr GetOrCreateSubfolder(const char* name, int32_t* folderID);

// Each makes its folder current when its id is known, and does nothing
// otherwise.
void EnterSettingsFolder();
void EnterSetupFolder();
void EnterExportFolder();
void EnterGlyphesFolder();
void EnterRsrcFolder();
void EnterInstallationFolder();
// The temporary folder found at start-up made current again, after an
// export worked elsewhere (nothing when none was found).
void RestoreSavedFolder();
// 0 when the debug fonts folder is not set.
int32_t EnterFontsDebugFolder();
// The user's documents folder, then "Talvex Documents/KorvalinDemos" below it.
void EnterDemosFolder();

// The full path of a folder id ending in '/' (empty when unknown) into a
// buffer of kFolderPathSize bytes.
char* GetApplicationFolderPath(int32_t folderID, char* buffer);

// Replaces what follows the last '.' by extension; with no extension the
// name is cut at its last '.'; a name without '.' gets "." and the extension
// (and is left alone without one). name holds capacity bytes; the result is
// cut to fit.
void SetFileExtension(char* name, size_t capacity, const char* extension);
// Splits at most the first 780 characters of name at the last '.': the
// base without the dot and the extension without it (each out may be null;
// each holds 781 bytes). No '.': the whole name and an empty extension.
void SplitFileExtension(const char* name, char* base, char* extension);
// The file's size in bytes; 0 when it cannot be opened.
int64_t GetFileSize(const char* path);
// Copies a file byte by byte into the target folder, replacing a file of
// that name (through a temporary file and one rename). True at once when
// source and target are the same; true only when the copy was written.
bool CopyFileToFolder(const char* sourceFolder, const char* sourceName, const char* targetFolder,
                      const char* targetName);

// The application's splitting of a raw command line: characters of code 32
// or less separate; an argument beginning with a double quote runs to the
// next double quote (both excluded). Entry 0 is "program"; at most
// kMaxCommandLineArguments entries (the rest is dropped). Each argument is
// a block of its own: free the vector with DisposeCommandLine.
constexpr int kMaxCommandLineArguments = 1000;
bool SplitApplicationCommandLine(const char* commandLine, int* count, char*** vector);
void DisposeCommandLine(int count, char** vector);

// At exit: deletes every "*.tmp" of the "Temporary" folder, stopping at the
// first that cannot be deleted.
void DeleteTemporaryFiles();
