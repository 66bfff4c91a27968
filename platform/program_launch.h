// Starting another program on a document, the way the desktop starts one:
// by its argument vector, never through a shell command line, and without
// waiting for it to end.
#pragma once

// argv[0] is the program (a path, or a name looked up on PATH); the vector
// ends with a null. The child is reaped when it ends. Returns 0, or the
// system's error number when the program could not be started.
int PlatformStartProgram(const char* const* argv);
