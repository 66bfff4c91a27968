// Gives the PDF capture, which sits below the application, the shell's
// preferences, folders and recognition options.
#pragma once

void InstallCaptureServices();
