// The application's resource files, the interface language and the
// accessors of the application's string lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox/core/memory.h"
#include "toolbox/core/resources.h"

// String lists read through the accessors.
enum : int16_t {
  kAppStringList = 1000,
  kNetStringList = 1004,
  kInstrumentNameList = 128,
};
// Strings of a language's own list (its id is the language code).
enum : int16_t {
  kLanguageMainFileString = 1,
  kLanguageVersionWarningString = 6,
  kLanguageSecondFileString = 8,
};

// The interface language: -1 while none is chosen, 0 French, 1 the default.
extern int16_t gInterfaceLanguage;
// The version of "KorvalinUN.rsr" that language files must match.
extern uint16_t gReferenceResourceVersion;
// The open language files, negative when not open.
extern int16_t gLanguageMainFile;
extern int16_t gLanguageSecondFile;

// Opens "AllUniversal.rsr" and "KorvalinUN.rsr" from the resources folder and
// takes the reference version. A file that cannot be opened is reported with
// ReportLetalError ("Ressource file not found"); the result is then false,
// so that the caller can end with a non-zero code.
bool OpenApplicationResources();
// Makes the resources folder current (it is left so), gives the name the
// extension "rsr" and opens it from there; without a resources folder, from
// the layer's usual folders (current, program, toolbox). The reference
// number, negative on failure.
int16_t OpenResourceFileInRsrcFolder(const char* name);
// The first big-endian 16-bit value of 'Rver' 128 of that file; 0 when none.
uint16_t GetResourceFileVersion(int16_t refNum);

// The system's language (LC_ALL, LC_MESSAGES, LANG: "fr" gives 0, anything
// else 1), then "Langue.cfg" of the settings folder when it exists (01 02
// then the code big-endian, any other start gives -1). True when the
// resulting code is not negative.
bool ReadLanguageChoice();
// Writes the 4 bytes of "Langue.cfg" (replacing the file); false when it
// could not be written.
bool SaveLanguageChoice();
// The system's language as ReadLanguageChoice takes it: 0 French, else 1.
int16_t SystemLanguageCode();

// Opens the language's main and second files; true when the main file opened
// and its version matches the reference.
bool OpenLanguageResources();
// Shows string 6 of the language's list, at most once every 1200 ticks.
void WarnLanguageVersion();
bool IsLanguageAvailable(int16_t code);
// Switches to the language; on failure goes back to the previous one. False
// (after "Language resource error !") when neither can be opened: the
// caller ends the process with a non-zero code.
bool SetInterfaceLanguage(int16_t code);
// Closes both language files.
void CloseLanguageResources();

// The accessors of the raw strings share one buffer, which the next call
// overwrites; a missing string gives "". Strings to show in UTF-8 come from
// InterfaceString (toolbox/core/resources.h).
const char* GetAppString(int16_t n);
const char* GetNetString(int16_t n);
int16_t CountInstrumentNames();

bool ResourceExists(ResType type, int16_t id);

// The short version text of 'vers' 1, and with the long form " Build " and
// the build number in upper-case hexadecimal. False when the text holds the
// byte 167 (a test version) or there is no 'vers' 1 (destination empty).
// destination holds at least 256 bytes.
bool GetApplicationVersionString(char* destination, bool shortForm);
// The build number of a build date: ((month + 12 * year - 24071) * 32 + day)
// * 24 + hour, month 0 for January.
long BuildNumber(int year, int month, int day, int hour);
// The same for the date and time at which the program was built.
long ProgramBuildNumber();
// GetApplicationVersionString in the long form.
void GetVersionText(char* destination);
