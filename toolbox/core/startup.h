// The program's entry from the system up to the program's main entry: the
// start-up folder and the program folder, the marker files, the single-
// instance guard with the hand-over of file names to a running instance, the
// periodic timer, and argc and argv in handles.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/core/memory.h"

// The program's main entry: gets the argument count and vector (the program
// path first, then the arguments as UTF-8) and ends the process itself.
using ProgramMainEntry = int (*)(int argc, char** argv);

// Runs the start-up steps in order and calls the main entry with the
// argument handles. Returns only if the main entry does.
int WinMain(int argc, char** argv, ProgramMainEntry mainEntry);

// ---- Process globals set at start-up ----
constexpr int kStartupFolderCapacity = 1024;  // up to 1023 bytes and the NUL
constexpr int kModulePathCapacity = 1024;

// The current folder when the process started.
extern char gStartupFolder[kStartupFolderCapacity];
// The folder of the program file; it becomes the current folder.
extern char gProgramFolder[kModulePathCapacity];
// 1: file names are UTF-8 throughout (always so here).
extern uint8_t gWideCommandLine;
extern uint8_t gUnicodeAvailable;
// -1 not yet known, then 1 when "FPUPatch.txt" is in the program folder, else 0.
extern int16_t gFpuPatch;
// 1 when "nomad.txt" is in the program folder: documents and preferences
// then live under the program folder.
extern uint8_t gPortableMode;
// The application's name: window title, single-instance guard, INI section.
extern char gApplicationName[256];
// While set, WinMain runs the single-instance check itself; the
// application clears it before WinMain and checks later.
extern uint8_t gSingleInstanceCheck;
// The number of the layer's message to a running instance.
extern uint16_t gVemoMessage;
// The timer period in milliseconds, 0 when no timer runs.
extern uint16_t gTimerPeriod;
extern uint8_t gTimerStarted;
// argv as two handles: the NUL-terminated arguments back to back, and one
// pointer per argument into them.
extern Handle gArgvStrings;
extern Handle gArgvPointers;

// Requests of the layer's message to a running instance.
enum : uint32_t {
  kVemoActivate = 1,
  kVemoOpen = 2,
  kVemoPrint = 3,
};

// ---- Start-up steps ----
void LoadUnicodeApi();
void CheckFpuPatchFile();
void DetectPortableMode();
// Copies at most 255 bytes; an empty name gives "Talvex Application".
void SetApplicationName(const char* name);

// The full path of the program file; false (and empty) when unknown.
bool GetModulePathUtf8(char* buffer, int capacity);
// The program file's name without its folder, in a static buffer.
const char* GetProgramFileName();

// Shows the alert of a timer that did not start (period 0).
void ReportTimerStart(uint16_t period);

// ---- Command line ----
// The arguments after the program name as one text: arguments holding a
// blank are put in double quotes. Consumed (emptied) once handed over.
const char* GetStartupCommandLine();
void SetStartupCommandLine(int argc, char** argv);
void ClearStartupCommandLine();

// The longest argument the splitter keeps; longer ones are cut to it.
constexpr int kMaxArgumentBytes = 2047;
// Splits a command line: blanks separate, single or double quotes group (the
// quote characters are dropped). Each argument is appended with its NUL to
// the strings handle (under the memory lock). Returns the number appended,
// or -1 when memory ran out.
int SplitCommandLine(const char* commandLine, Handle strings);
// Builds the two argv handles: the program path, then the arguments. Both are
// complete before the pointers are taken. Returns argc, or -1 on failure
// (nothing left allocated).
int BuildArgumentHandles(const char* programPath, int argc, char** argv, Handle* strings,
                         Handle* pointers);

// ---- Single instance and hand-over ----
// True when another instance runs and has been told (activate, then the
// command line handed over): the caller ends the process.
bool FindRunningInstance();

// Where a hand-over goes: sends the layer's message with its request and
// parameter; false when it cannot be delivered.
using VemoMessageSender = bool (*)(uint32_t request, uint32_t parameter);

// Reads a hand-over command line: the last name (a double-quoted token, or
// the rest of the line) into name, and the request (kVemoOpen, or kVemoPrint
// for "/p"). An unknown "/x" option shows "Unknown parameter in command
// line". A token beginning with '/' and longer than two characters is a
// path. Returns false when there is no name.
bool ParseHandOverCommandLine(const char* commandLine, std::string* name, uint32_t* request);
// The folder of the hand-over files: the preferences folder, created when
// missing.
bool GetHandOverFolder(char* buffer, int capacity);
// Writes the name with its NUL into the first free "%08x.tmp" of the folder;
// the number found goes to number. Never overwrites a file.
bool WriteHandOverFile(const char* folder, const char* name, uint32_t* number);
// Hands the command line over: parses it, writes the name (made absolute from
// the start-up folder) into the hand-over file and sends the request with the
// file's number. False when nothing was handed over.
bool HandOverCommandLine(const char* commandLine, VemoMessageSender send);
