// Scream Tracker 3 modules (little-endian): the header, the sample
// instruments and the packed patterns, read and checked completely before
// the score is made.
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

// Reads a module in memory into samples and pattern cells, and makes a score only once all of it
// has been accepted. ReadS3MFile takes the header and both offset lists, then has each instrument
// and each pattern unpacked from its own place in the file. ImportS3M next scans the tempo range
// for the time scale, makes one staff per kept sample and converts the cells, which reach their
// staves through song.samples by instrument number. An error code from a reading step ends the
// import before the document is used.
constexpr int kS3MChannels = 32;
constexpr size_t kOrderListOffset = 96;
constexpr size_t kInstrumentRecordSize = 80;
constexpr int kSignedSamples = 1;
constexpr int kStereoFlags = 2;
constexpr int kSixteenBitFlag = 4;
constexpr uint32_t kDefaultMiddleCRate = 8363;
// A cell's instrument byte names at most this many; 254 and 255 in the
// order list are markers, so no order names a pattern from 254 on.
constexpr int kNamedInstruments = 255;
constexpr int kNamedPatterns = 254;
constexpr uint8_t kNoteOff = 254;

// The values are indexes into the messages of S3MErrorText and differ from those of the MOD
// reader. 0 means success for the reading functions.
enum S3MError { kS3MOk = 0, kS3MEndOfFile = 2, kS3MNoMemory = 4, kS3MNotS3M = 5, kS3MAdlib = 6, kS3MPacked = 7 };

// The data is mono with one unsigned byte per frame, whatever the file stored. The number counts
// from 1 and is the one that pattern cells use.
struct S3MSample {
  char name[29];
  int16_t number;
  uint32_t loopBegin;
  uint32_t loopEnd;
  uint32_t middleC;
  int16_t volume;
  std::vector<uint8_t> data;
};

struct S3MReader {
  ByteReader file;
  std::vector<S3MSample> samples;  // kept ones, in instrument order
  size_t sampleBytes;              // taken so far, bounded by the file's size
  bool signedSamples;
  TrackerSong song;
};

struct CommandEffect {
  uint8_t command;
  TrackerEffect effect;
};
constexpr CommandEffect kCommandEffects[] = {
    {1, TrackerEffect::Speed}, {2, TrackerEffect::Jump},   {3, TrackerEffect::Break},
    {20, TrackerEffect::Tempo}, {22, TrackerEffect::GlobalVolume},
};
constexpr uint8_t kSpecialCommand = 19;

// Commands missing from the table leave the effect unchanged, though their info is stored.
void SetCellEffect(TrackerCell* cell, uint8_t command, uint8_t info) {
  cell->info = info;
  for (const CommandEffect& c : kCommandEffects)
    if (c.command == command) cell->effect = c.effect;
  if (command != kSpecialCommand) return;
  // The special command keeps its own command in the high four bits and the value in the low ones:
  // 0xB0 starts a loop, 0xB3 is a loop with 3 and 0xE2 a pattern delay of 2.
  const int sub = info >> 4, x = info & 15;
  if (sub == 0xB) cell->effect = x == 0 ? TrackerEffect::LoopStart : TrackerEffect::Loop;
  if (sub == 0xE) cell->effect = TrackerEffect::PatternDelay;
  cell->info = static_cast<uint8_t>(x);
}

