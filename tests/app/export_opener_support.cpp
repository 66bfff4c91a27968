/*
 * Fills every entry of the preferences' application table with one program and later puts the
 * earlier entries back from a copy, with gSaved telling whether that copy is valid.
 */
#include "tests/app/export_opener_support.h"

#include <cstdio>
#include <cstring>

#include "app/preferences/preferences.h"

namespace {
bool gSaved = false;
ApplicationEntry gSavedEntries[sizeof gPreferences.applications / sizeof gPreferences.applications[0]];
}  // namespace

void OpenExportsWith(const std::string& folder, const char* program) {
  // A second copy would save the test's own program as the one to restore.
  if (!gSaved) std::memcpy(gSavedEntries, gPreferences.applications, sizeof gSavedEntries);
  gSaved = true;
  for (ApplicationEntry& entry : gPreferences.applications) {
    std::snprintf(entry.folder, sizeof entry.folder, "%s/", folder.c_str());
    std::snprintf(entry.fileName, sizeof entry.fileName, "%s", program);
  }
}

// Without an earlier OpenExportsWith this changes nothing. Clearing the flag lets the next call
// take a fresh copy.
void ForgetExportOpeners() {
  if (gSaved) std::memcpy(gPreferences.applications, gSavedEntries, sizeof gSavedEntries);
  gSaved = false;
}
