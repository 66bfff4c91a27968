// korvalin-net thumbnail IN.png OUT.png: the picture fitted into the
// sharing package's thumbnail, coded and decoded back, written as a new
// PNG; "COLUMNS ROWS BYTES" (the coded size) on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "net/share_package.h"
#include "toolbox/core/files.h"
#include "toolbox/graphics/images.h"
#include "toolbox/graphics/offscreen.h"
#include "tools/net/net_commands.h"

namespace {

// 64 << 20 is 67,108,864 bytes, or 64 MiB; a file of exactly this size is still accepted.
constexpr int32_t kLargestPictureFile = 64 << 20;

// Returns a handle the caller must dispose of, or null when the file cannot be opened, is empty,
// is over the limit, or no memory is left; the caller reports all of these as one error.
Handle ReadWholeFile(const char* path) {
  FILE* file = OpenFileUtf8(path, "rb");
  if (!file) return nullptr;
  std::string bytes;
  char buffer[65536];
  size_t n;
  // The buffer grows to at most the limit plus one block of 65536 bytes before reading stops.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= kLargestPictureFile)
    bytes.append(buffer, n);
  std::fclose(file);
  if (bytes.empty() || bytes.size() > kLargestPictureFile) return nullptr;
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  if (h) std::copy(bytes.begin(), bytes.end(), *h);
  return h;
}

}  // namespace

int ThumbnailCommand(const Options& options) {
  const std::string& in = options.words[1];
  const std::string& out = options.words[2];
  Handle png = ReadWholeFile(in.c_str());
  if (!png) return Fail("cannot read '%s'", in.c_str());
  // A null picture stands for both a file that is not PNG and one that fails to decode. The PNG
  // bytes are released right after, in either case.
  GWorldPtr picture = IsPNGData(png) ? DecodePNGToGWorld(png) : nullptr;
  DisposeHandle(png);
  if (!picture) return Fail("'%s' is not a PNG picture that can be read", in.c_str());
  Rect bounds{0, 0, 0, 0};
  GetGWorldBuffers(picture, &bounds, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int32_t columns = 0, rows = 0;
  // Width and height are differences of the edges, so bounds need not start at 0. FitThumbnail
  // fills columns before rows, whereas MakeThumbnail takes rows first; swapping them would turn
  // the proportions round.
  FitThumbnail(bounds.right - bounds.left, bounds.bottom - bounds.top, &columns, &rows);
  Handle thumbnail = MakeThumbnail(picture, rows, columns);
  DisposeGWorld(picture);
  if (!thumbnail) return Fail("%s", "the thumbnail could not be made");
  // Taken now because the handle is gone by the time the line is printed.
  const long coded = static_cast<long>(GetHandleSize(thumbnail));
  GWorldPtr decoded = PictureToBitmap24(thumbnail);
  DisposeHandle(thumbnail);
  if (!decoded) return Fail("%s", "the thumbnail could not be decoded");
  Handle image = EncodePNGHandle(decoded, false, true, nullptr, nullptr, nullptr, nullptr);
  DisposeGWorld(decoded);
  if (!image) return Fail("%s", "the PNG could not be made");
  const size_t size = static_cast<size_t>(GetHandleSize(image));
  // O_EXCL makes the open fail on an existing file, so a descriptor of 0 or more proves that this
  // call created it. Only then does the failure path below unlink it.
  const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool written = file >= 0 && write(file, *image, size) == static_cast<ssize_t>(size);
  // close stands first in the condition so that it runs even after a failed write; its own failure
  // counts as a failed write too.
  if (file >= 0) written = close(file) == 0 && written;
  DisposeHandle(image);
  if (!written) {
    if (file >= 0) unlink(out.c_str());
    return Fail("cannot write '%s' (it must not exist yet)", out.c_str());
  }
  std::printf("%ld %ld %ld\n", static_cast<long>(columns), static_cast<long>(rows), coded);
  return std::fflush(stdout) == 0 ? 0 : Fail("%s", "cannot write the standard output");
}
