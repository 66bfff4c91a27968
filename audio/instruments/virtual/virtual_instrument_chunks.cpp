/*
 * Converts a virtual instrument between its in-memory record and a tree of tagged, named chunks,
 * and loads preset files made of the same chunks into a score instrument. Field tables tie stored
 * names to struct offsets, so a pair of generic loops moves the plain values and each table serves
 * both writer and reader. Writing goes down from INST to IPHY (BODY, STGS, MICS) and then PLAY;
 * reading looks chunks up by tag under their parent. Strings must be read before microphones,
 * because rows are sized from the string count. The file loaders change the live record under the
 * render lock, and playback code reaches the block functions through a service table.
 */
#include "audio/instruments/virtual/virtual_instrument_chunks.h"

#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/instruments/virtual/string_model.h"
#include "engine/model/playback_services.h"
#include "engine/model/render_lock.h"
#include "engine/model/score_instruments.h"
#include "toolbox/core/files.h"
#include "toolbox/core/memory.h"

namespace {

// One stored value of a record: its name, type and place.
struct Field {
  const char* name;
  ChunkValueType type;
  // Counted in bytes from the start of the record. The field loops take a void pointer, so nothing
  // checks that a table is used with the struct its offsets were taken from.
  size_t offset;
};

// The member's own name becomes the stored key, so renaming such a member also changes the format,
// and values stored under the old name are no longer found.
#define BODY_FLOAT(f) {#f, kChunkFloat, offsetof(BodyModel, f)}
constexpr Field kBodyFields[] = {
    {"isSimplifiedBody", kChunkByte, offsetof(BodyModel, isSimplifiedBody)},
    {"name", kChunkText, offsetof(BodyModel, name)},
    {"apertureType", kChunkLong, offsetof(BodyModel, apertureType)},
    BODY_FLOAT(apertureScale), BODY_FLOAT(scale), BODY_FLOAT(thickness), BODY_FLOAT(hue), BODY_FLOAT(volume),
    BODY_FLOAT(sympathyPower), BODY_FLOAT(sympathyDecay), BODY_FLOAT(sympathySharpness), BODY_FLOAT(sympathyDetune),
};
#undef BODY_FLOAT

#define STRING_FLOAT(f) {#f, kChunkFloat, offsetof(VirtualString, f)}
// Holds only the plain floats. WriteString and ReadString handle emptyfreq, the harmonic levels
// and the frets themselves, because these are optional or arrays.
constexpr Field kStringFields[] = {
    STRING_FLOAT(lengthincm), STRING_FLOAT(decay), STRING_FLOAT(volume),
    STRING_FLOAT(soundsharpness), STRING_FLOAT(traitdensity), STRING_FLOAT(traitroughness),
};
#undef STRING_FLOAT

constexpr Field kMicrophoneFields[] = {
    {"position", kChunkFloat, offsetof(Microphone, position)},
    {"volume", kChunkFloat, offsetof(Microphone, volume)},
};

// For members whose stored name differs from the C++ one: volMicRow1 to volMicRow3 count from one,
// while the array elements behind them count from zero.
#define PLAY_FIELD(n, t, f) {n, t, offsetof(PlayingModel, f)}
#define PLAY_FLOAT(f) {#f, kChunkFloat, offsetof(PlayingModel, f)}
#define PLAY_BYTE(f) {#f, kChunkByte, offsetof(PlayingModel, f)}
// Describes the same PlayingModel as kPlayFields. The two are separate because WritePlayChunk puts
// the STRM chunks between them.
constexpr Field kPlectrumFields[] = {
    PLAY_BYTE(isSimplifiedStrumming), PLAY_FLOAT(material), PLAY_FLOAT(thickness), PLAY_FLOAT(gripheight),
    PLAY_FLOAT(power),
};
constexpr Field kPlayFields[] = {
    PLAY_FLOAT(strumMinDistance), PLAY_FLOAT(strumMaxDistance), PLAY_FLOAT(slappower), PLAY_FLOAT(slapsharpness),
    {"slapsize", kChunkLong, offsetof(PlayingModel, slapsize)},
    PLAY_FLOAT(slideFromCell), PLAY_FLOAT(slideVolume), PLAY_FLOAT(slidePressure), PLAY_FLOAT(slideCmPerSec),
    PLAY_FLOAT(slideMinDuration), PLAY_FLOAT(slideMaxDuration), PLAY_FLOAT(slideNoteRatio),
    PLAY_FLOAT(startMute), PLAY_FLOAT(stopMute),
    PLAY_FIELD("volMicRow1", kChunkFloat, volMicRow[0]), PLAY_FIELD("volMicRow2", kChunkFloat, volMicRow[1]),
    PLAY_FIELD("volMicRow3", kChunkFloat, volMicRow[2]),
    PLAY_FIELD("revertMicRow1", kChunkByte, revertMicRow[0]), PLAY_FIELD("revertMicRow2", kChunkByte, revertMicRow[1]),
    PLAY_FIELD("revertMicRow3", kChunkByte, revertMicRow[2]),
    PLAY_BYTE(ambiantMic), PLAY_FLOAT(plectrumHitVol), PLAY_FLOAT(volumeGolpe), PLAY_FLOAT(ratioDryGolpe),
    PLAY_FLOAT(sympathyGolpe), PLAY_BYTE(humanModeArpeggio), PLAY_FLOAT(humanArpeggioStrength),
    PLAY_BYTE(humanModeVelocity), PLAY_FLOAT(humanVelocityStrength), PLAY_BYTE(humanModeAppui),
    PLAY_BYTE(humanStopOnRest),
};
#undef PLAY_FIELD
#undef PLAY_FLOAT
#undef PLAY_BYTE

// Entry k names values[k] of a StrumLevel in both directions, so the order here must follow that
// array. With fewer names than kStrumValues the remaining entries would be null and be passed on
// as names.
constexpr const char* kStrumNames[kStrumValues] = {
    "prelength", "preimpulseratio", "prevolume", "bodyharmotilt", "harmopower",
    "harmolen", "harmosustainratio", "randompower", "randomlen", "randomsustainratio",
};

// Given to a record whose preset has no PLAY chunk, or whose PLAY chunk has no float of that name.
constexpr float kDefaultPlectrumHitVol = 0.39f;
constexpr float kMissingHarmonic = 1.0f;

// The effect settings that DGFX stores, by byte place and width in bits.
struct EffectField {
  const char* name;
  int position;
  // 32 and 16 select the matching accessor; another width is handled as a single byte.
  int width;
};
// Positions index EffectSettings::bytes, and the table order is the order in which the values are
// written. The two differ: the equalizer entries come last although their positions, 72 to 84, lie
// before those of panning and reverb.
constexpr EffectField kEffectFields[] = {
    {"resonateur.activite", 0, 32},
    {"resonateurFixe.frequence", 4, 16}, {"resonateurFixe.resonance", 8, 16}, {"resonateurFixe.gain", 12, 16},
    {"resonateurLfo.frequenceDepart", 14, 16}, {"resonateurLfo.frequenceMin", 16, 16},
    {"resonateurLfo.frequenceMax", 18, 16}, {"resonateurLfo.resonance", 20, 16}, {"resonateurLfo.gain", 24, 16},
    {"resonateurLfo.periode", 26, 16}, {"resonateurLfo.sens", 28, 8},
    {"resonateurWah.frequenceMin", 30, 16}, {"resonateurWah.frequenceMax", 32, 16},
    {"resonateurWah.volumeMin", 34, 16}, {"resonateurWah.volumeMax", 36, 16}, {"resonateurWah.resonance", 38, 16},
    {"resonateurWah.gain", 42, 16},
    {"distorsion.activite", 44, 32},
    {"distorsion.puissance", 48, 16}, {"distorsion.gain", 50, 16}, {"distorsion.tone", 52, 16},
    {"overdrive.puissance", 54, 16}, {"overdrive.gain", 56, 16}, {"overdrive.tone", 58, 16},
    {"flanger.activite", 60, 32},
    {"flanger.delaiMin", 64, 16}, {"flanger.delaiMax", 66, 16}, {"flanger.periode", 68, 16},
    {"flanger.puissance", 70, 16},
    {"panning.activite", 110, 32},
    {"panningFixe.positionStereo", 114, 16}, {"panningFixe.positionFading", 116, 16},
    {"panningLfo.positionStereoDepart", 120, 16}, {"panningLfo.positionStereoMin", 122, 16},
    {"panningLfo.positionStereoMax", 124, 16}, {"panningLfo.positionFaderMin", 126, 16},
    {"panningLfo.positionFaderMax", 128, 16}, {"panningLfo.periode", 130, 16}, {"panningLfo.sens", 132, 8},
    {"reverb.activite", 134, 32},
    {"reverb.delai.temps", 138, 16}, {"reverb.delai.puissance", 140, 16}, {"reverb.delai.pingPong", 142, 8},
    {"reverb.delaiMultiple.temps", 144, 16}, {"reverb.delaiMultiple.puissance", 146, 16},
    {"reverb.delaiMultiple.pingPong", 148, 8},
    {"reverb.reverb.temps", 150, 16}, {"reverb.reverb.puissance", 152, 16}, {"reverb.reverb.pingPong", 154, 8},
    {"equalizer.activite", 72, 32},
    {"equalizer.grave", 80, 16}, {"equalizer.aigu", 82, 16}, {"equalizer.gain", 78, 16},
    {"equalizer.limiter", 84, 16},
};

// A name's place is its index in the instrument's value array. The loops that use these lists run
// to 4 without looking at the list's size, so a list needs exactly that many names.
constexpr const char* kVibratoNames[] = {"delaiVibrato", "dureeVibrato", "vitesseVibrato", "amplitudeVibrato"};
constexpr const char* kTremoloNames[] = {"delaiTremolo", "dureeTremolo", "vitesseTremolo", "amplitudeTremolo"};

void WriteFields(ChunkWriter* w, const void* record, const Field* fields, size_t n) {
  const char* base = static_cast<const char*>(record);
  for (size_t i = 0; i < n; ++i) {
    const Field& f = fields[i];
    if (f.type == kChunkText)
      WriteNamedText(w, f.name, base + f.offset);
    else
      WriteNamedValue(w, f.name, f.type, 1, base + f.offset);
  }
}

// One textSize limits each text entry of the table, so texts of different sizes can't share a
// table. kBodyFields has a single text, and its caller passes that member's size; tables without
// text leave the limit at zero.
void ReadFields(const ChunkBuffer& b, int32_t parent, void* record, const Field* fields, size_t n, size_t textSize) {
  char* base = static_cast<char*>(record);
  for (size_t i = 0; i < n; ++i) {
    const Field& f = fields[i];
    if (f.type == kChunkText)
      ReadNamedText(b, parent, f.name, base + f.offset, textSize);
    else
      ReadNamedValue(b, parent, f.name, f.type, 1, base + f.offset);
  }
}

// Takes the table's length from its type, so a caller can't pass a wrong one. The inner call has
// one argument more than this template accepts, so it reaches the pointer version and does not
// recurse. ReadFields below works the same way.
template <size_t N>
void WriteFields(ChunkWriter* w, const void* record, const Field (&fields)[N]) {
  WriteFields(w, record, fields, N);
}
template <size_t N>
void ReadFields(const ChunkBuffer& b, int32_t parent, void* record, const Field (&fields)[N], size_t textSize = 0) {
  ReadFields(b, parent, record, fields, N, textSize);
}

// Lets ReadPlayChunk tell a value that is absent from one that is stored as zero.
bool HasValue(const ChunkBuffer& b, int32_t parent, const char* name, ChunkValueType type) {
  int32_t count = 1;
  return FindNamedValue(b, parent, name, type, &count) != nullptr;
}

// The prefix takes 11 characters and the longest int another 11, so with the ending zero at most
// 23 of the 24 bytes are used and no name is cut.
void HarmonicName(int k, char (&name)[24]) { std::snprintf(name, sizeof name, "harmotable.%d", k); }

// Puts the bits together from four bytes, highest first, so the result depends neither on the
// machine's byte order nor on the alignment of p. The bytes 3F 80 00 00 become 0x3F800000, which
// is 1.0. The bits are copied because reading them through a cast float pointer would break the
// aliasing rules.
void LoadFloat(const uint8_t* p, float* v) {
  const uint32_t bits = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                        static_cast<uint32_t>(p[2]) << 8 | p[3];
  std::memcpy(v, &bits, 4);
}

// The index becomes the chunk's id, by which ReadStringsChunk finds the string again.
void WriteString(ChunkWriter* w, const VirtualString& s, int index, bool withFrequencies) {
  const int32_t body = OpenChunk(w, "STRG", index);
  if (withFrequencies) WriteNamedFloat(w, "emptyfreq", s.emptyfreq);
  WriteFields(w, &s, kStringFields);
  for (int k = 0; k < kHarmonics; ++k) {
    char name[24];
    HarmonicName(k, name);
    WriteNamedFloat(w, name, s.harmotable[k]);
  }
  WriteNamedShort(w, "nbfrets", s.nbfrets);
  // The count is stored on its own above, so a string without a fret array still keeps its
  // nbfrets.
  if (s.frets) WriteNamedValue(w, "frets", kChunkFloat, s.nbfrets, s.frets);
  CloseChunk(w, body);
}

// The 64 harmonic levels in one pass over the string's values (the first
// of a name counts, as a search would find it); a level the chunk lacks is
// full.
void ReadHarmonics(const ChunkBuffer& b, int32_t body, float* levels) {
  bool seen[kHarmonics] = {};
  // Filled before the scan, so a level that no item supplies needs no further handling.
  for (int k = 0; k < kHarmonics; ++k) levels[k] = kMissingHarmonic;
  constexpr char kPrefix[] = "harmotable.";
  int32_t cursor = 0;
  ChunkItem item;
  while (NextChunkItem(b, body, &cursor, &item)) {
    if (item.isChunk || item.type != kChunkFloat || std::strncmp(item.name, kPrefix, sizeof kPrefix - 1) != 0) continue;
    const char* digits = item.name + sizeof kPrefix - 1;
    const long k = std::strtol(digits, nullptr, 10);
    char name[24];
    // The range test has to come first, because k is used as an index into seen.
    if (k < 0 || k >= kHarmonics || seen[k]) continue;
    HarmonicName(static_cast<int>(k), name);
    // strtol gives 0 when there are no digits and stops at the first other character, so
    // "harmotable.5x" and "harmotable.05" would both pass as level 5. Building the name again from
    // k and comparing it accepts only the exact spelling the writer uses.
    if (std::strcmp(name, item.name) != 0) continue;
    seen[k] = true;
    // A matching item without a whole value still counts as found and gives level 0, unlike an
    // absent item. The length test also keeps LoadFloat inside the item's four bytes.
    float v = 0;
    if (item.count >= 1 && item.length >= 4) LoadFloat(item.values, &v);
    levels[k] = v;
  }
}

// Null has two meanings. Too many frets sets refused and makes the whole read fail, while a lack
// of memory is reported and only leaves this string's place empty. The count is checked before the
// allocation, so a refusal has nothing to release.
VirtualString* ReadString(const ChunkBuffer& b, int32_t body, int index, bool* refused) {
  const int16_t frets = ReadNamedShort(b, body, "nbfrets");
  if (frets > kMostFrets) {
    *refused = true;
    return nullptr;
  }
  auto* s = reinterpret_cast<VirtualString*>(NewPtrClear(sizeof(VirtualString)));
  if (!s) {
    ReportMemError();
    return nullptr;
  }
  s->index = index;
  s->emptyfreq = ReadNamedFloat(b, body, "emptyfreq");
  ReadFields(b, body, s, kStringFields);
  ReadHarmonics(b, body, s->harmotable);
  // A negative count becomes zero. No array is read then, and frets stays null from the cleared
  // allocation.
  s->nbfrets = frets > 0 ? frets : 0;
  int32_t count = s->nbfrets;
  if (count > 0) s->frets = ReadFloatArray(b, body, "frets", &count);
  return s;
}

// Strings a record still held: the reader replaces them.
void FreeStringArray(VirtualInstrument* instrument) {
  // The loop relies on the old nbStrings, so this has to run before a new count is stored in the
  // record.
  if (!instrument->strings) return;
  for (int i = 0; i < instrument->nbStrings; ++i) DisposeVirtualString(instrument->strings[i]);
  DisposePtr(instrument->strings);
  instrument->strings = nullptr;
  instrument->nbStrings = 0;
}

uint8_t* EffectPlace(EffectSettings* e, int position) { return e->bytes + position; }

void WriteEffects(ChunkWriter* w, const EffectSettings& e) {
  for (const EffectField& f : kEffectFields) {
    int16_t v = 0;
    if (f.width == 32)
      v = static_cast<int16_t>(EffectValue32(e, f.position));
    else if (f.width == 16)
      v = EffectValue16(e, f.position);
    else
      v = e.bytes[f.position];
    WriteNamedShort(w, f.name, v);
  }
}

// Each setting was stored as a short whatever its width, so the table's width decides how it goes
// back into the byte block. A one-byte setting keeps the low 8 bits.
void ReadEffects(const ChunkBuffer& b, int32_t body, EffectSettings* e) {
  for (const EffectField& f : kEffectFields) {
    const int16_t v = ReadNamedShort(b, body, f.name);
    if (f.width == 32)
      SetEffectValue32(e, f.position, v);
    else if (f.width == 16)
      SetEffectValue16(e, f.position, v);
    else
      *EffectPlace(e, f.position) = static_cast<uint8_t>(v);
  }
}

// The flag of VIBR, TREM or DGFX, with its values when it is set.
void WriteSwitchedValues(ChunkWriter* w, const char* tag, const char* flag, uint8_t on, const int16_t* values,
                         const char* const* names) {
  const int32_t body = OpenChunk(w, tag, 0);
  WriteNamedShort(w, flag, on);
  for (int i = 0; on && i < 4; ++i) WriteNamedShort(w, names[i], values[i]);
  CloseChunk(w, body);
}

// An absent chunk leaves the flag and values as they were. A zero flag clears the switch but keeps
// the old values, since the writer stores none in that case.
void ReadSwitchedValues(const ChunkBuffer& b, int32_t adds, const char* tag, const char* flag, uint8_t* on,
                        int16_t* values, const char* const* names) {
  const int32_t body = FindChunk(b, adds, tag, 0);
  if (body < 0) return;
  const int16_t v = ReadNamedShort(b, body, flag);
  *on = static_cast<uint8_t>(v);
  if (v == 0) return;
  for (int i = 0; i < 4; ++i) values[i] = ReadNamedShort(b, body, names[i]);
}

// The whole file, or false when it cannot be opened or read.
constexpr long kLargestPreset = 64L << 20;
bool ReadPresetFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = OpenFileUtf8(path, "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  // ftell also returns -1 when it fails, so the size test below catches a failed seek and a failed
  // ftell alike.
  const long size = ok ? std::ftell(f) : -1;
  // The limit is 64 << 20, or 67,108,864 bytes, and is tested before the vector grows. An empty
  // file passes, skips the read and gives an empty vector.
  ok = ok && size >= 0 && size <= kLargestPreset && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = size == 0 || std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok;
}

// Reads into a new record, so a refusal halfway is settled by disposing of it, and the caller gets
// either a complete read or null. The caller owns the result.
VirtualInstrument* ReadBlock(const uint8_t* data, size_t size) {
  VirtualInstrument* instrument = NewVirtualInstrument();
  if (!instrument) return nullptr;
  if (!ReadVirtualInstrumentChunks(ChunkBuffer{data, size}, instrument)) {
    DisposeVirtualInstrument(instrument);
    return nullptr;
  }
  return instrument;
}

Handle WriteBlock(const VirtualInstrument* instrument) {
  ChunkWriter* w = NewChunkWriter();
  if (!w) return nullptr;
  WriteVirtualInstrumentChunks(w, instrument);
  Handle bytes = nullptr;
  if (!w->failed) {
    bytes = w->handle;
    // Trims the handle to the bytes written, so its size tells the caller how long the block is.
    SetHandleSize(bytes, w->used);
    // Detaches the handle before the writer is disposed of, because the caller now owns it. After
    // a failure it stays with the writer and the caller gets null.
    w->handle = nullptr;
  }
  DisposeChunkWriter(w);
  return bytes;
}

VirtualInstrument* CopyRecord(const VirtualInstrument* source) { return CopyVirtualInstrument(source); }
void DisposeRecord(VirtualInstrument* instrument) { DisposeVirtualInstrument(instrument); }

}  // namespace

