# Finale's music fonts (Maestro, Jazz), read from Finale PDFs of the corpus
# copied unchanged into tools/sheets/finale and labelled by character code
# (tools/labels/finale.txt). The fonts are not free: the filter learns them,
# the seed glyph base holds none of their outlines.

file(GLOB korvalin_finale_pdfs ${CMAKE_SOURCE_DIR}/tools/sheets/finale/*.pdf)
if(korvalin_finale_pdfs)
  list(APPEND KORVALIN_MUSIC_FILTER_SOURCES --pdf-character-codes ${KORVALIN_LABELS}/finale.txt ${korvalin_finale_pdfs})
  list(APPEND KORVALIN_MUSIC_FILTER_DEPENDS ${KORVALIN_LABELS}/finale.txt ${korvalin_finale_pdfs})
endif()
