// What the fuzz targets share: a capture that logs nowhere (the fuzzer runs
// millions of inputs), a coverage port to draw into, and a private file
// that holds the current input for the readers that open a file by name.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/pages/graphic_objects.h"
#include "tests/fuzz/quiet_interface.h"
#include "toolbox/graphics/quickdraw.h"

namespace fuzz {

inline void QuietCapture() {
  gCaptureFolders = CaptureFolders{};
  QuietInterface();
}

// A 256 x 256 coverage offscreen made current once.
inline void DrawIntoCoverage() {
  static GWorldPtr world = [] {
    GWorldPtr made = NewCoverageWorld(256, 256);
    if (made) SetPort(made);
    return made;
  }();
  if (world) SetPort(world);
}

// The input written to one file of the process's own, whose name ends in
// `suffix`; the file is removed at exit.
class InputFile {
 public:
  explicit InputFile(const char* suffix) {
    const char* tmp = getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-fuzz-XXXXXX" + suffix;
    fd_ = mkstemps(&path_[0], static_cast<int>(std::char_traits<char>::length(suffix)));
  }
  ~InputFile() {
    if (fd_ >= 0) {
      close(fd_);
      unlink(path_.c_str());
    }
  }
  // Replaces the file's contents; false when it cannot.
  bool Hold(const uint8_t* data, size_t size) {
    if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace fuzz