void WriteVirtualInstrumentChunks(ChunkWriter* writer, const VirtualInstrument* instrument) {
  const int32_t inst = OpenChunk(writer, "INST", 0);
  WriteNamedText(writer, "physicalCurrentPanel", instrument->physicalCurrentPanel);
  WriteNamedText(writer, "playModeCurrentPanel", instrument->playing.playModeCurrentPanel);
  const int32_t iphy = OpenChunk(writer, "IPHY", 0);
  WriteBodyChunk(writer, instrument);
  WriteStringsChunk(writer, instrument, true);
  WriteMicsChunk(writer, instrument);
  CloseChunk(writer, iphy);
  // IPHY is already closed here, so PLAY becomes its sibling inside INST, which is where the
  // reader looks for it.
  WritePlayChunk(writer, instrument);
  CloseChunk(writer, inst);
}

// Only INST is required. When this returns false the record may already be partly overwritten, so
// the caller has to discard it, as ReadBlock does.
bool ReadVirtualInstrumentChunks(const ChunkBuffer& buffer, VirtualInstrument* instrument) {
  const int32_t inst = FindChunk(buffer, 0, "INST", 0);
  if (inst < 0) return false;
  ReadNamedText(buffer, inst, "physicalCurrentPanel", instrument->physicalCurrentPanel,
                sizeof instrument->physicalCurrentPanel);
  ReadNamedText(buffer, inst, "playModeCurrentPanel", instrument->playing.playModeCurrentPanel,
                sizeof instrument->playing.playModeCurrentPanel);
  const int32_t iphy = FindChunk(buffer, inst, "IPHY", 0);
  if (iphy >= 0) {
    // The order matters: ReadMicsChunk sizes its rows from the nbStrings that ReadStringsChunk
    // sets.
    if (!ReadBodyChunk(buffer, iphy, instrument) || !ReadStringsChunk(buffer, iphy, instrument) ||
        !ReadMicsChunk(buffer, iphy, instrument))
      return false;
  }
  // The result is not used: a record without PLAY still counts as read and gets the default
  // plectrumHitVol.
  ReadPlayChunk(buffer, inst, instrument);
  return true;
}

