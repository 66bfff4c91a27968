// The commands of korvalin-engine, each given the arguments after its
// name; each returns the program's exit code (2 for wrong arguments).
#pragma once

// sample IN.wav OUT.wav [--rate HZ] [--bits 8|16] [--kind K]: a mono WAV
// coded with kind K at the rate and depth asked, decoded again, as a WAV.
int SampleCommand(int argc, char** argv);

struct EngineCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

inline constexpr EngineCommand kEngineCommands[] = {
    {"sample", SampleCommand, "sample IN.wav OUT.wav [--rate HZ] [--bits 8|16] [--kind K]"},
};
