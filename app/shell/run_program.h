// Starting another program on a file, as the export commands do to open
// what they wrote in the program the user chose.
#pragma once

// Starts the program with the file as its one argument, without waiting.
// A relative path counts from the current folder; a program named without
// a folder is looked up on PATH. Returns 0, or the negated system error
// code (16 bits) when the program could not be started.
int RunProgram(const char* programPath, const char* filePath);
