// Shared by the glyph bitmap and identification tests: outlines written
// with the outline writer, a scratch folder, and the capture services
// pointed at it for the length of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/outlines/glyph_outline.h"
#include "toolbox/core/folders.h"
#include "toolbox/core/memory.h"
#include "toolbox/graphics/quickdraw.h"

namespace identification_test {

constexpr uint8_t kFillMode = 1;

// An outline handle owned by the test.
class Outline {
 public:
  Outline() : handle_(NewGlyphOutline()) {}
  ~Outline() {
    if (handle_) DisposeHandle(handle_);
  }
  Outline(const Outline&) = delete;
  Outline& operator=(const Outline&) = delete;

  // Line width 0, so that the point box is exactly the points' box.
  Outline& ThinLines() {
    PutOutlineLineSetup(handle_, 0, 0, 0);
    return *this;
  }
  Outline& Op(uint8_t opcode, std::initializer_list<float> values) {
    std::vector<float> v(values);
    PutOutlineOp(handle_, opcode, v.data(), static_cast<int>(v.size()));
    return *this;
  }
  // A filled rectangle at (x, y) from the glyph's origin (units, y up),
  // reached by one move from where the last one ended.
  Outline& Box(float x, float y, float width, float height) {
    Op(GlyphOp::RMOVETO, {x - penX_, y - penY_});
    Op(GlyphOp::RLINETO, {width, 0}).Op(GlyphOp::RLINETO, {0, height}).Op(GlyphOp::RLINETO, {-width, 0});
    PutOutlineModeOp(handle_, GlyphOp::CLOSEPATH, kFillMode);
    penX_ = x;
    penY_ = y + height;
    return *this;
  }
  Outline& End() {
    PutOutlineEnd(handle_);
    return *this;
  }
  Handle handle() const { return handle_; }

 private:
  Handle handle_;
  float penX_ = 0, penY_ = 0;
};

// Shapes that a filter can tell apart.
inline void MakeHash(Outline* o) {  // two upright and two cross bars
  o->ThinLines().Box(20, 0, 12, 100).Box(60, 0, 12, 100).Box(0, 25, 92, 12).Box(0, 62, 92, 12).End();
}
inline void MakeRing(Outline* o) {  // a hollow square
  o->ThinLines().Box(0, 0, 80, 14).Box(0, 66, 80, 14).Box(0, 0, 14, 80).Box(66, 0, 14, 80).End();
}
inline void MakeBar(Outline* o) {  // one upright bar
  o->ThinLines().Box(0, 0, 16, 90).End();
}

// A folder of its own under the system's temporary folder, removed after.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/korvalin-identify-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? std::string(made) + "/" : std::string();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Absolute, ending in '/'.
  const std::string& path() const { return path_; }
  std::string Sub(const std::string& name) const {
    std::filesystem::create_directories(path_ + name);
    return path_ + name + "/";
  }
  static int32_t Id(const std::string& folder) { return FolderIDFromPath(folder.c_str()); }

 private:
  std::string path_;
};

// The capture's folders and call-ups for one test; the previous ones come
// back after.
class ServicesScope {
 public:
  ServicesScope() : savedFolders_(gCaptureFolders), savedHooks_(gCaptureHooks) {
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks = HeadlessCaptureHooks();
  }
  ~ServicesScope() {
    gCaptureFolders = savedFolders_;
    gCaptureHooks = savedHooks_;
  }

 private:
  CaptureFolders savedFolders_;
  CaptureHooks savedHooks_;
};

}  // namespace identification_test
