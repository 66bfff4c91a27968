// ProTracker-family modules (big-endian): 15 or 31 sample headers, the
// order list, the patterns of 4-byte cells and the sample data in sample
// order, read and checked completely before the score is made.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/model/engine_messages.h"
#include "engine/model/score_instruments.h"
#include "engine/model/score_model.h"
#include "formats/import/imported_score_finishing.h"
#include "formats/import/modules/modules_import.h"
#include "formats/import/modules/tracker_song.h"
#include "toolbox/core/byte_reader.h"

namespace {

// Turns a module held in memory into a score in two phases. ReadMODFile first fills the sample
// list, the orders and the cells, checking sizes on the way, and an error there ends the import
// before the document is touched. ImportMOD then scans the tempo range, because its highest value
// sets the time scale that ConvertMODPatterns divides by. The sample staves are made before the
// conversion and handed to it through song.samples, indexed by sample number.
constexpr size_t kSampleHeadersOffset = 20;
constexpr size_t kSampleHeaderSize = 30;
// Follows the title, 31 headers, two bytes and the order list: 20 + 31 * 30 + 2 + 128 = 1080.
constexpr size_t kSignatureOffset = 1080;
constexpr int kOrderSlots = 128;
constexpr int kDefaultSpeed = 6;
constexpr int kDefaultTempo = 125;
constexpr int kMODBaseKey = 77;
// One finetune step: an eighth of a semitone.
constexpr double kFinetuneStep = 1.007246412;

// The values are indexes into the messages of MODErrorText, so the two must change together.
enum MODError { kMODOk = 0, kMODEndOfFile = 4, kMODNoMemory = 6 };

// Lengths and loop positions count bytes, and a loopLength of 0 means no loop. dataOffset is
// relative to the first sample's data while the headers are read and becomes a file position at
// the end of ReadMODFile.
struct MODSample {
  char name[23];
  int16_t number;
  uint32_t length;  // bytes
  int8_t finetune;
  int16_t volume;
  uint32_t loopStart;
  uint32_t loopLength;
  uint64_t dataOffset;
};

struct MODReader {
  ByteReader file;
  int sampleCount;
  std::vector<MODSample> samples;  // listed ones, in file order
  TrackerSong song;
};

struct Signature {
  char text[5];
  int channels;
};
constexpr Signature kSignatures[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8}};

// The channel count of a 31-sample signature, 0 for none.
int SignatureChannels(const uint8_t* s) {
  for (const Signature& known : kSignatures)
    if (std::memcmp(s, known.text, 4) == 0) return known.channels;
  const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  // One digit covers 4 to 9 channels: "6CHN" gives 6.
  if (digit(s[0]) && std::memcmp(s + 1, "CHN", 3) == 0 && s[0] >= '4') return s[0] - '0';
  // Two digits cover 10 to 64: "16CH" gives 16, while "08CH" is refused and ends as 0.
  if (digit(s[0]) && digit(s[1]) && std::memcmp(s + 2, "CH", 2) == 0) {
    const int n = (s[0] - '0') * 10 + (s[1] - '0');
    if (n >= 10 && n <= 64) return n;
  }
  return 0;
}

// Returns the number of sample headers. A file too short for a signature, or without a known one,
// counts as the 15-sample kind.
int ReadMODSignature(ByteReader& in) {
  if (in.size() < kSignatureOffset + 4) return 15;
  return SignatureChannels(in.data() + kSignatureOffset) ? 31 : 15;
}

// Call this only after ReadMODSignature has returned 31, which proves that the four bytes exist.
int ReadMODChannels(ByteReader& in) { return SignatureChannels(in.data() + kSignatureOffset); }

// Commands without a case leave the effect as the caller set it, but the parameter is stored all
// the same.
void SetCellEffect(TrackerCell* cell, int command, uint8_t parameter) {
  cell->info = parameter;
  const int sub = parameter >> 4, x = parameter & 15;
  switch (command) {
    case 0xA: cell->effect = TrackerEffect::VolumeSlide; return;
    case 0xB: cell->effect = TrackerEffect::Jump; return;
    case 0xC: cell->effect = TrackerEffect::SetVolume; return;
    case 0xD: cell->effect = TrackerEffect::Break; return;
    // F: 1 to 32 the speed, above the tempo; players stop the song at F00.
    case 0xF:
      cell->effect = parameter == 0 ? TrackerEffect::SongEnd : parameter > 32 ? TrackerEffect::Tempo : TrackerEffect::Speed;
      return;
    case 0xE: break;
    default: return;
  }
  // Command E carries its own command in the high four bits and the value in the low ones:
  // parameter 0xD3 is a note delay of 3.
  cell->info = static_cast<uint8_t>(x);
  if (sub == 0x6) cell->effect = x == 0 ? TrackerEffect::LoopStart : TrackerEffect::Loop;
  if (sub == 0xC) cell->effect = TrackerEffect::NoteCut;
  if (sub == 0xD) cell->effect = TrackerEffect::NoteDelay;
  if (sub == 0xE) cell->effect = TrackerEffect::PatternDelay;
}

