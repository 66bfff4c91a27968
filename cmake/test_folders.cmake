# The places the test programs read from, written into one generated source
# (tests/support/test_folders.h declares them). Only that object holds an
# absolute path, so a clone in another folder compiles every other test
# object to the same bytes and the compiler cache serves them.
set(korvalin_music_font_folder "")
if(KORVALIN_MUSIC_FONT_MADE)
  set(korvalin_music_font_folder "${KORVALIN_DATA_TREE}/Fonts/")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/test_folders.cpp CONTENT
"#include \"tests/support/test_folders.h\"

namespace test_folders {

const char* Fixtures() { return \"${CMAKE_SOURCE_DIR}/tests/fixtures\"; }
const char* Program() { return \"$<TARGET_FILE:korvalin>\"; }
const char* OcrData() { return \"${KORVALIN_OCR_DATA}/\"; }
const char* Labels() { return \"${KORVALIN_LABELS}/\"; }
const char* MusicFontFolder() { return \"${korvalin_music_font_folder}\"; }

}  // namespace test_folders
")
add_library(korvalin_test_folders STATIC ${CMAKE_BINARY_DIR}/generated/test_folders.cpp)
target_include_directories(korvalin_test_folders PRIVATE ${CMAKE_SOURCE_DIR})
