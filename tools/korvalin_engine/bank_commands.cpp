// bank-from-sf2, bank-sine and bank-list: making general-MIDI bank files
// and looking into them, as the bank loader and the synthesizer see them.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/instruments/instrument_templates.h"
#include "audio/instruments/sound_bank_builder.h"
#include "audio/instruments/sound_samples.h"
#include "audio/instruments/soundfont.h"
#include "toolbox/core/resources.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

// SoundFonts beyond this are not general-MIDI banks a bank file could hold.
constexpr long kMaxSoundFontBytes = 1L << 30;

bool Write(const char* path, const std::vector<BankResource>& bank) {
  std::string error;
  if (WriteBankFile(path, bank, &error)) return true;
  std::fprintf(stderr, "korvalin-engine: %s\n", error.c_str());
  return false;
}

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// ---- Reading a bank file ----


// The bank file open as the current resource file; closed on destruction.
class OpenBank {
 public:
  explicit OpenBank(const char* path) {
    char full[PATH_MAX];
    // An absolute path, so that no other folder's file of that name is
    // opened instead.
    if (!realpath(path, full)) return;
    ref_ = OpenResFile(full);
    file_ = ref_ > 0 ? FindOpenResourceFile(ref_) : nullptr;
  }
  ~OpenBank() {
    if (ref_ > 0) CloseResFile(ref_);
  }
  OpenResourceFile* file() const { return file_; }

  // Resource data by type and id, null when absent; the bytes stay with the
  // file.
  Handle Get(ResType type, int16_t id) {
    UseResFile(ref_);
    return Get1Resource(type, id);
  }

