// A score's instruments in native files: identity, output, play settings,
// tagged chunks (MIDI settings, the sample set with its embedded samples,
// the wave table) and the effect settings.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/files/audio_services.h"
#include "engine/files/effect_records.h"
#include "engine/files/byte_stream.h"
#include "engine/files/native_file.h"
#include "engine/model/sample_header.h"
#include "engine/model/score_model.h"
#include "engine/model/playback_services.h"
#include "toolbox/core/engine_stream.h"
#include "toolbox/core/log.h"


namespace {

// Tags are stored as 32-bit longs ahead of their chunks, and a long of 0 closes the list, so 0
// cannot serve as a tag.
constexpr uint32_t kTagMidi = FourCharCode("MIDI");
constexpr uint32_t kTagSamples = FourCharCode("DGIT");
constexpr uint32_t kTagWave = FourCharCode("ONDE");
constexpr uint32_t kTagReserved = 0x48500000;
constexpr uint32_t kTagOld = FourCharCode("AALI");
constexpr uint32_t kOutputModelled = FourCharCode("exmo");
constexpr uint32_t kOutputQuick = FourCharCode("quic");

// Versions are compared as unsigned 16-bit numbers: 0x9630 is 38448 and counts as later than 2048,
// while in a signed short it would turn negative and look older than every limit here.
constexpr uint16_t kOutputPairVersion = 0x9630;
constexpr uint16_t kVirtualVersion = 0x9701;
constexpr uint16_t kTranspositionRuleLast = 0x9700;
constexpr uint16_t kSamplesOutsideCodingVersion = 2048;
constexpr int32_t kShiftedSound = 2483;
// The writer clamps the zone count to this limit and the reader refuses a larger one, because the
// count indexes the zone and sample arrays.
constexpr int kZoneLimit = 256;
constexpr char kUnknownVersion[] = "Version de fichier non reconnue";

// The writes in this file are not tested one by one; WriteInstrument asks this flag once, after
// its last field.
bool Written() { return !gEngineStream.writeError; }

// ---- Embedded samples ----

// The sample handle's header, in the machine's order as the sound banks
// keep it; the callers have checked the handle holds one.
SampleHeader HeaderOf(Handle sample) {
  SampleHeader h{};
  ReadSampleHeader(sample, &h);
  return h;
}

// The stream's coding is suspended around sample data from 2048 on.
uint8_t SuspendCoding(uint16_t version) {
  // The previous setting is returned even when nothing was suspended. ResumeCoding repeats the
  // same test, so both calls of a pair need the same version and the value returned here.
  const uint8_t previous = gEngineStream.compression;
  if (previous && version >= kSamplesOutsideCodingVersion) SetStreamCompression(0);
  return previous;
}
void ResumeCoding(uint16_t version, uint8_t previous) {
  if (previous && version >= kSamplesOutsideCodingVersion) SetStreamCompression(previous);
}

// Stores a length, the header fields, 16 zero bytes and the data. The length counts the data
// alone, and a missing or too short handle becomes a length of 0, which the reader takes as an
// empty slot.
void WriteEmbeddedSample(Handle sample, bool compressed) {
  if (!sample || GetHandleSize(sample) < kSampleHeaderSize) {
    WriteLong(0);
    return;
  }
  Handle stored = nullptr;
  SampleHeader h = HeaderOf(sample);
  if (gFileAudioServices.ConvertSample) {
    // Kind 0 counts as big-endian data, as it does in ReadEmbeddedSample. Without compression the
    // sample keeps its bit depth and gains run-length coding; with it, packed audio is asked for
    // at 16 bits whatever the depth was.
    const uint16_t plain = h.kind == 0 ? kSampleBigEndian : h.kind;
    const uint16_t kind = static_cast<uint16_t>(compressed ? h.kind | kSamplePackedAudio : plain | kSampleRunLength);
    stored = gFileAudioServices.ConvertSample(sample, compressed ? 16 : static_cast<int16_t>(h.bits), h.rate, kind);
  }
  // With no converter, or when it returns nothing, the sample is written as it stands. The header
  // is read again from the handle chosen, so that kind, bits and frame count describe the bytes
  // that follow.
  Handle from = stored ? stored : sample;
  h = HeaderOf(from);
  const int32_t n = GetHandleSize(from) - kSampleHeaderSize;
  WriteLong(n);
  if (n > 0) {
    WriteShort(h.kind);
    WriteShort(h.bits);
    WriteLong(static_cast<int32_t>(h.rate));
    WriteShort(h.rootKey);
    WriteShort(h.highestKey);
    WriteLong(static_cast<int32_t>(h.loopStart));
    WriteLong(static_cast<int32_t>(h.loopEnd));
    WriteLong(static_cast<int32_t>(h.frameCount));
    const uint8_t zeros[16] = {};
    WriteBytes(zeros, sizeof zeros);
    // The length and header fields pass through the stream's coding; just the data bytes are taken
    // out of it. The reader suspends coding at the same point.
    const uint8_t previous = SuspendCoding(gWriteFileVersion);
    WriteBytes(reinterpret_cast<const uint8_t*>(*from) + kSampleHeaderSize, n);
    ResumeCoding(gWriteFileVersion, previous);
  }
  // The converter's result is released here, while the caller's sample stays with the instrument.
  if (stored) DisposeHandle(stored);
}

// True when the frames and both loop ends fit the bytes the sample holds
// (the loop may end on the spare frame voices read after the last one).
bool SampleAgrees(Handle sample) {
  const SampleHeader h = HeaderOf(sample);
  if (h.kind & 0x003F) return true;  // coded data: the converter checked it
  // The products are made in 64 bits: 0x80000000 frames of two bytes would wrap to 0 in 32 bits
  // and pass. For example 1000 frames of 16 bits need 2000 bytes.
  const uint64_t frameBytes = h.bits == 8 ? 1 : 2;
  const uint64_t bytes = static_cast<uint64_t>(GetHandleSize(sample)) - kSampleHeaderSize;
  if (static_cast<uint64_t>(h.frameCount) * frameBytes > bytes) return false;
  // The loop end is compared by its low 24 bits, the loop start by its whole value. With 1000
  // frames an end of 1000 passes and 1001 does not.
  return h.loopStart <= h.frameCount && (h.loopEnd & 0xFFFFFF) <= h.frameCount;
}

// False when the file ends or memory is short; a sample whose header does
// not agree with its data is dropped and the slot left empty.
bool ReadEmbeddedSample(Handle* slot) {
  // Read as unsigned, a negative length becomes a very large one, which then has to get past
  // StreamCanSupply and the memory budget before a handle is asked for.
  const uint32_t n = static_cast<uint32_t>(ReadLong());
  if (StreamReadEnded()) return false;
  if (n == 0) return true;
  SampleHeader h{};
  h.kind = static_cast<uint16_t>(ReadShort());
  h.bits = static_cast<uint16_t>(ReadShort());
  h.rate = static_cast<uint32_t>(ReadLong());
  // Keys are stored as shorts but just the low byte counts, taken with its sign: 0x00FF gives -1.
  h.rootKey = static_cast<int8_t>(ReadShort() & 0xFF);
  h.highestKey = static_cast<int8_t>(ReadShort() & 0xFF);
  h.loopStart = static_cast<uint32_t>(ReadLong());
  h.loopEnd = static_cast<uint32_t>(ReadLong());
  h.frameCount = static_cast<uint32_t>(ReadLong());
  SkipInStream(16);
  if (StreamReadEnded()) return false;
  // At most one of the three codings stays set: MPEG wins over Ogg Vorbis, and Ogg Vorbis over
  // packed audio.
  if (h.kind & kSampleMpeg)
    h.kind = static_cast<uint16_t>(h.kind & ~(kSampleOggVorbis | kSamplePackedAudio));
  else if (h.kind & kSampleOggVorbis)
    h.kind = static_cast<uint16_t>(h.kind & ~kSamplePackedAudio);
  // Both questions come before the allocation, and the sum is made in 64 bits so that a length
  // near the 32-bit limit cannot wrap to a small size.
  if (!StreamCanSupply(n) || !MemoryBudgetHolds(static_cast<uint64_t>(n) + kSampleHeaderSize + kSampleSpareBytes)) {
    ReportAlert("Pas assez de place memoire pour charger l'echantillon numerique");
    return false;
  }
  Handle sample = NewHandleClear(static_cast<Size>(n) + kSampleHeaderSize + kSampleSpareBytes);
  if (!sample) {
    ReportAlert("Pas assez de place memoire pour charger l'echantillon numerique");
    return false;
  }
  const uint8_t previous = SuspendCoding(gReadFileVersion);
  const bool read = ReadBytes(reinterpret_cast<uint8_t*>(*sample) + kSampleHeaderSize, static_cast<int32_t>(n));
  // Coding resumes before the result is looked at, so a failed read also leaves the stream in the
  // mode it had.
  ResumeCoding(gReadFileVersion, previous);
  if (!read || StreamReadEnded()) {
    DisposeHandle(sample);
    return false;
  }
  // The spare bytes are not stored: the handle holds exactly the data.
  SetHandleSize(sample, static_cast<Size>(n) + kSampleHeaderSize);
  WriteSampleHeader(sample, h);
  // Run-length data is expanded at once. The kind asked for drops the big-endian bit as well, and
  // the converter's new handle replaces the one read, which is disposed whatever the outcome.
  if ((h.kind & kSampleRunLength) && gFileAudioServices.ConvertSample) {
    Handle plain = gFileAudioServices.ConvertSample(sample, static_cast<int16_t>(h.bits), h.rate,
                                                       static_cast<uint16_t>(h.kind & ~kSampleRunLength & ~kSampleBigEndian));
    DisposeHandle(sample);
    sample = plain;
    if (!sample) return true;  // the converter reported it; the zone stays silent
  } else if (h.kind == 0) {
    // A sample stored without any kind bits gets the big-endian mark in its header, since its
    // bytes were copied from the file unchanged.
    h.kind = kSampleBigEndian;
    WriteSampleHeader(sample, h);
  }
  // Dropping the sample still returns true: all its bytes have been consumed, so the stream stands
  // at the next sample and the rest of the instrument can be read.
  if (!SampleAgrees(sample)) {
    ReportAlert("An embedded sample does not agree with its data and was dropped");
    DisposeHandle(sample);
    return true;
  }
  // The handle already in the slot is released only once the new sample has passed every test; a
  // dropped sample leaves the slot as it was.
  if (*slot) DisposeHandle(*slot);
  *slot = sample;
  return true;
}

// ---- The sample set ----

void WriteSegment(const SampleSegment& s) {
  WriteByte(s.kind);
  for (int32_t v : s.values) WriteLong(v);
}

void ReadSegment(SampleSegment* s) {
  s->kind = ReadByte();
  for (int32_t& v : s->values) v = ReadLong();
}

// The six header values, in stored order.
constexpr int16_t SampleSet::*kHeaderValues[6] = {&SampleSet::exclusiveGroup, &SampleSet::gainPerMille,
                                                  &SampleSet::velocitySplit,  &SampleSet::lowFadeStart,
                                                  &SampleSet::highFadeEnd,    &SampleSet::velocityCurve};

// Decides between layouts 1024 and 768. Layout 768 has no room for a zone's layer and its
// envelopes D and E, so a nonzero value in one of them must give true here or it would be lost on
// saving. 64 zones or more also take layout 1024.
bool NeedsLayering(const SampleSet& set) {
  if (set.layerMode != 0 || set.zoneCount >= 64) return true;
  for (uint8_t b : set.layerCurves)
    if (b) return true;
  for (int i = 0; i < std::min<int>(set.zoneCount, kZoneLimit); ++i)
    if (set.zones[i].layer || set.zones[i].envelopeD || set.zones[i].envelopeE) return true;
  return false;
}

// Layout: version, switches, six header values, segments, layer settings, zone records, then the
// samples. ReadSampleSet takes them in this order without lengths between them, so a change here
// needs a new version number there.
void WriteSampleSet(const ScoreInstrument& r, bool compressed) {
  const SampleSet& set = r.sampleSet;
  const bool layered = NeedsLayering(set);
  WriteShort(layered ? 1024 : 768);
  WriteByte(0);
  WriteByte(set.customSamples);
  for (auto field : kHeaderValues) WriteShort(set.*field);
  WriteByte(set.velocityLayering);
  for (const SampleSegment& s : set.segments) WriteSegment(s);
  WriteByte(set.layerMode);
  WriteBytes(set.layerCurves, sizeof set.layerCurves);
  // No zones are stored when the sound id drives MIDI and the samples are not custom ones. In
  // other cases a negative count is stored as 0 and one above 256 as 256.
  const int zones = r.soundIdDrivesMidi && !set.customSamples ? 0 : std::clamp<int>(set.zoneCount, 0, kZoneLimit);
  WriteShort(zones);
  for (int i = 0; i < zones; ++i) {
    const SampleZone& z = set.zones[i];
    WriteShort(z.envelopeA);
    WriteShort(z.envelopeB);
    WriteShort(z.envelopeC);
    WriteShort(z.sustainThroughRelease);
    WriteShort(z.attackFrames);
    if (layered) {
      WriteByte(z.layer);
      WriteByte(z.envelopeD);
      WriteByte(z.envelopeE);
      // This last byte tells how many further bytes follow in the zone record; the reader skips
      // that many, which leaves room for additions.
      WriteByte(0);
    }
  }
  // The samples follow after all the zone records, one per zone in zone order. An empty slot still
  // costs a zero length, which keeps the later samples with their zones.
  if (set.customSamples)
    for (int i = 0; i < zones; ++i) WriteEmbeddedSample(r.sourceSamples[i], compressed);
}

// Reads four layouts, newest first. A chunk carries no length, so a set of unknown version cannot
// be passed over, and false ends the reading of the whole instrument.
bool ReadSampleSet(ScoreInstrument* r) {
  SampleSet& set = r->sampleSet;
  const int version = static_cast<uint16_t>(ReadShort());
  if (version != 1024 && version != 768 && version != 512 && version != 257) return false;
  ReadByte();
  set.customSamples = ReadByte();
  int zones = 0;
  if (version >= 768) {
    for (auto field : kHeaderValues) set.*field = ReadShort();
    set.velocityLayering = ReadByte();
    for (SampleSegment& s : set.segments) ReadSegment(&s);
    if (version == 1024) {
      set.layerMode = ReadByte();
      ReadBytes(set.layerCurves, sizeof set.layerCurves);
    } else {
      // Layout 768 holds the layer mode and curves too, but their 15 bytes are passed over and the
      // record's values stay as they were.
      SkipInStream(15);
    }
    // Taken as unsigned, so a stored -1 becomes 65535 and is refused before it can index the
    // zones.
    zones = static_cast<uint16_t>(ReadShort());
    if (zones > kZoneLimit || StreamReadEnded()) return false;
    for (int i = 0; i < zones; ++i) {
      SampleZone& z = set.zones[i];
      z.envelopeA = ReadShort();
      z.envelopeB = ReadShort();
      z.envelopeC = ReadShort();
      z.sustainThroughRelease = ReadShort();
      z.attackFrames = static_cast<uint16_t>(ReadShort());
      if (version == 1024) {
        z.layer = static_cast<int8_t>(ReadByte());
        z.envelopeD = ReadByte();
        z.envelopeE = ReadByte();
        SkipInStream(ReadByte());
      }
      if (StreamReadEnded()) return false;
    }
  } else if (version == 512) {
    // Layout 512 has just the first header value and twelve zones of three shorts, in the order
    // sustain, B, C. Envelope A is not stored and becomes 9999.
    set.*kHeaderValues[0] = ReadShort();
    zones = 12;
    for (int i = 0; i < zones; ++i) {
      SampleZone& z = set.zones[i];
      z.sustainThroughRelease = ReadShort();
      z.envelopeB = ReadShort();
      z.envelopeC = ReadShort();
      z.envelopeA = 9999;
    }
  } else {
    set.*kHeaderValues[0] = ReadShort();
    // Each declarator is finished before the next begins, so these three reads keep the file's
    // order; as arguments of one call they would not have to.
    const int16_t sustain = ReadShort(), b = ReadShort(), c = ReadShort();
    // Layout 257 stores one group of values for the whole set. It is copied into the entire zone
    // array, though the count is then set to 6.
    for (SampleZone& z : set.zones) z = SampleZone{9999, b, c, sustain, 0, 0, 0, 0, 0, 0, 0};
    SkipInStream(32);
    zones = 6;
  }
  set.zoneCount = static_cast<int16_t>(zones);
  if (StreamReadEnded()) return false;
  // A sample dropped for disagreeing with its data does not stop this loop; a file that ends or
  // memory that runs short does.
  if (set.customSamples)
    for (int i = 0; i < zones; ++i)
      if (!ReadEmbeddedSample(&r->sourceSamples[i])) return false;
  return !StreamReadEnded();
}

// ---- Chunks ----

void WriteMidiChunk(const ScoreInstrument& r) {
  WriteShort(258);
  WriteShort(r.midiProgram);
  // The 14-bit bank is split into two 7-bit halves, the upper one moved up a bit to leave bit 0
  // for the switch. Bank 300, enabled, gives 2 * 2 + 1 = 5 and then 44; the reader returns 2 * 128
  // + 44 = 300.
  WriteByte((r.midiBankEnabled ? 1 : 0) | (((r.midiBank >> 7) & 0x7F) << 1));
  WriteByte(r.midiBank & 0x7F);
  WriteByte(r.fixedMidiKey);
}

bool ReadMidiChunk(ScoreInstrument* r) {
  const int version = static_cast<uint16_t>(ReadShort());
  if (version == 258) {
    r->midiProgram = ReadShort();
    const uint8_t high = ReadByte();
    const uint8_t low = ReadByte();
    r->midiBankEnabled = high & 1;
    int hi = high >> 1, lo = low & 0x7F;
    // Files before 2064 hold the two halves the other way round. The switch in bit 0 has been
    // taken out already and is not affected by the exchange.
    if (gReadFileVersion < 2064) std::swap(hi, lo);
    r->midiBank = static_cast<int16_t>(hi << 7 | lo);
    r->fixedMidiKey = ReadByte();
  } else if (version == 257) {
    // Layout 257 also carries the play settings that later files keep in the instrument record, so
    // it overwrites the transposition, velocity, output and controller fields.
    r->transposition = ReadShort();
    r->velocityOffset = ReadShort();
    r->velocityGain = ReadShort();
    r->device = ReadShort();
    r->outputKind = kOutputMidi;
    r->channel = ReadShort();
    ReadByte();
    r->midiProgram = ReadShort();
    r->midiBankEnabled = ReadByte();
    r->fixedKey = ReadByte();
    const uint8_t b = ReadByte();
    // One byte holds parts of both halves: bit 7 is the lowest bit of the lower half, the other
    // seven bits are the upper half. 0x83 gives 1 + 3 * 128 = 385.
    r->midiBank = static_cast<int16_t>((b >> 7) + (b & 0x7F) * 128);
    const uint8_t flags = ReadByte();
    // The stored bits mean off, hence the negations: flags of 5 switch volume and reverb off and
    // leave pan and chorus on.
    r->volumeEnabled = !(flags & 1);
    r->panEnabled = !(flags & 2);
    r->reverbEnabled = !(flags & 4);
    r->chorusEnabled = !(flags & 16);
    r->volume = ReadShort();
    r->pan = ReadShort();
    SkipInStream(2);
    r->reverb = ReadShort();
    SkipInStream(2);
    r->chorus = ReadShort();
    const int program = r->midiProgram;
    // This layout has no sound id, so one is made from the program. With a fixed key, program 10
    // and transposition 0 give 170 * 125 = 21250, and a program above 63 counts as 0. Without one,
    // the upper bank half's last two digits are exchanged: program 5 and 12 give 500 + 20 + 1 =
    // 521.
    if (r->fixedKey) {
      r->soundId = ((program > 63 ? 160 : 160 + program) * 125) + std::min<int>(r->transposition, 124);
    } else {
      const int m = r->midiBank >> 7;
      r->soundId = program * 100 + (m % 10) * 10 + (m / 10 % 10);
    }
  } else {
    ReportAlert("%s", kUnknownVersion);
  }
  return !StreamReadEnded();
}

bool ReadWaveChunk(ScoreInstrument* r) {
  const int version = static_cast<uint16_t>(ReadShort());
  if (version == 257)
    ReadBytes(r->waveTable, sizeof r->waveTable);
  else if (version != 0)
    ReportAlert("%s", kUnknownVersion);
  return !StreamReadEnded();
}

bool SkipOldChunk() {
  const int version = static_cast<uint16_t>(ReadShort());
  if (version == 257)
    SkipInStream(22);
  else if (version == 258)
    SkipInStream(12);
  else
    ReportAlert("%s", kUnknownVersion);
  return !StreamReadEnded();
}

bool ReadChunks(ScoreInstrument* r) {
  for (;;) {
    const uint32_t tag = static_cast<uint32_t>(ReadLong());
    // The end of the stream is asked about before the tag is compared with 0, so that a value got
    // past the end is not taken for the closing tag.
    if (StreamReadEnded()) return false;
    if (tag == 0) return true;
    bool ok = true;
    if (tag == kTagMidi) {
      ok = ReadMidiChunk(r);
    } else if (tag == kTagSamples) {
      ok = ReadSampleSet(r);
    } else if (tag == kTagWave) {
      ok = ReadWaveChunk(r);
    } else if (tag == kTagReserved) {
      if (static_cast<uint16_t>(ReadShort()) == 257)
        r->reservedValue = ReadShort();
      else
        ReportAlert("%s", kUnknownVersion);
      ok = !StreamReadEnded();
    } else if (tag == kTagOld) {
      ok = SkipOldChunk();
    }
    if (!ok) return false;
  }
}

void WriteEnabledBlock(uint8_t enabled, const int16_t values[4]) {
  WriteByte(enabled);
  if (enabled)
    for (int i = 0; i < 4; ++i) WriteShort(values[i]);
}

void ReadEnabledBlock(uint8_t* enabled, int16_t values[4]) {
  *enabled = ReadByte();
  // With the switch off no values are stored, and the four in the record keep what they held.
  if (*enabled)
    for (int i = 0; i < 4; ++i) values[i] = ReadShort();
}

// The 'obsn' sound 2483 was stored an octave up by versions up to 0x9700.
bool ShiftedSound(uint32_t kind, int32_t soundId, uint16_t version) {
  // Writer and reader share this test, one adding 12 semitones and the other taking them off, so
  // the transposition survives a save in an old version.
  return version <= kTranspositionRuleLast && kind == kOutputSynth && soundId == kShiftedSound;
}

// The output kind of a legacy output code.
void SetLegacyOutput(ScoreInstrument* r, int code) {
  r->device = 0;
  // Codes 2 to 4 and 9 to 21 are MIDI devices counted from 0. The later range gives up to 12,
  // which ReadInstrument folds to three devices: code 14 gives device 5, then 2. WriteInstrument
  // produces codes 6, 7 and from 9 up.
  if (code >= 2 && code <= 4) {
    r->outputKind = kOutputMidi;
    r->device = code - 2;
  } else if (code == 6) {
    r->outputKind = kOutputSynth;
  } else if (code == 7) {
    r->outputKind = kOutputQuick;
  } else if (code >= 9 && code <= 21) {
    r->outputKind = kOutputMidi;
    r->device = code - 9;
  } else {
    r->outputKind = static_cast<uint32_t>(code);
  }
}

// The modelled instruments read the block of chunks into a record; a block
// they cannot use leaves the instrument without one, and the score loads.
bool ReadVirtualInstrument(ScoreInstrument* r) {
  const uint32_t length = static_cast<uint32_t>(ReadLong());
  if (StreamReadEnded() || !StreamCanSupply(length)) return false;
  std::vector<uint8_t> chunks(length);
  if (length > 0 && !ReadBytes(chunks.data(), static_cast<int32_t>(length))) return false;
  // An instrument already in the record is released before its pointer is replaced.
  if (r->virtualInstrument) gPlaybackServices.DisposeVirtualInstrument(r->virtualInstrument);
  r->virtualInstrument = gPlaybackServices.ReadVirtualInstrumentBlock(chunks.data(), chunks.size());
  // The text follows the block whether or not an instrument could be made of it, and must be read
  // or the fields after it would be out of step.
  ReadString(r->virtualText, sizeof r->virtualText);
  return !StreamReadEnded();
}

}  // namespace

