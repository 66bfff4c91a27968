// The commands that make a score's web files, IN OUT [--setup FILE], start
// the program as a command-line job does (the audio tracks need the sound
// base) before their work.
#pragma once

#include <string>

struct MusicDocument;
struct TlvWebOptions;

struct ScoreJobFiles {
  std::string input;   // absolute, from the folder the tool was started in
  std::string output;
  std::string setup;   // empty without "--setup"
};

// Reads the arguments, refuses an OUT that exists and is not a plain file
// (a device, a folder), starts the program and runs work; its exit code,
// or 2 for wrong arguments.
int RunScoreJobCommand(int argc, char** argv, const char* name, int (*work)(const ScoreJobFiles& files));

// The start both web commands share: the --setup options read over the
// defaults and the score opened, a MusicXML or MXL input handed over as
// the recognised text. False after a message, nothing left to free.
bool OpenWebScore(const ScoreJobFiles& files, TlvWebOptions* options, MusicDocument* document);
// Frees what OpenWebScore took.
void CloseWebScore(TlvWebOptions* options, MusicDocument* document);