void WriteBodyChunk(ChunkWriter* writer, const VirtualInstrument* instrument) {
  const BodyModel& body = instrument->body;
  const int32_t chunk = OpenChunk(writer, "BODY", 0);
  WriteFields(writer, &body, kBodyFields);
  const int32_t spec = OpenChunk(writer, "SPEC", 0);
  WriteNamedLong(writer, "IRSpectrumsize", body.IRSpectrumsize);
  if (body.IRSpectrum) WriteNamedValue(writer, "IRSpectrum", kChunkFloat, body.IRSpectrumsize, body.IRSpectrum);
  CloseChunk(writer, spec);
  WriteNamedFloat(writer, "IRSharpness", body.IRSharpness);
  WriteNamedShort(writer, "nbeq", body.nbeq);
  // Two floats belong to each band, so 5 bands store 10 values. ReadBodyChunk doubles nbeq in the
  // same way.
  if (body.equalizer) WriteNamedValue(writer, "equalizer", kChunkFloat, 2 * body.nbeq, body.equalizer);
  CloseChunk(writer, chunk);
}

// An absent BODY chunk counts as success and changes nothing; false means that a stored count is
// over its limit.
bool ReadBodyChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument) {
  const int32_t chunk = FindChunk(buffer, parent, "BODY", 0);
  if (chunk < 0) return true;
  BodyModel& body = instrument->body;
  const int16_t bands = ReadNamedShort(buffer, chunk, "nbeq");
  // Tested before the first write to the body, so this refusal leaves it as it was. A refusal by
  // ReadSpecChunk comes after the plain fields have been replaced.
  if (bands > kMostEqualizerBands) return false;
  ReadFields(buffer, chunk, &body, kBodyFields, sizeof body.name);
  if (!ReadSpecChunk(buffer, chunk, &body)) return false;
  body.IRSharpness = ReadNamedFloat(buffer, chunk, "IRSharpness");
  body.nbeq = bands > 0 ? bands : 0;
  int32_t count = 2 * body.nbeq;
  // The old array goes before its pointer is overwritten, or it would leak. With zero bands the
  // pointer ends as null.
  if (body.equalizer) DisposePtr(body.equalizer);
  body.equalizer = count > 0 ? ReadFloatArray(buffer, chunk, "equalizer", &count) : nullptr;
  return true;
}

