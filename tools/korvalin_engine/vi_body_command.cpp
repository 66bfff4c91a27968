// korvalin-engine vi-body P.vph P.vpl OUT.wav [--rate HZ] [--gain OUT.txt]:
// the body of a physical preset prepared as the sound model prepares it,
// with the playing-mode preset's slap table; the impulse written as a mono
// 32-bit float WAV and, on request, the gain table as text lines
// "frequency gain".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/virtual/body_model.h"
#include "audio/instruments/virtual/virtual_instrument.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/program_folders.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"
#include "tools/korvalin_engine/virtual_presets.h"

namespace {

constexpr uint16_t kWaveFormatFloat = 3;

void Append16(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 2; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Append32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendTag(std::vector<uint8_t>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

// The non-PCM form: an 18-byte format and a fact chunk with the frames.
bool WriteFloatWave(const char* path, uint32_t rate, const float* samples, int32_t count) {
  const auto dataBytes = static_cast<uint32_t>(count) * 4;
  std::vector<uint8_t> out;
  AppendTag(&out, "RIFF");
  Append32(&out, 4 + 26 + 12 + 8 + dataBytes);
  AppendTag(&out, "WAVE");
  AppendTag(&out, "fmt ");
  Append32(&out, 18);
  Append16(&out, kWaveFormatFloat);
  Append16(&out, 1);
  Append32(&out, rate);
  Append32(&out, rate * 4);
  Append16(&out, 4);
  Append16(&out, 32);
  Append16(&out, 0);
  AppendTag(&out, "fact");
  Append32(&out, 4);
  Append32(&out, static_cast<uint32_t>(count));
  AppendTag(&out, "data");
  Append32(&out, dataBytes);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &samples[i], 4);
    Append32(&out, bits);
  }
  return WriteFileBytes(path, out);
}

bool WriteGainTable(const char* path, const BodyModel& body) {
  std::string text;
  const int32_t span = 2 * body.tableSize - 2;
  char line[64];
  for (int32_t i = 0; i < body.tableSize; ++i) {
    const double frequency = span > 0 ? i * 44100.0 / span : 0.0;
    std::snprintf(line, sizeof line, "%.9g %.9g\n", frequency, static_cast<double>(body.gainTable[i]));
    text += line;
  }
  return WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int PrepareAndWrite(ScoreInstrument* instrument, const char* physical, const char* playing, const char* output,
                    float rate, const char* gainPath) {
  if (!LoadVirtualPresets(instrument, physical, playing)) return 1;
  VirtualInstrument* record = instrument->virtualInstrument;
  BodyModel& body = record->body;
  body.preparedRate = rate;
  if (!PrepareBody(&body) || !BuildSlapTable(record)) {
    std::fprintf(stderr, "korvalin-engine: the body of \"%s\" cannot be prepared\n", physical);
    return 1;
  }
  if (body.impulseLength <= 0) {
    std::fprintf(stderr, "korvalin-engine: the body of \"%s\" has no impulse\n", physical);
    return 1;
  }
  if (!WriteFloatWave(output, static_cast<uint32_t>(rate), body.impulse, body.impulseLength)) return 1;
  if (gainPath && !WriteGainTable(gainPath, body)) return 1;
  std::printf("impulse %d onset %d peak %d slap %d\n", static_cast<int>(body.impulseLength),
              static_cast<int>(body.impulseOnset), static_cast<int>(body.impulsePeak),
              static_cast<int>(body.slapLength));
  return 0;
}

}  // namespace

int ViBodyCommand(int argc, char** argv) {
  if (argc < 3) return Usage("vi-body");
  const char* physical = argv[0];
  const char* playing = argv[1];
  const char* output = argv[2];
  if (!HasExtension(physical, "vph") || !HasExtension(playing, "vpl")) return Usage("vi-body");
  long rate = 44100;
  const char* gainPath = nullptr;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage("vi-body");
    if (std::strcmp(argv[i], "--rate") == 0) {
      if (!ParseNumber(argv[i + 1], 1, static_cast<long>(kHighestBodyRate), &rate)) return Usage("vi-body");
    } else if (std::strcmp(argv[i], "--gain") == 0) {
      gainPath = argv[i + 1];
    } else {
      return Usage("vi-body");
    }
  }
  SendMessagesToConsole();
  FindProgramFolders();
  auto* instrument = new ScoreInstrument();
  instrument->virtualInstrument = NewVirtualInstrument();
  int result = 1;
  if (instrument->virtualInstrument)
    result = PrepareAndWrite(instrument, physical, playing, output, static_cast<float>(rate), gainPath);
  DisposeVirtualInstrument(instrument->virtualInstrument);
  delete instrument;
  return result;
}
