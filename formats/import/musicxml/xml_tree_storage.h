// What the tree's files share of its storage: strings copied into blocks
// of the memory manager.
#pragma once

// A copy of the C string in a new block; none when it cannot be made.
char* CopyXMLString(const char* s);
