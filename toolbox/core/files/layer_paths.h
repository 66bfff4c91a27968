// Inside the file and folder code: the current folder taken and put back as
// a path, for calls that must leave it as they found it even when the
// folder they found has gone meanwhile.
#pragma once

#include <string>

std::string TakeLayerCurrentFolder();
void PutBackLayerCurrentFolder(const std::string& folder);
