// Files written beside their destination and renamed over it only when
// complete, so that a failed save never touches an earlier file.
#pragma once

#include <string>

// A new, empty file beside the destination, made only for this save, with
// the permissions a plain new file would have; "" when the folder takes none.
std::string NewFileBeside(const std::string& destination);
