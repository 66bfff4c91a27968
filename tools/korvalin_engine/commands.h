// The commands of korvalin-engine, each given the arguments after its name;
// each returns the program's exit code (0 done, 1 failed, 2 wrong
// arguments). main.cpp dispatches on the first argument over the table.
#pragma once

struct EngineCommand {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);
};

// codec lzw|lzh enc|dec, codec mlap dec: standard input to standard output.
int CodecCommand(int argc, char** argv);

// sample IN.wav OUT.wav [--rate HZ] [--bits 8|16] [--kind K]: a mono WAV
// coded with kind K at the rate and depth asked, decoded again, as a WAV.
int SampleCommand(int argc, char** argv);

inline constexpr EngineCommand kEngineCommands[] = {
    {"codec", "codec lzw|lzh enc|dec | codec mlap dec   (standard input to standard output)", CodecCommand},
    {"sample", "sample IN.wav OUT.wav [--rate HZ] [--bits 8|16] [--kind K]", SampleCommand},
};
