// Small file routines of the shell. A whole file into a handle is the
// toolbox's ReadFileToHandle.
#pragma once

// True when the file opens for reading in that folder.
bool FileExistsInFolder(const char* folder, const char* fileName);
// Compares two files byte by byte, logging what it compares and the first
// difference (one file ending before the other is one); true when both
// open and are equal.
bool CompareFiles(const char* first, const char* second);
