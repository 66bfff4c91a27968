// The document window's side of the settings stored in a PDF: its
// annotations, its modified marks, the user's side-file folders and the
// preferences, handed to the settings code below.
#pragma once

// Fills the settings' hooks.
void InstallStoredSettingsHooks();
