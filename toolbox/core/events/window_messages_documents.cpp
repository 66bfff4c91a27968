// Document requests: files dropped or handed over by a second start become
// high-level events whose request the application's handlers open or print.
#include <cstdio>
#include <cstring>
#include <string>

#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/core/startup.h"
#include "toolbox/core/window_layer.h"

// Turns a document's path into a request that travels through the event queue to the open or print
// handler. ReceiveHandOver reads the path from a temporary file and gives it to
// PostDocumentRequest, which puts the request's handle in an event's message. AEProcessEvent later
// takes that handle back, picks the handler by the request's code and frees the request.
// CopyDocumentDescriptor gives out a copy of the file description that outlives it.
DocumentHandler gOpenDocumentsHandler = nullptr;
DocumentHandler gPrintDocumentsHandler = nullptr;

namespace {

// The hand-over file holds one path and its terminator.
constexpr size_t kHandOverMaxBytes = 4000;

// The layer's current folder, put back when the scope ends.
class CurrentFolderKeeper {
 public:
  CurrentFolderKeeper() { GetCurrentDirectoryUtf8(saved_, sizeof saved_); }
  ~CurrentFolderKeeper() {
    if (saved_[0]) SetCurrentDirectoryUtf8(saved_);
  }

 private:
  char saved_[kMaxLayerPath + 1] = "";
};

// The handle comes out of an event's message as a plain number, so its size is tested before it is
// read as a request.
DocumentRequest* RequestOf(Handle request) {
  if (!request || !*request || GetHandleSize(request) < static_cast<Size>(sizeof(DocumentRequest)))
    return nullptr;
  return reinterpret_cast<DocumentRequest*>(*request);
}

void DisposeRequest(Handle request) {
  if (DocumentRequest* r = RequestOf(request)) {
    if (r->spec) DisposeHandleGuarded(r->spec);
    r->spec = nullptr;
  }
  DisposeHandleGuarded(request);
}

}  // namespace

uint32_t VemoMessageNumber() {
  if (gVemoMessage == 0)
    gVemoMessage = static_cast<uint16_t>(PlatformWindowSystem()->RegisterWindowMessage("Vemo_Message"));
  return gVemoMessage;
}

bool PostDocumentRequest(const char* path, uint32_t code) {
  if (!path || !*path) return false;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  // A path ending in a slash has no file name, and a name must leave room for the terminator that
  // is copied with it below.
  if (!*name || std::strlen(name) >= sizeof(DocumentSpec::name)) return false;

  int32_t folderID = 0;
  {
    // This scope ends before the request is built, so the old folder is back in place by then, and
    // on the early return too.
    CurrentFolderKeeper keeper;
    if (slash) {
      // The root keeps its slash.
      std::string folder(path, static_cast<size_t>(slash - path) + 1);
      if (SetCurrentFolderByName(folder.c_str(), kLayerVolume) != noErr) return false;
    }
    GetCurrentFolder(nullptr, nullptr, &folderID);
  }
  if (folderID <= 0) return false;

  Handle spec = NewHandleGuarded(sizeof(DocumentSpec));
  Handle request = spec ? NewHandleGuarded(sizeof(DocumentRequest)) : nullptr;
  if (!request) {
    if (spec) DisposeHandleGuarded(spec);
    return false;
  }
  DocumentSpec* s = reinterpret_cast<DocumentSpec*>(*spec);
  std::memset(s, 0, sizeof *s);
  // The short field keeps only the low 16 bits: folder 70000 is stored here as 4464 and in full in
  // longFolderID.
  s->folderID = static_cast<int16_t>(folderID);
  s->longFolderID = folderID;
  std::memcpy(s->name, name, std::strlen(name) + 1);
  DocumentRequest* r = reinterpret_cast<DocumentRequest*>(*request);
  r->code = code;
  r->spec = spec;
  // Once posted, the request belongs to the event until AEProcessEvent disposes of it; if posting
  // fails it is freed here with its description.
  if (PostEvent(kHighLevelEvent, reinterpret_cast<uintptr_t>(request)) != noErr) {
    DisposeRequest(request);
    return false;
  }
  return true;
}

OSErr AEProcessEvent(const EventRecord* event) {
  Handle request = event ? reinterpret_cast<Handle>(event->message) : nullptr;
  if (!request) return errAENotAppleEvent;
  const DocumentRequest* r = RequestOf(request);
  if (!r) {
    AlertPrintf("AEProcessEvent: mauvais descripteur");
    return errAENotAppleEvent;
  }
  PlatformWindowSystem()->SetForegroundWindow(gFrameWindow);
  DocumentHandler handler = nullptr;
  OSErr result = noErr;
  if (r->code == kAEOpenDocuments) {
    handler = gOpenDocumentsHandler;
  } else if (r->code == kAEPrintDocuments) {
    handler = gPrintDocumentsHandler;
  } else {
    AlertPrintf("AEProcessEvent: mauvais descripteur");
    result = errAENotAppleEvent;
  }
  if (result == noErr) {
    if (handler) {
      uint8_t reply[16] = {};
      handler(request, reply, 0);
    } else {
      result = errAEEventNotHandled;
    }
  }
  // The handler has returned by now and must not keep the request's handle. An unknown code or a
  // missing handler also ends here.
  DisposeRequest(request);
  return result;
}

OSErr CopyDocumentDescriptor(Handle request, void* ignored, Handle* descriptor) {
  // Cleared first, so the caller finds null after a failure; on success the copy is the caller's
  // to dispose of.
  if (descriptor) *descriptor = nullptr;
  const DocumentRequest* r = RequestOf(request);
  if (!r || !r->spec || !descriptor) return errAENotAppleEvent;
  Handle copy = CopyHandle(r->spec);
  if (!copy) return memFullErr;
  *descriptor = copy;
  return noErr;
}

bool ReceiveHandOver(uint32_t request, uint32_t number) {
  char folder[kFolderPathSize];
  if (!GetHandOverFolder(folder, sizeof folder)) return false;
  CurrentFolderKeeper keeper;
  if (SetCurrentDirectoryUtf8(folder) != 0) return false;
  char name[32];
  std::snprintf(name, sizeof name, "%08x.tmp", number);
  FILE* file = OpenFileUtf8(name, "rb");
  if (!file) return false;
  char path[kHandOverMaxBytes + 1];
  const size_t count = std::fread(path, 1, kHandOverMaxBytes, file);
  // One byte beyond the limit tells whether the file goes on: 4000 bytes without a zero are
  // accepted, 4001 are refused.
  const bool more = std::fgetc(file) != EOF;
  std::fclose(file);
  path[count] = 0;
  // A path cut at the size limit would name another file.
  const bool whole = std::memchr(path, 0, count) != nullptr || !more;
  if (whole && path[0])
    PostDocumentRequest(path, request == kVemoPrint ? kAEPrintDocuments : kAEOpenDocuments);
  else
    LogPrintf(1, "Vemo_Message: unreadable hand-over file %s", name);
  // The name counts from the hand-over folder, so the file must go before keeper restores the old
  // one; it goes even when its path was refused.
  RemoveFileUtf8(name);
  return true;
}