bool ReadSpecChunk(const ChunkBuffer& buffer, int32_t parent, BodyModel* body) {
  const int32_t chunk = FindChunk(buffer, parent, "SPEC", 0);
  if (chunk < 0) return true;
  const int32_t size = ReadNamedLong(buffer, chunk, "IRSpectrumsize");
  if (size > kMostSpectrumValues) return false;
  // A negative size is taken as zero, which releases the old spectrum and leaves a null pointer.
  body->IRSpectrumsize = size > 0 ? size : 0;
  int32_t count = body->IRSpectrumsize;
  if (body->IRSpectrum) DisposePtr(body->IRSpectrum);
  body->IRSpectrum = count > 0 ? ReadFloatArray(buffer, chunk, "IRSpectrum", &count) : nullptr;
  return true;
}

void WriteStringsChunk(ChunkWriter* writer, const VirtualInstrument* instrument, bool withFrequencies) {
  const int32_t chunk = OpenChunk(writer, "STGS", 0);
  WriteNamedByte(writer, "isSimplifiedStrings", instrument->isSimplifiedStrings);
  WriteNamedText(writer, "stringSetName", instrument->stringSetName);
  WriteNamedShort(writer, "nbStrings", instrument->nbStrings);
  for (int i = 0; instrument->strings && i < instrument->nbStrings; ++i) {
    // An empty place is skipped without moving the others. With three places and the middle one
    // null, the ids are 0 and 2 under an nbStrings of 3, and the reader leaves place 1 null.
    if (instrument->strings[i]) WriteString(writer, *instrument->strings[i], i, withFrequencies);
  }
  CloseChunk(writer, chunk);
}

