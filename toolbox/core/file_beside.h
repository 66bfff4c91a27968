// Files written beside their destination and renamed over it only when
// complete, so that a failed save never touches an earlier file.
#pragma once

#include <string>

// A new, empty file beside the destination, made only for this save, with
// the permissions a plain new file would have; "" when the folder takes none.
std::string NewFileBeside(const std::string& destination);
// The absolute path the layer's file calls open for path: a relative path
// counts from the layer's current folder, not the process's. Empty when it
// does not resolve. The file beside and the rename must both use it.
std::string LayerFilePath(const std::string& path);
