// The programs the preferences choose to open exported files, set for a
// test apart from the recognition's export kinds, whose count the
// preferences' own kinds would clash with.
#pragma once

#include <string>

// Every export kind opens with the program of that name in the folder
// (absolute, without its final '/').
void OpenExportsWith(const std::string& folder, const char* program);
// Puts back the programs the first OpenExportsWith found.
void ForgetExportOpeners();
