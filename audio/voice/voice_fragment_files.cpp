// The keyed fragment block (read and written the same way in the fragment
// file and in the voice files), its six-bit text, and the fragment file
// "VoiceFragments.orf".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/voice/c_locale_numbers.h"
#include "audio/voice/singing_resources.h"
#include "audio/voice/voice_data_text.h"
#include "audio/voice/voice_fragments.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/settings.h"

namespace {

constexpr char kSixBitAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-+";

constexpr const char* kTrackNames[kFragmentRows] = {
    "PRM_F1", "PRM_F2", "PRM_F3", "PRM_F4", "PRM_F5", "PRM_F6", "PRM_B1", "PRM_B2", "PRM_B3", "PRM_B4", "PRM_B5",
    "PRM_B6", "PRM_A1", "PRM_A2", "PRM_A3", "PRM_A4", "PRM_A5", "PRM_A6", "PRM_AV", "PRM_RL", "PRM_ASP", "PRM_AF"};
constexpr const char* kTrackValueNames[kFragmentRowValues] = {"Val",  "RaAv", "OfDe",   "DurTAv", "DutTDeb",
                                                              "RaAp", "OfFi", "DurTFi", "DurTAp"};

int SixBitValue(char c) {
  const char* at = c ? std::strchr(kSixBitAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kSixBitAlphabet) : -1;
}

int32_t TruncatedWeight(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Input bytes left: every count read from the text is checked against it.
int64_t TextLeft() {
  if (!gCfgStream.handle) return 0;
  return std::max<int64_t>(0, static_cast<int64_t>(GetHandleSize(gCfgStream.handle)) - gCfgStream.position);
}

// The spectrum keys change its size: a buffer made for the old size goes.
void SetSpectrumSize(VoiceFragment* f, uint16_t* field, int16_t value) {
  f->form = 0;
  if (*field != static_cast<uint16_t>(value)) FreeFragmentSpectrum(f);
  *field = static_cast<uint16_t>(value);
}

// A buffer for `perValue` input bytes a value at least; false (and none)
// when the text cannot hold the spectrum.
bool AllocSpectrumFromText(VoiceFragment* f, double perValue) {
  f->form = 0;
  const double values = static_cast<double>(f->frameCount) * f->valuesPerFrame;
  if (values * perValue > static_cast<double>(TextLeft())) {
    FreeFragmentSpectrum(f);
    LogLine("Voice fragment '%.9s': spectrum of %u x %u values longer than its text", f->ID, f->frameCount,
            f->valuesPerFrame);
    return false;
  }
  return AllocFragmentSpectrum(f);
}

bool ReadTrackKey(const char* key, void* context) {
  float* track = static_cast<float*>(context);
  for (int i = 0; i < kFragmentRowValues; ++i)
    if (std::strcmp(key, kTrackValueNames[i]) == 0) track[i] = ReadCfgFloat();
  return true;
}

bool ReadFragmentBlockKey(const char* key, void* context) {
  return ReadFragmentKey(key, static_cast<FragmentReading*>(context));
}

void ReadPlainSpectrum(VoiceFragment* f) {
  if (!AllocSpectrumFromText(f, 2)) return;
  float* v = reinterpret_cast<float*>(*f->spectrum);
  for (int64_t i = 0, n = static_cast<int64_t>(f->frameCount) * f->valuesPerFrame; i < n; ++i) v[i] = ReadCfgFloat();
}

void ReadFloatSpectrum(VoiceFragment* f) {
  if (!AllocSpectrumFromText(f, 16.0 / 3)) return;
  const size_t bytes = static_cast<size_t>(GetHandleSize(f->spectrum));
  std::vector<uint8_t> packed(bytes);
  if (!ReadSixBitText(packed.data(), bytes)) LogLine("Voice fragment '%.9s': six-bit spectrum cut short", f->ID);
  float* v = reinterpret_cast<float*>(*f->spectrum);
  // Big-endian words; fewer than 4 bytes are taken as they stand.
  if (bytes < 4) {
    if (bytes > 0) std::memcpy(v, packed.data(), bytes);
  } else {
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
      const uint32_t word = static_cast<uint32_t>(packed[i]) << 24 | static_cast<uint32_t>(packed[i + 1]) << 16 |
                            static_cast<uint32_t>(packed[i + 2]) << 8 | packed[i + 3];
      std::memcpy(&v[i / 4], &word, 4);
    }
  }
  RoundSpectrum(f);
}

void ReadRiceSpectrum(FragmentReading* r) {
  VoiceFragment* f = r->fragment;
  const int32_t size = r->riceSize;
  if (size < 0 || size > TextLeft() || !AllocSpectrumFromText(f, 0)) {
    if (size < 0 || size > TextLeft()) LogLine("Voice fragment '%.9s': bad packed size %ld", f->ID, static_cast<long>(size));
    return;
  }
  std::vector<uint8_t> packed(static_cast<size_t>(size));
  const bool read = ReadSixBitText(packed.data(), packed.size());
  if (!read || !UnpackSpectrum(packed.data(), packed.size(), f)) {
    // What does not decode stays silent.
    if (GetHandleSize(f->spectrum) > 0) std::memset(*f->spectrum, 0, static_cast<size_t>(GetHandleSize(f->spectrum)));
    LogLine("Voice fragment '%.9s': packed spectrum does not decode", f->ID);
  }
}

bool SkipToEndOfTrack(const char* token, void*) { return std::strcmp(token, "FinPrm") != 0; }

}  // namespace