// Adds the sample to the reader's list if it has data to play. An empty instrument is no error and
// is simply not listed, while a kind that cannot be read fails the whole file.
int ReadS3MInstrument(S3MReader* r, uint64_t offset, int number) {
  ByteReader record = r->file.Part(offset, kInstrumentRecordSize);
  if (!record.ok()) return kS3MEndOfFile;
  const uint8_t type = record.U8();
  if (type > 1) return kS3MAdlib;
  // Passes over the 12 bytes between the type and the data's position.
  record.Seek(13);
  // The position is stored in two parts, with its highest byte ahead of the low 16 bits.
  const uint32_t high = record.U8();
  const uint32_t low = record.U16LE();
  const uint32_t length = record.U32LE();
  S3MSample s{};
  s.number = static_cast<int16_t>(number);
  s.loopBegin = record.U32LE();
  s.loopEnd = record.U32LE();
  s.volume = static_cast<int16_t>(std::min<uint8_t>(record.U8(), 64));
  record.Skip(1);
  if (record.U8() != 0) return kS3MPacked;
  const uint8_t flags = record.U8();
  // Without flags there is no loop, so positions left in the record must not reach the sample.
  if (flags == 0) s.loopBegin = s.loopEnd = 0;
  s.middleC = record.U32LE();
  if (s.middleC == 0) s.middleC = kDefaultMiddleCRate;
  // Read by its place in the record, so it does not depend on how far the fields above have
  // advanced.
  ModuleName(record.data() + 48, 28, s.name, sizeof s.name);
  const bool hasSignature = std::memcmp(record.data() + 76, "SCRS", 4) == 0;
  if (!hasSignature || type == 0 || length == 0) return kS3MOk;

  // The position counts units of 16 bytes: high 1 and low 0x0200 give 0x10200 * 16 = 0x102000.
  const uint64_t dataOffset = (uint64_t{high} << 16 | low) * 16;
  // A position exactly at the file's end passes; it leaves no frames, and the sample is dropped
  // below without an error.
  if (dataOffset > r->file.size()) return kS3MEndOfFile;
  const size_t present = r->file.size() - static_cast<size_t>(dataOffset);
  // 16-bit frames keep their high byte.
  const size_t frameBytes = flags & kSixteenBitFlag ? 2 : 1;
  const uint64_t frames = present / frameBytes;
  // The right channel's block follows the left one's whole length; a
  // sample cut before its end plays the left channel.
  const bool stereo = flags == kStereoFlags && frames >= uint64_t{length} * 2;
  const uint64_t right = length;
  // Samples sharing their data cannot hold more than the file does.
  const size_t kept = std::min<uint64_t>({length, frames, r->file.size() - r->sampleBytes});
  if (kept == 0) return kS3MOk;
  const uint8_t* bytes = r->file.data() + dataOffset;
  s.data.resize(kept);
  // Frames are little-endian, so the high byte of a 16-bit frame is its second one (index 1). For
  // 8-bit frames the index is 0.
  const size_t top = frameBytes - 1;
  // Stored signed, kept unsigned: the two channels of a stereo sample are
  // averaged as the unsigned values.
  const uint8_t flip = r->signedSamples ? 0x80 : 0;
  // Flipping the top bit turns signed into unsigned: 0 becomes 128 and 0x80 becomes 0. In stereo,
  // a left value of 200 and a right one of 100 give 150.
  for (size_t i = 0; i < kept; ++i) {
    const uint8_t left = bytes[i * frameBytes + top] ^ flip;
    s.data[i] = stereo ? static_cast<uint8_t>((left + (bytes[(right + i) * frameBytes + top] ^ flip)) / 2) : left;
  }
  // This total limits the samples that follow. As kept is at most the bytes still allowed, the
  // subtraction above cannot wrap: with 99000 of 100000 taken, the next sample gets 1000 at most.
  r->sampleBytes += kept;
  r->samples.push_back(std::move(s));
  return kS3MOk;
}

int ReadS3MPattern(S3MReader* r, int pattern, uint64_t offset) {
  // The cells must already have their full size and hold empty values, since only the cells
  // present in the packed data are written here.
  TrackerCell* cells = &r->song.cells[static_cast<size_t>(pattern) * kTrackerRows * kS3MChannels];
  if (offset == 0) return kS3MOk;  // a pattern without data is silent
  ByteReader& in = r->file;
  // Skips the two bytes ahead of the packed rows. The end is found by counting rows, each closed
  // by a zero byte.
  if (!in.Seek(offset + 2)) return kS3MEndOfFile;
  for (int row = 0; row < kTrackerRows; ++row) {
    for (;;) {
      const uint8_t w = in.U8();
      // Tested before the zero check, so that a file ending here is reported and not mistaken for
      // the end of a row.
      if (!in.ok()) return kS3MEndOfFile;
      if (w == 0) break;
      // The low five bits name the channel, and the three high bits tell what follows: 32 a note
      // and instrument, 64 a volume, 128 a command with its info. A byte of 0xA3 is channel 3 with
      // a note, an instrument and a command.
      TrackerCell& cell = cells[row * kS3MChannels + (w & 31)];
      if (w & 32) {
        const uint8_t note = in.U8();
        const uint8_t instrument = in.U8();
        // A note-off ends the note and keeps the channel's instrument for
        // the notes after it.
        if (note == kNoteOff) {
          cell.note = kNoteOff;
        } else {
          // The high four bits are the octave and the low four the semitone: 0x40 gives 0 + 5 * 12
          // = 60.
          cell.note = static_cast<int16_t>((note & 15) + ((note >> 4) + 1) * 12);
          cell.sample = instrument;
        }
      }
      if (w & 64) cell.volume = in.U8();
      if (w & 128) {
        // Read in a statement of its own, because C++ does not fix the order in which the
        // arguments of a call are evaluated.
        const uint8_t command = in.U8();
        SetCellEffect(&cell, command, in.U8());
      }
      // Covers the reads within the cell, which are not tested one by one.
      if (!in.ok()) return kS3MEndOfFile;
    }
  }
  return kS3MOk;
}

