// The commands of scoredump, each given the arguments after its option;
// each returns the program's exit code.
#pragma once

#include <string>
#include <vector>

#include "engine/model/model_records.h"

// Alerts go to standard error as "scoredump: <text>" from here on.
void SendAlertsToStandardError();
// Texts are measured in the installed fonts, as the program measures them.
void UseInstalledFonts();
// Alerts to standard error, the installed fonts, then PATH opened as the
// program opens files; false, after a message and with the document freed,
// when it cannot be opened or holds no score.
bool OpenDumpedScore(MusicDocument* document, const char* path);

// TEXT as a JSON string: quotes, backslashes and control characters escaped,
// bytes that start no valid UTF-8 character replaced by U+FFFD.
std::string JsonQuoted(const char* text);

// --script FILE: builds a score from a line script and prints it as JSON;
// `beforeDump`, when given, works on the score first (false stops the run);
// a prepared score also shows its time division and its staves' owners.
int ScriptCommand(int argc, char** argv, bool (*beforeDump)(Partition score) = nullptr, bool prepared = false);

// --prepare FILE: the score of --script as playback prepares it: bar-repeat
// signs written out into hidden copies, ornaments prepared and the export
// resolutions computed.
int PrepareCommand(int argc, char** argv);

// The score as JSON; `moreKeys`, when given, prints further keys of the
// top object, each beginning with ",\n  "; a prepared score also shows its
// time division and its staves' owners.
void DumpScore(MusicDocument* document, Partition score, void (*moreKeys)(Partition score) = nullptr,
               bool prepared = false);

// [--skeleton] FILE: a MusicXML (.xml, .musicxml) or MXL file imported as
// the program opens it, dumped with its bar map; 1 when the import fails.
// `beforeDump`, when given, works on the score first (false stops the run).
int ImportCommand(int argc, char** argv, bool (*beforeDump)(Partition score) = nullptr);

// --staff-records FILE: the score of --script, or of a MusicXML or MXL
// file as the import dumps it, after every staff has been written to a
// memory stream and read back.
int StaffRecordsCommand(int argc, char** argv);

// --xml-query PATH FILE: the number of elements of the file's element tree
// that match the path, as {"count": n}; 1 when the file does not parse,
// 2 for wrong arguments.
int RunXmlQueryCommand(int argc, char** argv);

// --chord TEXT: the chord symbol read from TEXT, the name written back from
// it ("name") and the five pitches of its tones ("tones", -1 for none), as
// JSON; 2 for wrong arguments.
int ChordCommand(int argc, char** argv);

// --page-objects FILE FOLDER: the page objects of an imported file as JSON,
// each PNG picture written into the folder; 1 when the import or a write
// fails, 2 for wrong arguments.
int PageObjectsCommand(int argc, char** argv);

// --pages FILE: the score laid out in print view 2, its pages with their
// systems as JSON at 72 dpi; 1 when the file does not open, 2 for wrong
// arguments.
int PagesCommand(int argc, char** argv);

// The script lines of the automatic accompaniment ("grid", "gridpart",
// "pattern", "track", "pnote", "use"); false with the error's text for a
// bad line.
bool IsAccompanimentLine(const std::string& command);
bool RunAccompanimentLine(Partition score, const std::vector<std::string>& words, std::string* error);

// The script lines of play rules and chord-symbol lines ("rule", "chords",
// "chordplay", "naming"); false with the error's text for a bad line.
bool IsPlayRuleLine(const std::string& command);
bool RunPlayRuleLine(Partition score, const std::vector<std::string>& words, const std::string& line,
                     std::string* error);

// WORD as a whole decimal number from LOW to HIGH; false for anything else.
bool ScriptInteger(const std::string& word, long low, long high, long* value);

// The script line that gives a staff an instrument family ("family"); false
// with the error's text for a bad line.
bool IsFamilyLine(const std::string& command);
bool RunFamilyLine(Partition score, const std::vector<std::string>& words, std::string* error);

// --chord-grid FILE [CELLS]: the score of a file with a chord grid of one
// line per bar, CELLS automatic cells each (the bar's numerator by
// default), analysed, as JSON "grid"; 1 when the file does not open, 2 for
// wrong arguments.
int ChordGridCommand(int argc, char** argv);

// --fingering FILE: for each tablature staff of the file, one line per note
// "staff tick key string fret" as the string assignment gives them with
// the staff's family settings; 1 when the file does not open, 2 for wrong
// arguments.
int FingeringCommand(int argc, char** argv);