// The lowest and highest tempo of the listed patterns: the first row of
// the first one gives the starting value.
void ScanMODTempoRange(const TrackerSong& song, double* lowest, double* highest) {
  // Speed and tempo carry over from row to row and pattern to pattern in list order. Jumps, breaks
  // and loops are not followed.
  int speed = kDefaultSpeed, tempo = kDefaultTempo;
  // Tells whether the cell changed something, so that the range is only widened then. A value of 0
  // changes nothing.
  const auto apply = [&](const TrackerCell& cell) {
    if (cell.info == 0 || (cell.effect != TrackerEffect::Speed && cell.effect != TrackerEffect::Tempo)) return false;
    (cell.effect == TrackerEffect::Tempo ? tempo : speed) = cell.info;
    return true;
  };
  // Applied before the range is started, so that the defaults of 6 and 125 do not widen it when
  // the first row sets its own values.
  if (!song.orders.empty())
    for (int c = 0; c < song.channels; ++c) apply(CellAt(song, song.orders[0], 0, c));
  *lowest = *highest = TrackerTempo(speed, tempo);
  // No order needs a check here, since ReadMODFile derives the pattern count from the highest
  // order.
  for (const uint8_t pattern : song.orders)
    for (int row = 0; row < kTrackerRows; ++row)
      for (int c = 0; c < song.channels; ++c)
        if (apply(CellAt(song, pattern, row, c))) {
          *lowest = std::min(*lowest, TrackerTempo(speed, tempo));
          *highest = std::max(*highest, TrackerTempo(speed, tempo));
        }
}

// The time scale has to be set before ConvertMODPatterns, which divides the score's tempo by it.
Partition NewMODScore(MusicDocument* document, double highest, TrackerSong* song) {
  song->timeScale = TrackerTimeScale(highest);
  return NewTrackerScore(document);
}

Portee MakeMODSampleStaff(Partition score, const MODReader& r, const MODSample& s) {
  std::vector<uint8_t> data(r.file.data() + s.dataOffset, r.file.data() + s.dataOffset + s.length);
  // Turns signed bytes into unsigned ones in a copy, leaving the file's bytes alone: 0 becomes
  // 128, 0x80 becomes 0 and 0x7F becomes 255.
  for (uint8_t& b : data) b = static_cast<uint8_t>(b - 128);
  // A finetune of -8 is a full semitone down, giving a rate of about 20812.
  const double rate = s.finetune ? 22050.0 * std::pow(kFinetuneStep, s.finetune) : 22050.0;
  Handle sample = MakeTrackerSample(data.data(), s.length, rate, kMODBaseKey, s.loopStart, s.loopStart + s.loopLength);
  return sample ? MakeTrackerSampleStaff(score, s.name, s.number, sample) : nullptr;
}

bool ConvertMODPatterns(TrackerSong* song, Partition score) {
  song->speed = kDefaultSpeed;
  song->tempo = kDefaultTempo;
  (*score)->tempo = static_cast<int16_t>(kDefaultTempo / song->timeScale);
  return ConvertTrackerSong(song, score);
}