bool ReadStringsChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument) {
  const int32_t chunk = FindChunk(buffer, parent, "STGS", 0);
  if (chunk < 0) return true;
  const int16_t strings = ReadNamedShort(buffer, chunk, "nbStrings");
  // Refusing here comes before the old strings are released, so they survive. A refusal inside a
  // single string comes later, when they are already gone.
  if (strings > kMostStrings) return false;
  FreeStringArray(instrument);
  instrument->isSimplifiedStrings = ReadNamedByte(buffer, chunk, "isSimplifiedStrings");
  ReadNamedText(buffer, chunk, "stringSetName", instrument->stringSetName, sizeof instrument->stringSetName);
  instrument->nbStrings = strings > 0 ? strings : 0;
  if (instrument->nbStrings == 0) return true;
  instrument->strings =
      reinterpret_cast<VirtualString**>(NewPtrClear(static_cast<Size>(instrument->nbStrings * sizeof(VirtualString*))));
  if (!instrument->strings) {
    ReportMemError();
    // The count must not promise places that don't exist, because loops elsewhere run up to it.
    // Lack of memory is reported but is not a refusal, so the result stays true.
    instrument->nbStrings = 0;
    return true;
  }
  bool refused = false;
  for (int i = 0; i < instrument->nbStrings && !refused; ++i) {
    const int32_t body = FindChunk(buffer, chunk, "STRG", i);
    if (body >= 0) instrument->strings[i] = ReadString(buffer, body, i, &refused);
  }
  // After a refusal the strings read so far remain in the record, and the caller has to release
  // them.
  return !refused;
}

