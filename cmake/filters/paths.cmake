# The path classes of abcm2ps, which draws every music symbol as a filled
# path: its training sheets (tools/sheets/abcm2ps, made with their label
# files by make_sheets.py and kept in the tree, so no engraver is needed
# here) are captured as a document without a music font.
file(GLOB korvalin_path_sheets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sheets/abcm2ps/*.pdf)
if(korvalin_path_sheets)
  set(korvalin_path_sheet_labels "")
  foreach(sheet ${korvalin_path_sheets})
    string(REGEX REPLACE "\\.pdf$" ".labels.txt" labels ${sheet})
    list(APPEND korvalin_path_sheet_labels ${labels})
  endforeach()
  list(APPEND KORVALIN_MUSIC_FILTER_SOURCES
       --path-sheets ${KORVALIN_LABELS}/abcm2ps_paths.txt ${korvalin_path_sheets})
  list(APPEND KORVALIN_MUSIC_FILTER_DEPENDS
       ${KORVALIN_LABELS}/abcm2ps_paths.txt ${korvalin_path_sheets} ${korvalin_path_sheet_labels})
endif()
