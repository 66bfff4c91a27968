// Inside the file and folder code: the current folder taken and put back as
// a path, for calls that must leave it as they found it even when the
// folder they found has gone meanwhile.
#pragma once

#include <string>

std::string TakeLayerCurrentFolder();
void PutBackLayerCurrentFolder(const std::string& folder);
// SetCurrentDirectoryUtf8 for a path ResolveLayerPath gave already, which
// resolves to itself: 0, or -1 when it is no folder. The buffer may lose
// its trailing '/'.
int SetResolvedCurrentFolder(char* resolved);
