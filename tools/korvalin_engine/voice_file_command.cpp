// voice-file IN [OUT] [--image FILE]: a voice file (".prv") or a fragment
// file (".orf") read as the singing voice reads it.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/voice/voice_fragments.h"
#include "audio/voice/voice_param_files.h"
#include "tools/korvalin_engine/command_files.h"
#include "tools/korvalin_engine/commands.h"

namespace {

constexpr long kMaxVoiceFile = 256L << 20;

// The extension is given with its dot and compared without regard to case. A name that is nothing
// but the extension doesn't match, since it must be longer.
bool HasExtension(const char* path, const char* extension) {
  const size_t length = std::strlen(path);
  const size_t n = std::strlen(extension);
  return length > n && strcasecmp(path + length - n, extension) == 0;
}

// Copies the block, so the result stays valid after the handle is disposed of. A null handle gives
// an empty vector.
std::vector<uint8_t> Bytes(Handle h) {
  if (!h) return {};
  return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
}

void PrintFragments(Handle fragments) {
  for (int i = 0; i < FragmentCount(fragments); ++i) {
    // The ID is printed up to nine characters, so it needs no terminator within that length.
    const VoiceFragment* f = FragmentAt(fragments, i);
    std::printf("fragment\t%.9s\t%ld\t%d\t%u\n", f->ID, static_cast<long>(f->type), f->form, f->frameCount);
  }
}

}  // namespace

int VoiceFileCommand(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* image = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--image") == 0) {
      // The option may stand anywhere among the arguments, but a file name must follow it.
      if (++i >= argc) return Usage("voice-file");
      image = argv[i];
    } else if (!in) {
      in = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      return Usage("voice-file");
    }
  }
  if (!in) return Usage("voice-file");
  const bool voice = HasExtension(in, ".prv");
  if (!voice && !HasExtension(in, ".orf")) {
    std::fprintf(stderr, "voice-file: %s is neither a voice file (.prv) nor a fragment file (.orf)\n", in);
    return 2;
  }
  SendMessagesToConsole();
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(in, kMaxVoiceFile, &bytes)) return 1;
  Handle text = NewHandle(static_cast<Size>(bytes.size()));
  if (!text) return 1;
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(*text, bytes.data(), bytes.size());

  // A plain copy of the shared defaults. Its fragments are dropped at once, so that the release at
  // the end can't free a handle that the defaults hold.
  VoiceParams params = gDefaultVoiceParams;
  params.fragments = nullptr;
  VoiceFragmentSet set{1, nullptr};
  if (voice) {
    ReadVoiceParamText(text, &params);
    int count = 0;
    const VoiceParamKey* keys = VoiceParamKeys(&count);
    for (int i = 0; i < count; ++i) std::printf("%s\t%s\n", keys[i].key, VoiceParamValueText(&params, keys[i]).c_str());
  } else if (!ReadVoiceFragmentText(text, &set)) {
    std::fprintf(stderr, "voice-file: no voice fragments in %s\n", in);
    DisposeHandle(text);
    FreeFragmentHandle(&set.fragments);
    return 1;
  } else {
    // The number shown is one less than the stored one: a set whose version is 1 prints as 0.
    std::printf("version\t%ld\n", static_cast<long>(set.version - 1));
    // The handle moves from the set to params, which leaves one owner and one release at the end.
    params.fragments = set.fragments;
    set.fragments = nullptr;
  }
  DisposeHandle(text);
  PrintFragments(params.fragments);

  bool written = true;
  // Built for both kinds of input, even without --image: a fragment file is treated as the default
  // parameters with its fragments put in. A failure here or in the digest also prevents OUT from
  // being written.
  Handle fragmentImage = WriteVoiceParamFile(&params);
  uint8_t digest[16];
  if (!fragmentImage || !DigestVoiceParams(&params, digest)) {
    std::fprintf(stderr, "voice-file: out of memory\n");
    written = false;
  } else {
    std::printf("digest\t");
    for (uint8_t byte : digest) std::printf("%02x", byte);
    std::printf("\n");
    if (image) written = WriteFileBytes(image, Bytes(fragmentImage));
  }
  DisposeHandleAndClear(&fragmentImage);
  if (out && written) {
    // The set borrows the fragments just for the fragment writer and gives them up right after,
    // since params still frees them.
    set.fragments = params.fragments;
    Handle file = voice ? WriteVoiceParamFileWithKeys(&params) : WriteVoiceFragmentFile(&set);
    set.fragments = nullptr;
    written = file && WriteFileBytes(out, Bytes(file));
    DisposeHandleAndClear(&file);
  }
  FreeVoiceFragments(&params);
  return written ? 0 : 1;
}
