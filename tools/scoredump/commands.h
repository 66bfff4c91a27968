// The commands of scoredump, each given the arguments after its option;
// each returns the program's exit code.
#pragma once

int ScriptCommand(int argc, char** argv);