size_t SixBitTextLength(size_t bytes) { return (8 * bytes + 5) / 6; }

void EncodeSixBitText(const uint8_t* bytes, size_t count, char* text) {
  const size_t length = SixBitTextLength(count);
  for (size_t c = 0; c < length; ++c) {
    int value = 0;
    for (size_t bit = 6 * c; bit < 6 * c + 6; ++bit) {
      const int b = bit < 8 * count ? (bytes[bit / 8] >> (7 - bit % 8)) & 1 : 0;
      value = value << 1 | b;
    }
    text[c] = kSixBitAlphabet[value];
  }
}

bool DecodeSixBitText(const char* text, size_t length, uint8_t* bytes, size_t count) {
  if (count > 0) std::memset(bytes, 0, count);
  const size_t needed = SixBitTextLength(count);
  bool whole = length >= needed;
  for (size_t c = 0; c < std::min(length, needed); ++c) {
    int value = SixBitValue(text[c]);
    if (value < 0) {
      whole = false;
      value = 0;
    }
    for (int k = 0; k < 6; ++k) {
      const size_t bit = 6 * c + k;
      if (bit >= 8 * count) break;
      if ((value >> (5 - k)) & 1) bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | 0x80 >> (bit % 8));
    }
  }
  return whole;
}

bool ReadSixBitText(uint8_t* bytes, size_t count) {
  const size_t length = SixBitTextLength(count);
  if (static_cast<int64_t>(length) > TextLeft()) {
    // Read what there is; the rest stays zero.
    std::vector<char> text(static_cast<size_t>(TextLeft()));
    ReadCfgBytes(text.data(), static_cast<int32_t>(text.size()));
    DecodeSixBitText(text.data(), text.size(), bytes, count);
    return false;
  }
  std::vector<char> text(length);
  if (!ReadCfgBytes(text.data(), static_cast<int32_t>(length))) return false;
  return DecodeSixBitText(text.data(), length, bytes, count);
}

bool WriteRicePackedSpectrum(const uint8_t* bytes, size_t count) {
  std::vector<char> text(SixBitTextLength(count));
  EncodeSixBitText(bytes, count, text.data());
  return WriteCfgKey("DebutRicePackedSpectre") && WriteCfgBytes(text.data(), static_cast<int32_t>(text.size())) &&
         WriteCfgChar('\n');
}

bool ReadFragmentKey(const char* key, FragmentReading* r) {
  VoiceFragment* f = r->fragment;
  if (std::strcmp(key, "ID") == 0) {
    ReadCfgString(f->ID, sizeof f->ID);
  } else if (std::strcmp(key, "Nom") == 0) {
    ReadCfgString(f->name, sizeof f->name);
  } else if (std::strcmp(key, "Poids") == 0) {
    f->weight = TruncatedWeight(ReadCfgFloat());
  } else if (std::strcmp(key, "Duree") == 0) {
    f->duration = ReadCfgFloat();
  } else if (std::strcmp(key, "TypeFrag") == 0) {
    f->type = ReadCfgLong();
  } else if (std::strcmp(key, "BeginTrans") == 0) {
    f->form = 0;
    f->beginTrans = ReadCfgShort();
  } else if (std::strcmp(key, "EndTrans") == 0) {
    f->form = 0;
    f->endTrans = ReadCfgShort();
  } else if (std::strcmp(key, "NoiseRatio") == 0) {
    f->form = 0;
    f->noiseRatio = ReadCfgShort();
  } else if (std::strcmp(key, "NbSpectre") == 0) {
    SetSpectrumSize(f, &f->frameCount, ReadCfgShort());
  } else if (std::strcmp(key, "StepLength") == 0) {
    f->form = 0;
    f->stepLength = ReadCfgShort();
  } else if (std::strcmp(key, "TailleSpectre") == 0) {
    SetSpectrumSize(f, &f->valuesPerFrame, ReadCfgShort());
  } else if (std::strcmp(key, "PowerStart") == 0) {
    f->form = 0;
    f->powerStart = ReadCfgFloat();
  } else if (std::strcmp(key, "PowerMax") == 0) {
    f->form = 0;
    f->powerMax = ReadCfgFloat();
  } else if (std::strcmp(key, "CloseLips") == 0) {
    f->form = 0;
    f->closeLips = ReadCfgFloat();
  } else if (std::strcmp(key, "DebutDataSpectre") == 0) {
    ReadPlainSpectrum(f);
  } else if (std::strcmp(key, "DebutPackedSpectre") == 0) {
    ReadFloatSpectrum(f);
  } else if (std::strcmp(key, "RicePackedSpectreSize") == 0) {
    r->riceSize = ReadCfgLong();
  } else if (std::strcmp(key, "DebutRicePackedSpectre") == 0) {
    ReadRiceSpectrum(r);
  } else {
    const auto* track = std::find_if(std::begin(kTrackNames), std::end(kTrackNames),
                                     [key](const char* name) { return std::strcmp(key, name) == 0; });
    // A spectrum made for the other form goes with it.
    FreeFragmentSpectrum(f);
    f->form = 1;
    if (track != std::end(kTrackNames)) {
      float* values = f->tracks[track - std::begin(kTrackNames)];
      std::fill(values, values + kFragmentRowValues, 0.0f);
      ReadCfgBlock("FinPrm", ReadTrackKey, values);
    } else {
      ReadCfgBlock("FinPrm", SkipToEndOfTrack, nullptr);
    }
  }
  return true;
}

