// The process as the toolbox's start-up sees it: its id and its end, the
// per-user runtime folder, the single-instance guard with the channel to a
// running instance, and the creation of a file that must be new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

uint32_t PlatformProcessId();

// Ends the process: the routines of PlatformAtExit run, buffered output is
// written out.
[[noreturn]] void PlatformExit(int code);

// The per-user runtime folder for locks and sockets: $XDG_RUNTIME_DIR when
// it names a folder of this user closed to others, else the private
// temporary folder of the folder table. False when neither can be had.
bool PlatformRuntimeFolder(char* buffer, size_t capacity);

enum class PlatformNewFile { kWritten, kExists, kFailed };
// Creates a new file (mode 0600) and writes the bytes into it; never opens
// an existing file nor follows a link. A file that could not be written
// whole is removed.
PlatformNewFile PlatformWriteNewFile(const char* path, const void* bytes, size_t count);
// Opens a new file (mode 0600) for writing in pieces; null when the name
// exists already (also as a link) or cannot be created.
std::FILE* PlatformCreateNewFile(const char* path);
// Makes a new folder closed to everyone else (mode 0700) inside parent,
// named prefix and six random characters; its path (without a trailing
// '/') goes into buffer. False when none could be made.
bool PlatformMakePrivateFolder(const char* parent, const char* prefix, char* buffer,
                               size_t capacity);

// ---- The single-instance guard ----
// One instance per user and name: a lock file held for the life of the
// process, and a datagram socket on which the holder receives short
// messages (message number and parameter) from later instances. Both live
// in the runtime folder.

enum class PlatformInstanceClaim {
  kFirst,         // this process holds the guard and listens
  kOtherRunning,  // another process holds it
  kFailed,        // no guard could be set up
};
PlatformInstanceClaim PlatformClaimInstance(const char* name);
// Sends one message to the holder of the guard of that name; false when it
// cannot be delivered.
bool PlatformSendToInstance(const char* name, uint32_t message, uint32_t parameter);
// Takes the next message sent to this process, without waiting; false when
// none is waiting. Datagrams that are not messages of this layer are dropped.
bool PlatformReceiveFromInstance(uint32_t* message, uint32_t* parameter);
// Gives the guard up: the socket is removed and the lock released.
void PlatformReleaseInstance();