void WriteMicsChunk(ChunkWriter* writer, const VirtualInstrument* instrument) {
  const int32_t chunk = OpenChunk(writer, "MICS", 0);
  WriteNamedByte(writer, "isSimplifiedMicrophones", instrument->isSimplifiedMicrophones);
  for (int row = 0; row < kMicrophoneRows; ++row) {
    const Microphone* mics = instrument->micRows[row];
    // A null row writes no chunk; the row number is the id, so the other rows keep their places.
    if (!mics) continue;
    const int32_t rowBody = OpenChunk(writer, "MROW", row);
    WriteNamedShort(writer, "nbMics", instrument->nbStrings);
    // Counts by strings and not by a length of the row, so each row must have at least nbStrings
    // places. ReadMicsChunk allocates by that rule.
    for (int j = 0; j < instrument->nbStrings; ++j) {
      const int32_t mic = OpenChunk(writer, "MIC_", j);
      WriteFields(writer, &mics[j], kMicrophoneFields);
      CloseChunk(writer, mic);
    }
    CloseChunk(writer, rowBody);
  }
  CloseChunk(writer, chunk);
}

bool ReadMicsChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument) {
  const int32_t chunk = FindChunk(buffer, parent, "MICS", 0);
  if (chunk < 0) return true;
  instrument->isSimplifiedMicrophones = ReadNamedByte(buffer, chunk, "isSimplifiedMicrophones");
  for (int row = 0; row < kMicrophoneRows; ++row) {
    const int32_t rowBody = FindChunk(buffer, chunk, "MROW", row);
    // A row the chunk lacks keeps the microphones it already had.
    if (rowBody < 0) continue;
    const int16_t mics = ReadNamedShort(buffer, rowBody, "nbMics");
    if (mics > kMostStrings) return false;
    const int count = mics > 0 ? mics : 0;
    if (instrument->micRows[row]) DisposePtr(instrument->micRows[row]);
    instrument->micRows[row] = nullptr;
    // A row always has a place for every string, whatever count it stored.
    const int places = count > instrument->nbStrings ? count : instrument->nbStrings;
    if (places == 0) continue;
    // With 4 stored microphones and 6 strings there are 6 places, and the last two stay zero from
    // the cleared allocation. With 6 stored and 4 strings there are also 6, because the loop below
    // fills as many as were stored.
    auto* pairs = reinterpret_cast<Microphone*>(NewPtrClear(static_cast<Size>(places * sizeof(Microphone))));
    if (!pairs) {
      ReportMemError();
      continue;
    }
    for (int j = 0; j < count; ++j) {
      const int32_t mic = FindChunk(buffer, rowBody, "MIC_", j);
      if (mic >= 0) ReadFields(buffer, mic, &pairs[j], kMicrophoneFields);
    }
    instrument->micRows[row] = pairs;
  }
  return true;
}

