// Gives the PDF capture, which sits below the application, the shell's
// error lines, interface strings, preferences and recognition options.
#pragma once

void InstallCaptureServices();