bool WriteInstrument(const ScoreInstrument* record, bool compressed) {
  const ScoreInstrument& r = *record;
  // Vibrato, tremolo and effects are written whatever the version, and the MIDI bank in its newer
  // order. ReadInstrument expects those from 1280, 1808 and 2064 on, so the version written must
  // be 2064 or later to read back correctly.
  const uint16_t v = gWriteFileVersion;
  WriteShort(1);
  // The record is const and its name may fill the array without a closing zero, so a copy is
  // terminated and written.
  char name[sizeof r.name];
  std::memcpy(name, r.name, sizeof name);
  name[sizeof name - 1] = 0;
  WriteString(name);
  WriteByte(r.soundIdDrivesMidi);
  WriteByte(r.fixedKey);
  WriteLong(r.soundId);
  if (v >= kOutputPairVersion) {
    WriteLong(static_cast<int32_t>(r.outputKind));
    WriteLong(r.device);
  } else {
    WriteShort(r.outputKind == kOutputMidi ? 9 + r.device : r.outputKind == kOutputQuick ? 7 : 6);
  }
  // Only versions from 0x9701 carry virtual instruments.
  Handle chunks = r.virtualInstrument && v >= kVirtualVersion
                      ? gPlaybackServices.WriteVirtualInstrumentBlock(r.virtualInstrument)
                      : nullptr;
  // The byte follows the block actually obtained, not the pointer: an older version or a service
  // that returns nothing stores 0, and neither length nor text follows.
  WriteByte(chunks ? 1 : 0);
  if (chunks) {
    const Size size = GetHandleSize(chunks);
    WriteLong(size);
    if (size > 0) WriteBytes(*chunks, size);
    DisposeHandle(chunks);
    WriteString(r.virtualText);
  }
  int transposition = r.transposition;
  if (ShiftedSound(r.outputKind, r.soundId, v)) transposition += 12;
  WriteByte(transposition);
  WriteShort(r.velocityOffset);
  WriteShort(r.velocityGain);
  WriteShort(r.channel);
  WriteByte(r.volumeEnabled);
  WriteShort(r.volume);
  WriteByte(r.panEnabled);
  WriteShort(r.pan);
  WriteByte(r.reverbEnabled);
  WriteShort(r.reverb);
  WriteByte(r.chorusEnabled);
  WriteShort(r.chorus);
  WriteEnabledBlock(r.vibratoEnabled, r.vibrato);
  WriteEnabledBlock(r.tremoloEnabled, r.tremolo);
  WriteByte(r.effectsEnabled);
  if (r.effectsEnabled) WriteEffectSettings(&r.effects);
  WriteLong(static_cast<int32_t>(kTagMidi));
  WriteMidiChunk(r);
  WriteLong(static_cast<int32_t>(kTagSamples));
  WriteSampleSet(r, compressed);
  // The zero tag is what stops ReadChunks. Just the MIDI and sample chunks are written; the wave
  // table and the reserved value are read from files but not stored again.
  WriteLong(0);
  return Written();
}