void ReadFragmentBlock(VoiceFragment* fragment) {
  std::memset(fragment, 0, sizeof *fragment);
  fragment->stepLength = kDefaultStepLength;
  FragmentReading reading{fragment, 0};
  CLocaleNumbers numbers;
  ReadCfgBlock("FinFragment", ReadFragmentBlockKey, &reading);
}

bool WriteVoiceFragment(VoiceFragment* f) {
  CLocaleNumbers numbers;
  f->state = 0;
  bool ok = BeginCfgBlock("DebutFragment");
  char id[sizeof f->ID + 1] = {0};
  char name[sizeof f->name + 1] = {0};
  std::memcpy(id, f->ID, sizeof f->ID);
  std::memcpy(name, f->name, sizeof f->name);
  if (id[0]) ok = WriteCfgKeyString("ID", id) && ok;
  if (name[0]) ok = WriteCfgKeyString("Nom", name) && ok;
  if (f->weight) ok = WriteCfgKeyFloat("Poids", static_cast<float>(f->weight)) && ok;
  if (f->duration != 0.0f) ok = WriteCfgKeyFloat("Duree", f->duration) && ok;
  if (f->type) ok = WriteCfgKeyLong("TypeFrag", f->type) && ok;
  if (f->form) {
    for (int t = 0; t < kFragmentRows; ++t) {
      ok = BeginCfgBlock(kTrackNames[t]) && ok;
      for (int i = 0; i < kFragmentRowValues; ++i)
        if (f->tracks[t][i] != 0.0f) ok = WriteCfgKeyFloat(kTrackValueNames[i], f->tracks[t][i]) && ok;
      ok = EndCfgBlock("FinPrm") && ok;
    }
  } else {
    ok = WriteCfgKeyShort("BeginTrans", f->beginTrans) && ok;
    ok = WriteCfgKeyShort("EndTrans", f->endTrans) && ok;
    ok = WriteCfgKeyShort("NoiseRatio", f->noiseRatio) && ok;
    ok = WriteCfgKeyFloat("PowerStart", f->powerStart) && ok;
    ok = WriteCfgKeyFloat("PowerMax", f->powerMax) && ok;
    ok = WriteCfgKeyFloat("CloseLips", f->closeLips) && ok;
    ok = WriteCfgKeyShort("NbSpectre", static_cast<int16_t>(f->frameCount)) && ok;
    ok = WriteCfgKeyShort("StepLength", f->stepLength) && ok;
    ok = WriteCfgKeyShort("TailleSpectre", static_cast<int16_t>(f->valuesPerFrame)) && ok;
    if (Handle packed = PackSpectrum(f)) {
      const Size size = GetHandleSize(packed);
      ok = WriteCfgKeyLong("RicePackedSpectreSize", size) && ok;
      std::vector<uint8_t> bytes(*packed, *packed + size);
      DisposeHandle(packed);
      ok = WriteRicePackedSpectrum(bytes.data(), bytes.size()) && ok;
    }
  }
  return EndCfgBlock("FinFragment") && ok;
}

// ---- The fragment file ----

