# MuseScore 3's music fonts (MScore, Bravura, Gootville, MuseJazz and their
# text fonts), read from the glyph sheets MuseScore printed to PDF
# (tools/sheets/musescore, committed: the build needs no MuseScore) and
# labelled by the SMuFL code points of the PDFs' ToUnicode maps. They train
# MusicSymbols.flt after the fonts before them; MScore, which most MuseScore
# documents use, comes first of the four.

set(korvalin_musescore_sheets "")
foreach(sheet emmentaler bravura gonville musejazz)
  set(korvalin_sheet ${CMAKE_SOURCE_DIR}/tools/sheets/musescore/sheet-${sheet}.pdf)
  if(EXISTS ${korvalin_sheet})
    list(APPEND korvalin_musescore_sheets ${korvalin_sheet})
  endif()
endforeach()
if(korvalin_musescore_sheets)
  list(APPEND KORVALIN_MUSIC_FILTER_SOURCES --pdf-code-points ${KORVALIN_LABELS}/smufl.txt ${korvalin_musescore_sheets})
  list(APPEND KORVALIN_MUSIC_FILTER_DEPENDS ${KORVALIN_LABELS}/smufl.txt ${korvalin_musescore_sheets})
endif()
