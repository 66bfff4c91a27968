// Files written beside their destination and renamed over it only when
// complete, so that a failed save never touches an earlier file.
#pragma once

#include <string>

// A new, empty file beside the destination, made only for this save, with
// the permissions a plain new file would have; "" when the folder takes none.
// Its name carries the process id, and what a run killed while it wrote left
// beside the destination is removed first.
std::string NewFileBeside(const std::string& destination);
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