void WritePlayChunk(ChunkWriter* writer, const VirtualInstrument* instrument) {
  const PlayingModel& play = instrument->playing;
  const int32_t chunk = OpenChunk(writer, "PLAY", 0);
  WriteFields(writer, &play, kPlectrumFields);
  if (play.strumTable) {
    for (int level = 0; level < kStrumLevels; ++level) {
      const StrumLevel& s = play.strumTable->levels[level];
      // The first and last levels are written even when they are not defined. The reader marks
      // each level it finds as defined, so both ends are set when it calls InterpolateStrumTable.
      if (level != 0 && level != kStrumLevels - 1 && !s.defined) continue;
      const int32_t strm = OpenChunk(writer, "STRM", level);
      for (int k = 0; k < kStrumValues; ++k) WriteNamedFloat(writer, kStrumNames[k], s.values[k]);
      CloseChunk(writer, strm);
    }
  }
  WriteFields(writer, &play, kPlayFields);
  CloseChunk(writer, chunk);
}

bool ReadPlayChunk(const ChunkBuffer& buffer, int32_t parent, VirtualInstrument* instrument) {
  PlayingModel& play = instrument->playing;
  // Set before the search, so that a record without a PLAY chunk gets the default too.
  play.plectrumHitVol = kDefaultPlectrumHitVol;
  const int32_t chunk = FindChunk(buffer, parent, "PLAY", 0);
  if (chunk < 0) return false;
  ReadFields(buffer, chunk, &play, kPlectrumFields);
  if (play.strumTable) {
    // The levels in one pass over the chunk; the first chunk of a level
    // counts, as a search would find it.
    bool seen[kStrumLevels] = {};
    int32_t cursor = 0;
    ChunkItem item;
    while (NextChunkItem(buffer, chunk, &cursor, &item)) {
      // The range of the id is tested before it indexes seen. The tag is compared without regard
      // to case.
      if (!item.isChunk || item.id < 0 || item.id >= kStrumLevels || seen[item.id] ||
          strncasecmp(item.tag, "STRM", 4) != 0)
        continue;
      seen[item.id] = true;
      StrumLevel& s = play.strumTable->levels[item.id];
      s.defined = 1;
      for (int k = 0; k < kStrumValues; ++k) s.values[k] = ReadNamedFloat(buffer, item.body, kStrumNames[k]);
    }
    // Runs after the whole pass, because the stored levels may come in any order and must all be
    // in place and marked first.
    InterpolateStrumTable(play.strumTable);
  }
  const bool hitVolume = HasValue(buffer, chunk, "plectrumHitVol", kChunkFloat);
  ReadFields(buffer, chunk, &play, kPlayFields);
  // Set again after the table read, so an absent value ends as the default whatever that read left
  // in the field.
  if (!hitVolume) play.plectrumHitVol = kDefaultPlectrumHitVol;
  // The current mute values restart from the ones just loaded; otherwise they would still hold
  // those of the earlier playing mode.
  instrument->currentMute = play.startMute;
  instrument->currentStopMute = play.stopMute;
  return true;
}

