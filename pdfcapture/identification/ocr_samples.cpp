// Debug collection of training samples for the music-symbol filter: every
// glyph bitmap the filter classified is kept once, sorted into a folder per
// filter version and per symbol code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/fonts/document_fonts.h"
#include "pdfcapture/identification/glyph_identification.h"
#include "toolbox/core/file_view.h"
#include "toolbox/core/files.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/images.h"

namespace {

constexpr const char* kModule = "glyphidentification";
// A glyph bitmap is at most 400 x 400 pixels; anything far larger is not
// one of ours.
constexpr long kLargestSampleFile = 4L * 1024 * 1024;

// Names built from document, font and filter texts stay inside their
// folder: no separator, no control byte.
std::string FileNamePart(const char* text) {
  // A null text gives an empty part, so callers need no check of their own.
  std::string part = text ? text : "";
  for (char& c : part) {
    // The byte is tested unsigned: where char is signed, the UTF-8 byte 0xC3 would be -61, fall
    // below 0x20 and be replaced, spoiling accented names.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return part;
}

// The negative ids of images and paths are answered first, since they belong to no font of the
// document. Without a document or a font record the name is empty, and the sample's file name then
// just has nothing between its two hyphens.
std::string SampleFontName(int32_t fontId) {
  if (fontId == kImageGlyphFontId) return "image";
  if (fontId == kPathGlyphFontId) return "path";
  if (currentDocument == nullptr) return "";
  const int16_t index = FindFontById(currentDocument, fontId);
  const RecFont* font = index >= 0 ? GetFontRecord(currentDocument, index) : nullptr;
  return font ? std::string(font->fontName) : std::string();
}

// The sample written once to a private temporary file, so that its bytes
// can be compared with the samples already kept.
std::string WriteTemporarySample(GWorldPtr bitmap) {
  const int32_t temporaryFolder = CaptureFolderId(kCaptureTemporaryFolder);
  char folder[kFolderPathSize];
  if (temporaryFolder == 0 || !FolderPathFromID(temporaryFolder, folder)) return std::string();
  char resolved[kMaxLayerPath + 1];
  // mkstemps is a system call that knows nothing of layer paths, so the folder is resolved first.
  if (!ResolveLayerPath(folder, resolved, sizeof resolved)) return std::string();
  std::string path = std::string(resolved);
  if (path.empty() || path.back() != '/') path += '/';
  path += "tmpXXXXXX.bmp";
  // Replaces the six X in place and creates the file, which reserves the name; 4 is the length of
  // the ".bmp" suffix that must stay.
  const int fd = mkstemps(&path[0], 4);
  if (fd < 0) return std::string();
  close(fd);
  if (!SaveGWorldAsBMP(path.c_str(), bitmap)) {
    // An empty result leaves nothing on disk; with a non-empty one the caller has to remove the
    // file.
    std::remove(path.c_str());
    return std::string();
  }
  return path;
}

}  // namespace

// Searches the current folder, so the caller has to select it first. A file that cannot be viewed
// within the size limit counts as having no twin.
bool FindIdenticalBitmap(FILE* file) {
  if (file == nullptr) return false;
  FileView bytes;
  if (!bytes.Open(file, kLargestSampleFile)) return false;
  FolderIterator it;
  bool found = false;
  for (bool more = OpenFolderIterator("*.bmp", kEntryReadOnly, &it); more && !found; more = NextFolderEntry(&it)) {
    if (it.attributes & kEntryFolder) continue;
    // The listed size rules out most files without opening them.
    if (it.sizeHigh != 0 || it.sizeLow != bytes.size()) continue;
    FILE* other = OpenFileUtf8((std::string(it.folder) + it.name).c_str(), "rb");
    if (other == nullptr) continue;
    FileView otherBytes;
    // The size is checked again on the opened view, because memcmp reads bytes.size() bytes from
    // both.
    found = otherBytes.Open(other, kLargestSampleFile) && otherBytes.size() == bytes.size() &&
            std::memcmp(otherBytes.data(), bytes.data(), bytes.size()) == 0;
    std::fclose(other);
  }
  CloseFolderIterator(&it);
  return found;
}

void SaveOCRSample(int32_t fontId, const GlyphInfo* info, GWorldPtr bitmap) {
  if (info == nullptr || bitmap == nullptr) return;
  char current[kFolderPathSize] = {};
  FolderParamBlock block{};
  block.name = current;
  const OSErr error = PBHGetVol(&block);
  if (error != noErr) {
    LogError(kModule, __LINE__, "PBHGetVol : error# %d", static_cast<int>(error));
    return;
  }
  const int32_t debugFolder = CaptureFolderId(kCaptureDebugFolder);
  char debugPath[kFolderPathSize];
  if (debugFolder == 0 || !FolderPathFromID(debugFolder, debugPath)) return;

  char version[768];
  GetMusicFilterVersionText(version, sizeof version);
  char code[16];
  // At least four hex digits: symbol code 183 gives the folder "00b7".
  std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(info->symbolCode));
  std::string folder = debugPath;
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The version is cleaned by itself, so that a slash in its date cannot add a folder level; the
  // slashes written here are the real levels.
  folder += "OCR/" + FileNamePart(version) + "/" + code + "/";
  if (!CreateFolderPath(folder.c_str())) {
    LogWarning(kModule, __LINE__, "Cannot create the folder '%s'", folder.c_str());
    return;
  }

  const std::string temporary = WriteTemporarySample(bitmap);
  if (temporary.empty()) return;
  FILE* sample = OpenFileUtf8(temporary.c_str(), "rb");
  if (sample != nullptr) {
    PushPath();
    // The folder must be current before the search, and PopPath restores the earlier one. If it
    // cannot be selected, no sample is kept.
    if (SetCurrentFolderPath(0, folder.c_str()) == noErr && !FindIdenticalBitmap(sample)) {
      char name[1024];
      std::snprintf(name, sizeof name, "%s-%s-%04x.bmp", FileNamePart(PDFFileNameOf(currentDocument)).c_str(),
                    FileNamePart(SampleFontName(fontId).c_str()).c_str(), static_cast<unsigned>(info->symbolCode));
      if (!SaveGWorldAsBMP((folder + FileNamePart(name)).c_str(), bitmap)) {
        LogWarning(kModule, __LINE__, "Cannot write the OCR sample '%s'", name);
      }
    }
    PopPath();
    std::fclose(sample);
  }
  // Reached whether or not the temporary file could be opened, so none stays behind.
  std::remove(temporary.c_str());
}
