// The commands of scoredump, each given the arguments after its option;
// each returns the program's exit code.
#pragma once

// --script FILE: builds a score from a line script and prints it as JSON.
int ScriptCommand(int argc, char** argv);

// --xml-query PATH FILE: the number of elements of the file's element tree
// that match the path, as {"count": n}; 1 when the file does not parse,
// 2 for wrong arguments.
int RunXmlQueryCommand(int argc, char** argv);
