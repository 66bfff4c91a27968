// The application's answers to the toolbox's calls upward.
#pragma once

// Installs the application's functions into the toolbox's hook table;
// called first thing at process start.
void InstallApplicationHooks();
