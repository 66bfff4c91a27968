// The applications the user chose to open exported files, one per export
// kind: chosen with the open dialog, started on the file after an export.
#pragma once

struct ApplicationEntry;

// Runs the open dialog (in the applications folder, when one is set) for a
// program; true when one was chosen: its file name goes into name
// (kApplicationNameSize bytes), its folder becomes current and the
// applications folder, and the preferences are saved.
bool ChooseApplicationFile(char* name);
// Chooses the application of one kind into its record.
bool ChooseApplicationForKind(ApplicationEntry* record);

// Starts folder + name on the file, with the file as its one argument and
// no shell; true when it started. The current folder is the same after.
bool RunExternalProgram(const char* folder, const char* name, const char* file);

// Hands an exported file to the application chosen for its kind; true when
// one was started. A kind without application, or a file of no export
// kind, is left alone.
bool OpenExportedFile(const char* file);