namespace {

struct FileReading {
  VoiceFragmentSet* set;
  std::vector<VoiceFragment> list;
};

bool ReadFragmentListKey(const char* token, void* context) {
  if (std::strcmp(token, "DebutFragment") != 0) return true;
  VoiceFragment f;
  ReadFragmentBlock(&f);
  static_cast<FileReading*>(context)->list.push_back(f);
  return true;
}

bool ReadHeaderKey(const char* token, void* context) {
  if (std::strcmp(token, "Version") == 0) static_cast<FileReading*>(context)->set->version = ReadCfgLong() + 1;
  return true;
}

bool ReadVoiceBlockKey(const char* token, void* context) {
  FileReading* r = static_cast<FileReading*>(context);
  if (std::strcmp(token, "DebutEnteteVoix") == 0) {
    ReadCfgBlock("FinEnteteVoix", ReadHeaderKey, r);
  } else if (std::strcmp(token, "DebutFichierFragment") == 0) {
    for (VoiceFragment& f : r->list) DisposeHandleAndClear(&f.spectrum);
    r->list.clear();
    ReadCfgBlock("FinFichierFragment", ReadFragmentListKey, r);
    FreeFragmentHandle(&r->set->fragments);
    r->set->fragments = NewHandle(static_cast<Size>(r->list.size() * sizeof(VoiceFragment)));
    if (r->set->fragments) {
      if (!r->list.empty()) std::memcpy(*r->set->fragments, r->list.data(), r->list.size() * sizeof(VoiceFragment));
    } else {
      for (VoiceFragment& f : r->list) DisposeHandleAndClear(&f.spectrum);
    }
    r->list.clear();
  }
  return true;
}

}  // namespace

bool ReadVoiceFragmentText(Handle text, VoiceFragmentSet* set) {
  set->version = 1;
  FreeFragmentHandle(&set->fragments);
  FileReading reading{set, {}};
  WithCfgStream(CfgStream{text, nullptr, 0, 0, 0}, [&] {
    CLocaleNumbers numbers;
    while (FindCfgKey("DebutFichierVoix", nullptr)) ReadCfgBlock("FinFichierVoix", ReadVoiceBlockKey, &reading);
  });
  for (VoiceFragment& f : reading.list) DisposeHandleAndClear(&f.spectrum);
  return FragmentCount(set->fragments) > 0;
}

bool LoadVoiceFragments(VoiceFragmentSet* set) {
  FILE* file = OpenVoiceDataFileMode(kVoiceFragmentFile, "rb");
  if (!file) {
    ReportAlert("File voice '%s%s' not found", SingingDataFolderPath().c_str(), kVoiceFragmentFile);
    return false;
  }
  Handle text = ReadVoiceDataText(file);
  std::fclose(file);
  if (!text) return false;
  const bool read = ReadVoiceFragmentText(text, set);
  DisposeHandle(text);
  return read;
}

Handle WriteVoiceFragmentFile(const VoiceFragmentSet* set) {
  Handle out = NewHandle(0);
  if (!out) return nullptr;
  WithCfgStream(CfgStream{out, nullptr, 0, 0, 0}, [&] {
    CLocaleNumbers numbers;
    BeginCfgBlock("DebutFichierVoix");
    BeginCfgBlock("DebutEnteteVoix");
    WriteCfgKeyLong("Version", set->version - 1);
    EndCfgBlock("FinEnteteVoix");
    BeginCfgBlock("DebutFichierFragment");
    for (int i = 0; i < FragmentCount(set->fragments); ++i) WriteVoiceFragment(FragmentAt(set->fragments, i));
    EndCfgBlock("FinFichierFragment");
    EndCfgBlock("FinFichierVoix");
    WriteCfgChar('\n');
  });
  return out;
}

void ApplyVoiceToFragments(VoiceFragmentSet* set, const VoiceParams* params) {
  MergeVoiceFragments(params, set);
  float weight = 0.0f;
  for (int i = 0; i < FragmentCount(set->fragments); ++i) {
    VoiceFragment* f = FragmentAt(set->fragments, i);
    if (f->form == 0) continue;
    if (f->type >= 0 && f->type <= 5) weight = 1.0f;
    auto scale = [&](float coefficient, int frequency, int bandwidth) {
      const float c = (coefficient - 1.0f) * weight + 1.0f;
      const float wide = c > 1.0f ? (c - 1.0f) * 1.5f + 1.0f : c;
      f->tracks[frequency][0] *= c;
      f->tracks[bandwidth][0] *= wide;
    };
    for (int k = 0; k < 4; ++k) scale(params->coeffF[k], k, 6 + k);
    scale(params->coeffF[4], 4, 10);
    scale(params->coeffF[4], 5, 11);
    const float m = params->graveAigu;
    const float shifts[4] = {2 * m, m / 3, -m / 3, -m};
    for (int k = 0; k < 4; ++k) f->tracks[12 + k][0] = std::min(78.0f, std::max(-30.0f, f->tracks[12 + k][0] + shifts[k]));
  }
}
