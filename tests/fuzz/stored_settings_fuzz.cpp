// The settings stored in a PDF, as a PDF anyone may have edited holds
// them: the object found in the file's bytes, its text read into a
// document (fonts included), and an update appended to the file and taken
// out again, which parses the file's last trailer.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "recognition/settings/stored_settings.h"
#include "tests/fuzz/fuzz_support.h"
#include "toolbox/core/memory.h"
#include "toolbox/core/settings.h"

namespace {

const PlatformAlertOps kSilent = {[](const char*, const char*) {}, [] {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  SetPlatformAlert(&kSilent);
  fuzz::QuietCapture();
  PDFDocument* document = NewRecognisedDocument(nullptr, {"fuzz"});
  Handle input = NewHandleGuarded(static_cast<Size>(size));
  if (!document || !input) return 0;
  if (size > 0) std::memcpy(*input, data, size);

  const StoredObjectPlace place = FindStoredObject(reinterpret_cast<const char*>(data), static_cast<long>(size));
  Handle text = input;
  if (place.start >= 0) {
    text = NewHandleGuarded(place.textEnd - place.textStart);
    if (text) std::memcpy(*text, data + place.textStart, static_cast<size_t>(place.textEnd - place.textStart));
  }
  if (text) {
    const CfgStream saved = gCfgStream;
    gCfgStream = {text, nullptr, 0, 0, 0};
    ReadSettingsBlocks(document, nullptr);
    gCfgStream = saved;
    ReadFontConfig(document, text);
    if (Handle fonts = ExtractFontBlocks(text)) DisposeHandleGuarded(fonts);
    if (text != input) DisposeHandleGuarded(text);
  }

  // The file of its own, rewritten by the save: a fresh name each time.
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-fuzz-settings-XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd >= 0) {
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written && StoreSettingsInPDF(path, input, false, nullptr) == PDFStoreResult::kStored)
      RemoveSettingsFromPDF(path, nullptr);
    unlink(path.c_str());
  }
  DisposeHandleGuarded(input);
  FreeRecognisedDocument(document);
  return 0;
}