// The lowest and highest tempo along the order list, from the header's.
void ScanS3MTempoRange(const TrackerSong& song, double* lowest, double* highest) {
  // Both values carry over from pattern to pattern. Jumps, breaks and loops are not followed, so
  // rows that playback would skip count too.
  int speed = song.speed, tempo = song.tempo;
  *lowest = *highest = std::max(31.0, TrackerTempo(speed, tempo));
  for (const uint8_t pattern : song.orders) {
    if (pattern == 255) break;
    // Passes over the 254 marker as well, because the pattern count is at most 254.
    if (pattern >= song.patternCount) continue;
    for (int row = 0; row < kTrackerRows; ++row) {
      bool speedSet = false, tempoSet = false;
      // Runs from the last channel down and takes the first value found, so the highest channel
      // wins: with speeds in channels 2 and 5, that of channel 5 counts.
      for (int c = kS3MChannels - 1; c >= 0; --c) {
        const TrackerCell& cell = CellAt(song, pattern, row, c);
        if (!speedSet && cell.effect == TrackerEffect::Speed && cell.info > 0) {
          speed = cell.info;
          speedSet = true;
        }
        // Values below 32 do not set a tempo and leave the search open for a lower channel.
        if (!tempoSet && cell.effect == TrackerEffect::Tempo && cell.info >= 32) {
          tempo = cell.info;
          tempoSet = true;
        }
      }
      if (!speedSet && !tempoSet) continue;
      // Worked out once per row, after both values are known, so a row that sets speed and tempo
      // adds no value in between. Nothing goes below 31.
      const double value = std::max(31.0, TrackerTempo(speed, tempo));
      *lowest = std::min(*lowest, value);
      *highest = std::max(*highest, value);
    }
  }
}

// ConvertS3MPatterns divides by this time scale, so the score has to be made through here first.
Partition NewS3MScore(MusicDocument* document, double highest, TrackerSong* song) {
  song->timeScale = TrackerTimeScale(highest);
  return NewTrackerScore(document);
}

Portee MakeS3MSampleStaff(Partition score, const S3MSample& s) {
  // Finds the key at which the sample sounds at a rate of 22050. The whole part becomes the base
  // key and the fraction lowers the rate instead: for 8363, k is about 76.78, which gives key 76
  // and a rate near 21070. middleC is not 0 here, as the reader replaces that by the default.
  const double k = 60 + std::log(22050.0 / s.middleC) / std::log(1.0594693094);
  const int baseKey = static_cast<int>(k);
  const double rate = 22050.0 / (1 + (k - baseKey) * 0.0594693094);
  Handle sample = MakeTrackerSample(s.data.data(), static_cast<uint32_t>(s.data.size()), rate, baseKey, s.loopBegin,
                                    s.loopEnd);
  return sample ? MakeTrackerSampleStaff(score, s.name, s.number, sample) : nullptr;
}

// The score's tempo comes from the header's values with the same floor of 31 as the scan. The song
// gets them too, as the state in which the conversion starts.
int ConvertS3MPatterns(TrackerSong* song, Partition score, int speed, int tempo) {
  (*score)->tempo = static_cast<int16_t>(std::max(31.0, TrackerTempo(speed, tempo)) / song->timeScale);
  song->speed = speed;
  song->tempo = tempo;
  ConvertTrackerSong(song, score);
  return kS3MOk;
}