bool ReadInstrument(ScoreInstrument* record) {
  ScoreInstrument& r = *record;
  const uint16_t v = gReadFileVersion;
  // Before version 512 an instrument is a name followed by chunks, with no presence word; output
  // and play settings come from the MIDI chunk.
  if (v < 512) {
    ReadString(r.name, sizeof r.name);
    r.outputKind = kOutputMidi;
    r.device = 0;
    r.used = 1;
    r.soundIdDrivesMidi = 1;
    return !StreamReadEnded() && ReadChunks(&r);
  }
  const int present = static_cast<uint16_t>(ReadShort());
  if (StreamReadEnded()) return false;
  // An unused instrument is this word alone, so nothing more may be read for it.
  if (present == 0) {
    r.used = 0;
    return true;
  }
  r.used = 1;
  ReadString(r.name, sizeof r.name);
  r.soundIdDrivesMidi = ReadByte();
  r.fixedKey = ReadByte();
  r.soundId = ReadLong();
  if (v >= kOutputPairVersion) {
    r.outputKind = static_cast<uint32_t>(ReadLong());
    r.device = ReadLong();
  } else {
    SetLegacyOutput(&r, static_cast<uint16_t>(ReadShort()));
  }
  if (r.outputKind == kOutputMidi && r.device >= 3) r.device %= 3;
  if (ReadByte() == 1) {
    if (r.outputKind == kOutputModelled) {
      // A modelled instrument of an old file plays on the synthesizer: its
      // settings are read past.
      ReadLong();
      char text[781];
      ReadString(text, sizeof text);
      ReadLong();
      ReadLong();
      const uint32_t count = static_cast<uint32_t>(ReadLong());
      if (StreamReadEnded() || !StreamCanSupply(count)) return false;
      SkipInStream(count);
      r.outputKind = kOutputSynth;
      r.device = 0;
    } else if (!ReadVirtualInstrument(&r)) {
      return false;
    }
  }
  r.transposition = static_cast<int8_t>(ReadByte());
  // This comes after the block above because a modelled instrument may have become a synthesizer
  // one there, and the test looks at the final output kind.
  if (ShiftedSound(r.outputKind, r.soundId, v)) r.transposition = static_cast<int16_t>(r.transposition - 12);
  r.velocityOffset = ReadShort();
  r.velocityGain = ReadShort();
  r.channel = ReadShort();
  r.volumeEnabled = ReadByte();
  r.volume = ReadShort();
  r.panEnabled = ReadByte();
  r.pan = ReadShort();
  r.reverbEnabled = ReadByte();
  r.reverb = ReadShort();
  r.chorusEnabled = ReadByte();
  r.chorus = ReadShort();
  // Older files lack these fields; the record then keeps the values the caller put there.
  if (v >= 1280) {
    ReadEnabledBlock(&r.vibratoEnabled, r.vibrato);
    ReadEnabledBlock(&r.tremoloEnabled, r.tremolo);
  }
  if (v >= 1808) {
    r.effectsEnabled = ReadByte();
    if (r.effectsEnabled && !ReadEffectSettings(&r.effects)) return false;
  }
  if (StreamReadEnded()) return false;
  return ReadChunks(&r);
}