int ReadMODFile(MODReader* r) {
  ByteReader& in = r->file;
  r->sampleCount = ReadMODSignature(in);
  TrackerSong& song = r->song;
  song.channels = r->sampleCount == 31 ? ReadMODChannels(in) : 4;
  // The 130 bytes are the song length, one skipped byte and the 128 orders. Past this test the
  // header and order reads stay inside the file.
  if (!in.Seek(kSampleHeadersOffset) || !in.Fits(static_cast<uint64_t>(r->sampleCount) * kSampleHeaderSize + 130, 1))
    return kMODEndOfFile;
  uint64_t dataBytes = 0;
  for (int i = 0; i < r->sampleCount; ++i) {
    MODSample s{};
    s.number = static_cast<int16_t>(i + 1);
    ModuleName(in.Take(22), 22, s.name, sizeof s.name);
    // Lengths are stored in words of two bytes: 0x1000 means 8192 bytes. The largest, 131070,
    // needs more than 16 bits.
    s.length = uint32_t{in.U16BE()} * 2;
    // Extends the sign of a four-bit number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    s.finetune = static_cast<int8_t>(((in.U8() & 15) ^ 8) - 8);
    s.volume = std::min<uint8_t>(in.U8(), 64);
    s.loopStart = uint32_t{in.U16BE()} * 2;
    s.loopLength = uint32_t{in.U16BE()} * 2;
    // A loop of a single word stands for no loop.
    if (s.loopLength < 3) s.loopLength = 0;
    s.dataOffset = dataBytes;
    // A sample of one word is not played, but its bytes are in the file.
    dataBytes += s.length;
    if (s.length >= 4) r->samples.push_back(s);
  }
  const int songLength = std::min<int>(in.U8(), kOrderSlots);
  in.Skip(1);
  const uint8_t* orders = in.Take(kOrderSlots);
  if (!in.ok()) return kMODEndOfFile;
  song.orders.assign(orders, orders + songLength);
  // The maximum runs over all 128 slots, not just the song's length, because patterns named only
  // by the unused slots are stored too. Missing them would put the start of the sample data too
  // early.
  song.patternCount = *std::max_element(orders, orders + kOrderSlots) + 1;
  if (r->sampleCount == 31) in.Skip(4);

  const uint64_t cellCount = static_cast<uint64_t>(song.patternCount) * kTrackerRows * static_cast<uint64_t>(song.channels);
  // Tested before the resize, so a wrong pattern count cannot ask for more cells than the file
  // holds.
  if (!in.Fits(cellCount, 4)) return kMODEndOfFile;
  song.cells.resize(cellCount);
  for (TrackerCell& cell : song.cells) {
    const uint8_t* b = in.Take(4);
    // The sample number is split over two bytes and the period takes 12 bits. Bytes 11 AC 2C 40
    // (hex) give sample 0x12 = 18, period 0x1AC = 428 and command C with 64. The -1 means no
    // volume.
    cell = TrackerCell{static_cast<int16_t>((b[0] & 0xF0) | b[2] >> 4), static_cast<int16_t>((b[0] & 0x0F) << 8 | b[1]),
                       -1, TrackerEffect::None, 0};
    SetCellEffect(&cell, b[2] & 0x0F, b[3]);
  }
  // Sample data is cut to the bytes present; loops are kept inside.
  const uint64_t dataStart = in.position();
  for (MODSample& s : r->samples) {
    s.dataOffset += dataStart;
    // The inner minimum keeps the subtraction from wrapping when the data would start past the
    // end; the length is then 0. In a file of 10000 bytes, 4096 bytes from 9000 on are cut to
    // 1000.
    s.length = static_cast<uint32_t>(std::min<uint64_t>(s.length, in.size() - std::min<uint64_t>(s.dataOffset, in.size())));
    s.loopStart = std::min(s.loopStart, s.length);
    s.loopLength = std::min(s.loopLength, s.length - s.loopStart);
  }
  return kMODOk;
}

}  // namespace

const char* MODErrorText(int code) {
  static constexpr const char* kMessages[] = {
      "Erreur inconnue\n",
      "Fichier sans extension\n",
      "Extension non reconnue\n",
      "Ouverture impossible\n",
      "Lecture d'octet impossible\n",
      "Position pointeur impossible\n",
      "Allocation de m_moire impossible\n",
  };
  // Code 0 and codes outside the table give the first message.
  const char* text = code > 0 && code < static_cast<int>(std::size(kMessages)) ? kMessages[code] : kMessages[0];
  ReportError("%s", text);
  return text;
}

uint8_t ImportMOD(MusicDocument* document) {
  if (!document) return 0;
  MODReader r{};
  r.song.format = TrackerFormat::MOD;
  r.song.globalVolume = 64;
  std::vector<uint8_t> bytes;
  if (!ReadModuleFile(&bytes)) {
    MODErrorText(kMODNoMemory);
    return 0;
  }
  r.file = ByteReader(bytes.data(), bytes.size());
  if (const int error = ReadMODFile(&r)) {
    MODErrorText(error);
    return 0;
  }
  double lowest = 0, highest = 0;
  ScanMODTempoRange(r.song, &lowest, &highest);
  Partition score = NewMODScore(document, highest, &r.song);
  if (!score) return 0;
  // Samples are numbered from 1, so 32 entries hold up to 31 of them and entry 0 stays without a
  // staff. Samples left out or cut to nothing keep a null staff as well.
  r.song.samples.assign(32, TrackerSampleStaff{nullptr, 0});
  for (const MODSample& s : r.samples)
    if (s.length > 0) r.song.samples[static_cast<size_t>(s.number)] = {MakeMODSampleStaff(score, r, s), s.volume};
  // The result is kept for later, because the score exists by now and is finished even when the
  // conversion fails.
  const bool converted = ConvertMODPatterns(&r.song, score);
  AddMetronomeInstruments(score);
  FinishTrackerScore(score);
  if (!converted) MODErrorText(kMODNoMemory);
  return converted ? 1 : 0;
}
