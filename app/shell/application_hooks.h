// The application's answers to the toolbox's calls upward.
#pragma once

// Installs the application's functions into the toolbox's hook table;
// called first thing at process start.
void InstallApplicationHooks();

// The sound banks learn the application's folders and language, then the
// user's sound folder is set up; the start-up calls it once the program's
// folders exist.
void StartSoundFolders();
