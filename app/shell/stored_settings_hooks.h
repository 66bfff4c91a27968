// The document window's side of the settings stored in a PDF: its
// annotations, its modified marks and the user's side-file folders, handed
// to the settings code below.
#pragma once

// Fills the settings' hooks.
void InstallStoredSettingsHooks();