  std::vector<int16_t> Ids(ResType type) {
    std::vector<int16_t> ids;
    const int16_t count = CountResourcesInFile(file_, type);
    for (int16_t i = 1; i <= count; ++i) {
      int16_t index = i;
      if (ResourceEntry* entry = GetIndResourceInFile(file_, type, &index)) ids.push_back(entry->id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

 private:
  int16_t ref_ = -1;
  OpenResourceFile* file_ = nullptr;
};

// A template in native order from whichever of the three types the file
// uses; false with a message when it is damaged.
bool LoadTemplate(OpenBank* bank, ResType type, int16_t id, InstrumentTemplate* t) {
  Handle h = bank->Get(type, id);
  const size_t size = h ? static_cast<size_t>(GetHandleSize(h)) : 0;
  const auto* bytes = h ? reinterpret_cast<const uint8_t*>(*h) : nullptr;
  std::memset(t, 0, sizeof *t);
  bool ok = false;
  if (type == FourCharCode("Dgit")) {
    ok = ConvertDgitTemplate(bytes, size, t);
  } else if (type == FourCharCode("DGIT")) {
    ok = ConvertDGITTemplate(bytes, size, t);
  } else if (size >= kInstrumentTemplateSize) {
    std::memcpy(t->bytes, bytes, kInstrumentTemplateSize);
    ok = true;
  }
  if (ok) ok = CvtTmplDgigInterne(t, StoredTemplateShort(t, kTemplateSlotCount));
  if (!ok) std::fprintf(stderr, "korvalin-engine: template %d is damaged\n", id);
  return ok;
}

struct StoredSample {
  Handle handle = nullptr;  // the resource's bytes, still big-endian
  SampleHeader header{};
};

// A sample's header read from its big-endian form; false when the sample is
// missing or shorter than its header.
bool LoadSampleHeader(OpenBank* bank, int16_t number, StoredSample* sample) {
  sample->handle = bank->Get(kSampleResource, number);
  return ReadStoredSampleHeader(sample->handle, &sample->header);
}

double RateHz(uint32_t rate) { return rate > 0xF0000000u ? double(rate & 0x0FFFFFFF) : rate / 65536.0; }

void PrintSlot(int16_t number, const StoredSample& s) {
  const SampleHeader& h = s.header;
  std::printf(" | snd %d root %d high %d rate %.3f loop %u %u frames %u", number, h.rootKey, h.highestKey,
              RateHz(h.rate), h.loopStart, h.loopEnd & 0xFFFFFF, h.frameCount);
}

// The sample of the slot that plays key: the first whose sample has no key
// limit or a highest key not below it.
int ListSample(OpenBank* bank, ResType type, int16_t id, long key, const char* output) {
  InstrumentTemplate t;
  if (!LoadTemplate(bank, type, id, &t)) return 1;
  const int slots = std::min<int>(TemplateShort(&t, kTemplateSlotCount), kTemplateMaxSlots);
  for (int i = 0; i < slots; ++i) {
    const int16_t number = TemplateShort(&t, TemplateSlotOffset(i) + kSlotSampleNumber);
    StoredSample s;
    if (number < 0 || !LoadSampleHeader(bank, number, &s)) continue;
    if (s.header.highestKey > 0 && s.header.highestKey < key) continue;
    // The stored sample in native order, then decoded as the loader does.
    Handle copy = NewHandle(GetHandleSize(s.handle) + kSampleSpareBytes);
    if (!copy) return 1;
    std::memset(*copy, 0, static_cast<size_t>(GetHandleSize(copy)));
    std::memcpy(*copy, *s.handle, static_cast<size_t>(GetHandleSize(s.handle)));
    WriteSampleHeader(copy, s.header);
    Handle plain = DecompressSample(copy);
    DisposeHandleGuarded(copy);
    if (!plain) {
      std::fprintf(stderr, "korvalin-engine: sample %d is damaged\n", number);
      return 1;
    }
    const bool written = WriteWave(output, plain);
    DisposeHandleGuarded(plain);
    if (!written) return 1;
    std::printf("root %d\n", s.header.rootKey);
    return 0;
  }
  std::fprintf(stderr, "korvalin-engine: template %d has no sample for key %ld\n", id, key);
  return 1;
}

}  // namespace

int BankFromSoundFontCommand(int argc, char** argv) {
  if (argc != 2) return Usage("bank-from-sf2");
  SendMessagesToConsole();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(argv[0], kMaxSoundFontBytes, &bytes)) return 1;
  SoundFont font;
  std::string error;
  if (!ReadSoundFont(bytes.data(), bytes.size(), &font, &error)) {
    std::fprintf(stderr, "korvalin-engine: '%s': %s\n", argv[0], error.c_str());
    return 1;
  }
  bytes = {};
  std::vector<BankResource> bank;
  std::vector<std::string> notes;
  const bool built = BuildSoundFontBank(font, BaseName(argv[0]), &bank, &notes, &error);
  for (const std::string& note : notes) std::fprintf(stderr, "korvalin-engine: %s\n", note.c_str());
  if (!built) {
    std::fprintf(stderr, "korvalin-engine: '%s': %s\n", argv[0], error.c_str());
    return 1;
  }
  return Write(argv[1], bank) ? 0 : 1;
}

int BankSineCommand(int argc, char** argv) {
  if (argc != 1) return Usage("bank-sine");
  SendMessagesToConsole();
  return Write(argv[0], BuildSineBank()) ? 0 : 1;
}

int BankListCommand(int argc, char** argv) {
  long id = 0, key = 0;
  if (argc != 1 && !(argc == 5 && std::strcmp(argv[1], "--sample") == 0 &&
                     ParseNumber(argv[2], -32768, 32767, &id) && ParseNumber(argv[3], 0, 127, &key)))
    return Usage("bank-list");
  SendMessagesToConsole();
  OpenBank bank(argv[0]);
  if (!bank.file()) {
    std::fprintf(stderr, "korvalin-engine: '%s' is not a bank file\n", argv[0]);
    return 1;
  }
  // A file uses the first template type it holds, in this order.
  ResType type = 0;
  for (ResType candidate : {kTemplateResource, FourCharCode("Dgit"), FourCharCode("DGIT")}) {
    if (CountResourcesInFile(bank.file(), candidate) > 0) {
      type = candidate;
      break;
    }
  }
  if (argc == 5) {
    if (!type || !bank.Get(type, static_cast<int16_t>(id))) {
      std::fprintf(stderr, "korvalin-engine: '%s' has no template %ld\n", argv[0], id);
      return 1;
    }
    return ListSample(&bank, type, static_cast<int16_t>(id), key, argv[4]);
  }

  int result = 0;
  for (int16_t kit : bank.Ids(kDrumSetResource)) {
    Handle h = bank.Get(kDrumSetResource, kit);
    const auto size = h ? static_cast<size_t>(GetHandleSize(h)) : 0;
    const std::string name(h ? static_cast<const char*>(*h) : "", strnlen(h ? *h : "", size));
    std::printf("Dset %d \"%s\"\n", kit, name.c_str());
  }
  if (!type) return result;
  const char typeName[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                            static_cast<char>(type >> 8), static_cast<char>(type), 0};
  for (int16_t id16 : bank.Ids(type)) {
    InstrumentTemplate t;
    if (!LoadTemplate(&bank, type, id16, &t)) {
      result = 1;
      continue;
    }
    char name[256] = "";
    if (Handle h = bank.Get(type, id16)) {
      int16_t ignoredId;
      ResType ignoredType;
      GetResInfo(h, &ignoredId, &ignoredType, name);
    }
    std::printf("%s %d \"%s\" words %d %d %d", typeName, id16, name, TemplateShort(&t, TemplateWordOffset(1)),
                TemplateShort(&t, TemplateWordOffset(2)), TemplateShort(&t, TemplateWordOffset(3)));
    const int slots = std::min<int>(TemplateShort(&t, kTemplateSlotCount), kTemplateMaxSlots);
    for (int i = 0; i < slots; ++i) {
      const int16_t number = TemplateShort(&t, TemplateSlotOffset(i) + kSlotSampleNumber);
      StoredSample s;
      if (number < 0) continue;
      if (!LoadSampleHeader(&bank, number, &s)) {
        std::printf(" | snd %d missing", number);
        result = 1;
        continue;
      }
      PrintSlot(number, s);
    }
    std::printf("\n");
  }
  return result;
}
