// The singing voice's data files: the first byte chooses the reader (a
// fragment file, a voice file, a language's fragment configuration or its
// fragment list), the rest is the file's text. What was read is written
// again, which packs every spectrum read.
#include <cstring>

#include "audio/voice/fragment_config.h"
#include "audio/voice/sing_languages.h"
#include "audio/voice/voice_fragments.h"
#include "audio/voice/voice_param_files.h"
#include "platform/platform.h"
#include "toolbox/core/memory.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  SetPlatformAlert(&kSilent);
  Handle text = NewHandle(static_cast<Size>(size - 1));
  if (!text) return 0;
  if (size > 1) std::memcpy(*text, data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      VoiceFragmentSet set{0, nullptr};
      ReadVoiceFragmentText(text, &set);
      Handle written = WriteVoiceFragmentFile(&set);
      if (written) DisposeHandle(written);
      FreeFragmentHandle(&set.fragments);
      break;
    }
    case 1: {
      VoiceParams voice{};
      ReadVoiceParamText(text, &voice);
      uint8_t digest[16];
      DigestVoiceParams(&voice, digest);
      Handle written = WriteVoiceParamFileWithKeys(&voice);
      if (written) DisposeHandle(written);
      FreeVoiceFragments(&voice);
      break;
    }
    case 2: {
      SingLanguage language{};
      ReadFragmentConfigText(text, &language);
      FreeLanguageFragments(&language);
      break;
    }
    default: {
      Handle list = ReadFragmentListBlocks(text);
      FreeFragmentHandle(&list);
      break;
    }
  }
  DisposeHandle(text);
  return 0;
}
