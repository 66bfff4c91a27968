// Files written beside their destination and renamed over it only when
// complete, so that a failed save never touches an earlier file.
#pragma once

#include <string>

// Writes the destination (a system path) through a new file beside it that
// writer fills by the path it is given, renamed over the destination only
// when writer succeeded; the new file is unnamed where the system allows,
// so that a process killed while it writes leaves nothing behind. False,
// the destination untouched and no new file left, on any failure.
bool WriteFileBeside(const std::string& destination, bool (*writer)(const char* path, void* data), void* data);
// The absolute path the layer's file calls open for path: a relative path
// counts from the layer's current folder, not the process's. Empty when it
// does not resolve. The file beside and the rename must both use it.
std::string LayerFilePath(const std::string& path);

// The pieces both ways of writing beside share, ReplaceFileContents too.
// The new file beside target (a system path), open for reading and
// writing: unnamed where the system allows, so that it vanishes with a
// process killed while it writes; else named after target and the process
// (returned in named), so that RemoveStaleReplacements can tell whether its
// writer has ended. What ended writers left beside target is removed
// first. -1 when the folder takes no new file.
int OpenFileBeside(const char* target, std::string* named);
// The path that opens the file beside again.
std::string FileBesidePath(int fd, const std::string& named);
// The written file beside takes target's place in one rename; the
// descriptor stays open for the caller to close.
bool PutFileBesideInPlace(int fd, const std::string& named, const char* target);
// A named file beside is removed; an unnamed one goes when it is closed.
void DiscardFileBeside(const std::string& named);