void WriteAddsChunk(ChunkWriter* writer, const ScoreInstrument* instrument) {
  const int32_t chunk = OpenChunk(writer, "ADDS", 0);
  WriteSwitchedValues(writer, "VIBR", "IsVibrato", instrument->vibratoEnabled, instrument->vibrato, kVibratoNames);
  WriteSwitchedValues(writer, "TREM", "IsTremolo", instrument->tremoloEnabled, instrument->tremolo, kTremoloNames);
  // DGFX also starts with a flag, but its values come from kEffectFields and not from a list of
  // four, so it is written out here.
  const int32_t fx = OpenChunk(writer, "DGFX", 0);
  WriteNamedShort(writer, "IsFx", instrument->effectsEnabled);
  if (instrument->effectsEnabled) WriteEffects(writer, instrument->effects);
  CloseChunk(writer, fx);
  CloseChunk(writer, chunk);
}

// Looks for ADDS at the top level of the buffer, beside IPHY, and fails without it. Absent chunks
// inside it leave their settings unchanged.
bool ReadAddsChunk(const ChunkBuffer& buffer, ScoreInstrument* instrument) {
  const int32_t chunk = FindChunk(buffer, 0, "ADDS", 0);
  if (chunk < 0) return false;
  ReadSwitchedValues(buffer, chunk, "VIBR", "IsVibrato", &instrument->vibratoEnabled, instrument->vibrato,
                     kVibratoNames);
  ReadSwitchedValues(buffer, chunk, "TREM", "IsTremolo", &instrument->tremoloEnabled, instrument->tremolo,
                     kTremoloNames);
  const int32_t fx = FindChunk(buffer, chunk, "DGFX", 0);
  if (fx >= 0) {
    const int16_t on = ReadNamedShort(buffer, fx, "IsFx");
    instrument->effectsEnabled = static_cast<uint8_t>(on);
    if (on != 0) ReadEffects(buffer, fx, &instrument->effects);
  }
  return true;
}

bool LoadVirtualInstrumentFile(const char* path, ScoreInstrument* instrument) {
  std::vector<uint8_t> bytes;
  if (!instrument || !ReadPresetFile(path, &bytes)) return false;
  // Only points into the vector, so bytes must stay alive and keep its size until the last read.
  const ChunkBuffer buffer{bytes.data(), bytes.size()};
  bool loaded = false;
  {
    // Taken after the file is in memory, so the disk read does not hold the lock. The record
    // pointer is fetched under it as well.
    RenderLockGuard lock;
    VirtualInstrument* record = instrument->virtualInstrument;
    const int32_t iphy = FindChunk(buffer, 0, "IPHY", 0);
    if (record && iphy >= 0) {
      const bool accepted = ReadBodyChunk(buffer, iphy, record) && ReadStringsChunk(buffer, iphy, record) &&
                            ReadMicsChunk(buffer, iphy, record);
      // A record past the limits keeps no physical part.
      if (!accepted) FreeVirtualInstrumentStrings(record);
      // ADDS is read only once the physical part is accepted. If it is absent the load reports
      // false, although the body, strings and microphones may already have been replaced.
      loaded = accepted && ReadAddsChunk(buffer, instrument);
    }
  }
  // The path is kept once the file could be read, even when its content was not accepted. It is
  // cut to the size of the field, and "%s" keeps percent signs in it from acting as a format.
  std::snprintf(instrument->virtualText, sizeof instrument->virtualText, "%s", path);
  return loaded;
}

bool LoadPlayingModeFile(const char* path, ScoreInstrument* instrument) {
  std::vector<uint8_t> bytes;
  if (!instrument || !ReadPresetFile(path, &bytes)) return false;
  const ChunkBuffer buffer{bytes.data(), bytes.size()};
  // Covers both the test of the record and the read, and is held until the result is known. PLAY
  // is expected at the top level here, not inside INST.
  RenderLockGuard lock;
  return instrument->virtualInstrument && ReadPlayChunk(buffer, 0, instrument->virtualInstrument);
}

// Has to run before the first call through these four members of gPlaybackServices.
void InstallVirtualInstrumentServices() {
  PlaybackServices& s = gPlaybackServices;
  s.CopyVirtualInstrument = CopyRecord;
  s.DisposeVirtualInstrument = DisposeRecord;
  s.ReadVirtualInstrumentBlock = ReadBlock;
  s.WriteVirtualInstrumentBlock = WriteBlock;
}
