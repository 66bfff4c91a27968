#pragma once

// scoredump --xml-query PATH FILE: the number of elements of the file's
// element tree that match the path, as {"count": n}; 1 when the file does
// not parse, 2 for wrong arguments.
int RunXmlQueryCommand(int argc, char** argv);
