// The application's side of the user interface back-end: trace lines to the
// log window (or the job's console), messages to the job's console or
// signal file, the recognition's progress in its document window.
#pragma once

// Installs it; called once at start, with the other hooks.
void InstallUserInterface();
