/*
 * Writes a page background into the web score as a frame, a repeat mode and the picture's bytes.
 * SVG and PNG files are embedded as they are, once GetBackgroundBounds has measured them. Other
 * kinds are decoded and encoded again as PNG by ConvertBackgroundToPng, which fills the frame on
 * the way. The frame must be known before the first chunk goes out, so a picture that cannot be
 * measured fails with nothing written.
 */
#include "audio/export/web/backgrounds.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "audio/export/web/chunk_file.h"
#include "toolbox/core/files.h"
#include "toolbox/core/log.h"
#include "toolbox/graphics/images.h"

namespace {

// The stored repeat mode is the index into this list, so the order must not change.
constexpr const char* kRepeatModes[] = {"mosaic",    "scalable_mosaic",    "fitwidth", "scalable_fitwidth",
                                        "fitheight", "scalable_fitheight", "fitboth",  "scalable_fitboth"};

// Far above any picture a page would show; a larger file is refused.
constexpr long kLargestPictureFile = 64L << 20;

// The part after the last dot, without the dot, or an empty string when there is none. Callers
// compare it without regard to case.
const char* Extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : "";
}

// The whole file with a terminating 0 after its bytes; none when it cannot
// be read or is too large.
Handle ReadPictureFile(const char* name, long* length) {
  FILE* file = OpenFileUtf8(name, "rb");
  if (!file) return nullptr;
  struct stat info;
  Handle h = nullptr;
  // The size is taken from the open file, so it belongs to the file being read. Directories and
  // pipes are refused because their size says nothing about how much can be read.
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestPictureFile) {
    *length = static_cast<long>(info.st_size);
    h = NewHandle(static_cast<Size>(*length + 1));
    // A short read counts as a failure, so a caller does not get a partly filled handle.
    if (h && std::fread(*h, 1, static_cast<size_t>(*length), file) != static_cast<size_t>(*length)) {
      DisposeHandle(h);
      h = nullptr;
    }
    // ReadViewBox searches the bytes with string functions and relies on this 0 to stop.
    if (h) (*h)[*length] = 0;
  } else {
    ReportAlert("Picture file '%s' is too large", name);
  }
  std::fclose(file);
  return h;
}

// The image's bounds as a frame.
void WorldFrame(GWorldPtr world, int32_t frame[4]) {
  frame[0] = world->portRect.left;
  frame[1] = world->portRect.top;
  frame[2] = world->portRect.right;
  frame[3] = world->portRect.bottom;
}

// The four numbers of the first viewBox, blanks or commas between them.
bool ReadViewBox(const char* text, int32_t frame[4]) {
  const char* at = std::strstr(text, "viewBox");
  if (!at) return false;
  at = std::strchr(at, '"');
  if (!at) return false;
  ++at;
  for (int i = 0; i < 4; ++i) {
    while (*at == ' ' || *at == ',' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(at, &end);
    // Refuses text that is not a number, infinities and NaN. The limit of 2.0e9 lies below the
    // largest int32_t, 2147483647, so the cast that follows cannot overflow; it cuts the fraction,
    // and 210.9 becomes 210.
    if (end == at || !std::isfinite(value) || std::fabs(value) > 2.0e9f) return false;
    frame[i] = static_cast<int32_t>(value);
    at = end;
  }
  return true;
}

}  // namespace

const char* RepeatModeName(int32_t mode) {
  // A mode outside the list falls back to the first name, "mosaic".
  return mode >= 0 && mode < static_cast<int32_t>(std::size(kRepeatModes)) ? kRepeatModes[mode] : kRepeatModes[0];
}

// Fills frame and returns true when the picture can be measured. A PNG is measured from the open
// file, an SVG by its viewBox text, and another kind by decoding the whole image.
bool GetBackgroundBounds(const char* fileName, int32_t frame[4]) {
  if (strcasecmp(Extension(fileName), "png") == 0) {
    FILE* file = OpenFileUtf8(fileName, "rb");
    if (!file) return false;
    Rect r{};
    if (!GetPNGFileSize(file, &r)) return false;  // the file is closed
    frame[0] = 0;
    frame[1] = 0;
    frame[2] = r.right;
    frame[3] = r.bottom;
    return true;
  }
  long length = 0;
  Handle bytes = ReadPictureFile(fileName, &length);
  if (!bytes) return false;
  bool ok = false;
  if (strcasecmp(Extension(fileName), "svg") == 0) {
    ok = ReadViewBox(*bytes, frame);
  } else if (GWorldPtr world = NewGWorldFromImageData(bytes)) {
    WorldFrame(world, frame);
    DisposeGWorld(world);
    ok = true;
  }
  DisposeHandle(bytes);
  return ok;
}

// Returns a PNG handle that the caller must dispose of, or null on failure. The frame is that of
// the decoded image.
Handle ConvertBackgroundToPng(const char* fileName, int32_t frame[4]) {
  long length = 0;
  Handle bytes = ReadPictureFile(fileName, &length);
  if (!bytes) return nullptr;
  // Takes off the 0 that ReadPictureFile added, so the decoder gets exactly the file's bytes.
  SetHandleSize(bytes, static_cast<Size>(length));
  GWorldPtr world = NewGWorldFromImageData(bytes);
  // The source bytes are freed before the result is tested, which covers a failed decode too.
  DisposeHandle(bytes);
  if (!world) return nullptr;
  WorldFrame(world, frame);
  Handle png = EncodePNGHandle(world, true, true, nullptr, nullptr, nullptr, nullptr);
  DisposeGWorld(world);
  return png;
}

bool VectBackGroundTlvWeb(void*, TlvWebOptions* options, int32_t entry) {
  if (entry < 0 || entry >= kTlvWebPictureCount) return false;
  const TlvWebPicture& picture = options->pictures[entry];
  // A picture that is switched off or has no name writes nothing and counts as success, so the
  // export goes on.
  if (!picture.enabled || !picture.fileName[0]) return true;
  const char* name = picture.fileName;
  int32_t frame[4] = {};
  Handle converted = nullptr;
  const char* tag = "PngFile";
  bool framed;
  if (strcasecmp(Extension(name), "svg") == 0) {
    tag = "SvgFile";
    framed = GetBackgroundBounds(name, frame);
  } else if (strcasecmp(Extension(name), "png") == 0) {
    framed = GetBackgroundBounds(name, frame);
  } else {
    converted = ConvertBackgroundToPng(name, frame);
    if (!converted) {
      ReportAlert("VectBackGroundTlvWeb: file format not handled for '%s'", name);
      return false;
    }
    framed = true;
  }
  if (!framed) {
    ReportAlert("VectBackGroundTlvWeb: no picture frame in '%s'", name);
    return false;
  }
  bool ok = WriteFrameChunk(frame[0], frame[1], frame[2], frame[3]) &&
            WriteTagStr("dupMode", RepeatModeName(picture.repeatMode));
  if (converted) {
    ok = ok && WriteHandleChunk(tag, converted);
    // The handle is disposed of whether or not the chunks were written.
    DisposeHandle(converted);
    return ok;
  }
  FILE* file = OpenFileUtf8(name, "rb");
  if (!file) return ok;  // gone since it was measured
  ok = ok && WriteFileChunk(tag, file);
  std::fclose(file);
  return ok;
}
