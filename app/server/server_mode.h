// The server mode: unattended work for the score-sharing service. Started
// by "-brandel [delay]" when the user's settings hold a server token, it
// asks the server for the next file, converts it, sends the recognised
// score back and asks again after the delay. Everything from the server is
// untrusted: job files go into a private folder made per poll, archive
// members are named afresh, counted and read in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "toolbox/graphics/quickdraw.h"

struct PDFDocument;

// The network side: the score-sharing client fills this table; until it
// exists the stand-ins answer as a server that cannot be reached.
// Table: call up to net/, which calls down into this one.
struct ServerNetwork {
  // Asks the server for the next file and writes it, new, into folder
  // (absolute, ending in '/'); its name without folder goes into fileName.
  // 1 when a file was written, 0 when there is none, another value on a
  // server error.
  int (*FetchServerJobFile)(const char* folder, char* fileName, size_t capacity);
  // Builds the sharing package of a converted score and posts it; true
  // when sent. archiveName is null for a job that was a PDF.
  bool (*PublishConvertedScore)(const char* fileName, const char* archiveName,
                                const char* musicXML, PDFDocument* document);
  // A line for the score-sharing window, when it is open.
  void (*BrandelLog)(const char* line);
};
extern ServerNetwork gServerNetwork;

// True when the file starts with "PK"; closes it.
bool IsZipFile(std::FILE* file);

struct ServerModeState {
  uint8_t on;
  int32_t delay;      // seconds added to every wait after a processed file
  uint32_t nextPoll;  // tick time; 0 polls at the first idle pass
  long jobNumber;     // files sent, for the log lines
  uint8_t jobActive;  // while a poll runs: no alert waits for a person
};
extern ServerModeState gServerMode;

// A server-mode delay in seconds: "%ld" of the text, 0 when it is
// negative or not a number, at most kLongestServerDelay.
int32_t ReadServerDelay(const char* text);
constexpr int32_t kLongestServerDelay = 35791393;  // (delay + 1) x 60 ticks fits 31 bits

// True when the user's settings hold a server token.
bool HasServerToken();

// The "-brandel" start (argv[1] begins with it): refused, with a message,
// without a server token; otherwise message level 2, server mode on, no
// crash report, the delay from argv[2] and its log line.
bool StartServerMode(int argc, char** argv);

// Called on every idle pass; does nothing until the next poll is due.
void PollBrandelServer();
// The idle loop of the server mode until the application's main loop
// exists: polls until the mode is off or the user stops it.
void RunServerIdleLoop();

// Converts the first PDF member of the archive that converts; 1 when one
// did, 0 otherwise.
int ProcessZipJob(const char* archivePath);
// The file name of a member: what follows its last ':', '/' or '\', every
// byte outside ".-()_~", digits and ASCII letters replaced by '_'.
std::string ServerMemberFileName(const char* memberName);

// The package's picture: a new 24-bit pixel map of the first page's stored
// bitmap (null when there is none), and the number of problems the
// recognition reported into problems. The caller disposes the map.
GWorldPtr FirstPageThumbnail(PDFDocument* document, long* problems);

// Largest member written (declared or read) and most members looked at.
extern int64_t gServerMemberLimit;
constexpr long kMostArchiveMembers = 1000;
// Ticks after which an archive's later members are left.
constexpr uint32_t kArchiveTimeLimit = 28800;
