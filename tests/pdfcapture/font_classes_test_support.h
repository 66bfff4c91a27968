// A temporary program OCRData folder and user settings folder for the
// font-class tests, the class lists and the services saved and restored
// around each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "pdfcapture/device/capture_services.h"
#include "pdfcapture/device/capture_hooks.h"
#include "pdfcapture/fonts/font_classes.h"
#include "toolbox/core/folders.h"

namespace font_class_test {

namespace fs = std::filesystem;

// A list of copies of the names; the caller frees it with FreeClassList.
inline Handle MakeList(std::initializer_list<const char*> names) {
  // Starts as null; AppendToClassList takes the address and creates the handle with the first
  // name.
  Handle list = nullptr;
  for (const char* name : names) EXPECT_TRUE(AppendToClassList(&list, name));
  // Without names the caller still gets a valid empty handle.
  if (!list) list = NewHandle(0);
  return list;
}

inline std::vector<std::string> ListEntries(Handle list) {
  std::vector<std::string> entries;
  // The block holds char pointers. Their text is copied, so the result outlives the list.
  for (int32_t i = 0; i < CountListEntries(list); ++i) entries.push_back(reinterpret_cast<char**>(*list)[i]);
  return entries;
}

class FontClassFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals are saved before they are overwritten.
    savedServices_ = gCaptureFolders;
    savedClassServices_ = gCaptureHooks;
    gCaptureFolders = CaptureFolders{};
    gCaptureHooks = HeadlessCaptureHooks();
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/korvalin-fontclass-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ + "/OCRData");
    fs::create_directory(root_ + "/Settings");
    gCaptureFolders.ocrData = FolderIDFromPath((root_ + "/OCRData").c_str());
    gCaptureFolders.settings = FolderIDFromPath((root_ + "/Settings").c_str());
    char path[kFolderPathSize];
    int16_t volume = 0;
    GetCurrentFolder(&volume, path, &previousFolder_);
    // The tests work from a folder of their own, never the program's.
    ASSERT_EQ(SetCurrentFolderID(FolderIDFromPath(root_.c_str())), noErr);
    // The class lists are global; dropping them gives the test an empty start.
    FreeProgramFontClassLists();
  }
  void TearDown() override {
    FreeProgramFontClassLists();
    // Leaves the temporary folder before it is deleted. Zero means that SetUp stopped before it
    // recorded a folder.
    if (previousFolder_ != 0) SetCurrentFolderID(previousFolder_);
    gCaptureFolders = savedServices_;
    gCaptureHooks = savedClassServices_;
    std::error_code ignored;
    // The error_code form doesn't throw, so a failed removal can't fail the test.
    fs::remove_all(root_, ignored);
  }
  static void Write(const std::string& path, const std::string& text) {
    // Binary mode keeps "\n" unchanged on disk.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    // A file that can't be opened reads as an empty string, so a test for absence has to ask
    // fs::exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string OcrData(const char* name) const { return root_ + "/OCRData/" + name; }
  std::string Settings(const char* name) const { return root_ + "/Settings/" + name; }

  std::string root_;

 private:
  CaptureFolders savedServices_{};
  CaptureHooks savedClassServices_{};
  int32_t previousFolder_ = 0;
};

}  // namespace font_class_test