int ReadS3MFile(S3MReader* r) {
  ByteReader& in = r->file;
  // The size is tested in two stages, so that a short file of another kind is reported as not
  // being S3M rather than as cut off.
  if (in.size() < 48) return kS3MEndOfFile;
  if (std::memcmp(in.data() + 44, "SCRM", 4) != 0) return kS3MNotS3M;
  if (in.size() < kOrderListOffset) return kS3MEndOfFile;
  const uint16_t orderCount = in.U16LEAt(32);
  const uint16_t instrumentCount = in.U16LEAt(34);
  const uint16_t patternCount = in.U16LEAt(36);
  r->signedSamples = in.U16LEAt(42) == kSignedSamples;
  TrackerSong& song = r->song;
  song.globalVolume = std::min<uint8_t>(in.U8At(48), 64);
  song.speed = std::max<uint8_t>(in.U8At(49), 1);
  song.tempo = in.U8At(50);
  in.Seek(kOrderListOffset);
  // Orders take one byte each and the offsets two: 10 orders, 5 instruments and 3 patterns need 10
  // + 10 + 6 = 26 bytes. The list reads below rely on this test.
  if (!in.Fits(uint64_t{orderCount} + 2u * instrumentCount + 2u * patternCount, 1)) return kS3MEndOfFile;
  const uint8_t* orders = in.Take(orderCount);
  song.orders.assign(orders, orders + orderCount);
  std::vector<uint16_t> instruments(instrumentCount), patterns(patternCount);
  // Both lists are read before any pattern, because ReadS3MPattern moves the position of the same
  // reader.
  for (uint16_t& p : instruments) p = in.U16LE();
  for (uint16_t& p : patterns) p = in.U16LE();

  const int named = std::min<int>(instrumentCount, kNamedInstruments);
  // List entries count units of 16 bytes, so 0x20 means offset 0x200. Numbers start at 1, leaving
  // 0 in a cell for no instrument.
  for (int i = 0; i < named; ++i)
    if (const int error = ReadS3MInstrument(r, uint64_t{instruments[static_cast<size_t>(i)]} * 16, i + 1)) return error;

  song.patternCount = std::min<int>(patternCount, kNamedPatterns);
  const TrackerCell empty{0, 0, -1, TrackerEffect::None, 0};
  // Filled first because packed patterns leave out unused cells. A volume of -1 marks a cell
  // without one, as 0 is a real volume.
  song.cells.assign(static_cast<size_t>(song.patternCount) * kTrackerRows * kS3MChannels, empty);
  for (int p = 0; p < song.patternCount; ++p)
    if (const int error = ReadS3MPattern(r, p, uint64_t{patterns[static_cast<size_t>(p)]} * 16)) return error;
  return kS3MOk;
}

}  // namespace

const char* S3MErrorText(int code) {
  static constexpr const char* kMessages[] = {
      "Erreur inconnue\n",
      "Ouverture impossible\n",
      "Lecture d'octet impossible\n",
      "Position pointeur impossible\n",
      "Allocation de m_moire impossible\n",
      "Contenu non conforme aux fichiers S3M\n",
      "Les instruments 'adlib' ne sont pas reconnus\n",
      "Les instruments compress_s ne sont pas reconnus\n",
  };
  // Code 0 and codes outside the table give the first message.
  const char* text = code > 0 && code < static_cast<int>(std::size(kMessages)) ? kMessages[code] : kMessages[0];
  ReportError("%s", text);
  return text;
}

uint8_t ImportS3M(MusicDocument* document) {
  if (!document) return 0;
  S3MReader r{};
  r.song.format = TrackerFormat::S3M;
  r.song.channels = kS3MChannels;
  std::vector<uint8_t> bytes;
  if (!ReadModuleFile(&bytes)) {
    S3MErrorText(kS3MNoMemory);
    return 0;
  }
  r.file = ByteReader(bytes.data(), bytes.size());
  if (const int error = ReadS3MFile(&r)) {
    S3MErrorText(error);
    return 0;
  }
  const int speed = r.song.speed, tempo = r.song.tempo;
  double lowest = 0, highest = 0;
  ScanS3MTempoRange(r.song, &lowest, &highest);
  Partition score = NewS3MScore(document, highest, &r.song);
  if (!score) return 0;
  // One entry for each value of a cell's instrument byte, 0 to 255. Those without a kept sample
  // stay without a staff.
  r.song.samples.assign(kNamedInstruments + 1, TrackerSampleStaff{nullptr, 0});
  for (const S3MSample& s : r.samples)
    r.song.samples[static_cast<size_t>(s.number)] = {MakeS3MSampleStaff(score, s), s.volume};
  // The staves are made by now, so the sample bytes are released before the conversion needs
  // memory of its own.
  r.samples.clear();
  ConvertS3MPatterns(&r.song, score, speed, tempo);
  AddMetronomeInstruments(score);
  FinishTrackerScore(score);
  return 1;
}
