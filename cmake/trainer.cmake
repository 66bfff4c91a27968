# The filter trainer (tools/trainer): the library that the trainer program
# and its tests share, and the program the data tree runs to make the
# trained filters.
file(GLOB korvalin_trainer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/trainer/*.cpp)
add_library(korvalin_trainer_core STATIC ${korvalin_trainer_sources})
target_include_directories(korvalin_trainer_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(korvalin_trainer_core PUBLIC pdfcapture toolbox_graphics toolbox_core platform)

add_executable(korvalin_trainer ${CMAKE_SOURCE_DIR}/tools/trainer/main/korvalin_trainer.cpp)
target_link_libraries(korvalin_trainer PRIVATE korvalin_trainer_core)
