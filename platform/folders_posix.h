// Folder listings, free space, the user's standard folders and the desktop's
// document opener, as one table of functions chosen once at start. The
// default is POSIX with the XDG folder conventions; tests swap it.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformFolderListing;

// The user's standard folders, each the absolute path without a trailing
// '/', or empty when the system has none.
enum class PlatformStandardFolder {
  Home,         // $HOME
  Config,       // $XDG_CONFIG_HOME, else ~/.config
  Data,         // $XDG_DATA_HOME, else ~/.local/share
  Desktop,      // ~/Desktop
  TemporaryBase,  // $TMPDIR, else /tmp
  ProgramFile,  // the running program's own file
};

struct PlatformFolderOps {
  // Lists a folder's entry names (every name, "." and ".." included);
  // null when the folder cannot be read.
  PlatformFolderListing* (*OpenListing)(const char* folder);
  // The next name, valid until the next call; null at the end.
  const char* (*NextName)(PlatformFolderListing* listing);
  void (*CloseListing)(PlatformFolderListing* listing);
  // Bytes the caller may still write on the file system holding the path;
  // -1 when unknown.
  int64_t (*FreeBytes)(const char* path);
  // Writes the folder's path; false when there is none.
  bool (*StandardFolder)(PlatformStandardFolder which, char* buffer, size_t capacity);
  // Makes (when missing) the user's private temporary folder inside base:
  // owned by the user, mode 0700, not a link. Writes its path; false when
  // a safe folder cannot be had.
  bool (*PrivateTemporaryFolder)(const char* base, char* buffer, size_t capacity);
  // Starts a program found on PATH with the argument vector (argv[0] is the
  // program's name; null-terminated), without a shell and without waiting.
  // True when it started.
  bool (*Spawn)(const char* const* argv);
};

const PlatformFolderOps* PlatformFolders();
// Install another table; null puts the default back. Returns the previous one.
const PlatformFolderOps* SetPlatformFolders(const PlatformFolderOps* ops);
