// Where the tests find what they read: the fixtures and the source tree,
// the program, and the data the build made. The build writes these places
// into one generated file of its own, so every test object compiles the
// same in any clone folder and the compiler cache serves them all. The
// build puts this header in front of every test source.
#pragma once

namespace test_folders {

const char* Fixtures();         // tests/fixtures of the source tree, no trailing '/'
const char* Program();          // the korvalin program the build made
const char* OcrData();          // the trained filters' folder, ending in '/'
const char* Labels();           // tools/labels of the source tree, ending in '/'
const char* MusicFontFolder();  // the made music font's folder ending in '/', "" when not made

}  // namespace test_folders

#define KORVALIN_FIXTURES ::test_folders::Fixtures()
#define KORVALIN_PROGRAM ::test_folders::Program()
#define KORVALIN_OCR_DATA ::test_folders::OcrData()
#define KORVALIN_LABELS ::test_folders::Labels()
#define KORVALIN_MUSIC_FONT_FOLDER ::test_folders::MusicFontFolder()
