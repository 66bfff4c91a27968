# Fonts read through their character map (korvalin_trainer --code-points):
# the Unicode music characters of FreeSerif and DejaVu (fonts-freefont-ttf,
# fonts-dejavu-core) train MusicSymbols.flt after Emmentaler, and the text
# faces of DejaVu, FreeSerif and Liberation (fonts-liberation2, else
# fonts-liberation) train Alphanum.flt after URW base 35. A font that is not
# installed is left out.

set(korvalin_freefont_folder /usr/share/fonts/truetype/freefont)
set(korvalin_dejavu_folder /usr/share/fonts/truetype/dejavu)
set(korvalin_freeserif_faces FreeSerif FreeSerifBold FreeSerifItalic FreeSerifBoldItalic)
# The faces of fonts-dejavu-core.
set(korvalin_dejavu_faces DejaVuSans DejaVuSans-Bold DejaVuSerif DejaVuSerif-Bold DejaVuSansMono DejaVuSansMono-Bold)

set(korvalin_unicode_music_fonts "")
set(korvalin_codepoint_text_fonts "")
foreach(face ${korvalin_freeserif_faces})
  if(EXISTS ${korvalin_freefont_folder}/${face}.ttf)
    list(APPEND korvalin_unicode_music_fonts ${korvalin_freefont_folder}/${face}.ttf)
    list(APPEND korvalin_codepoint_text_fonts ${korvalin_freefont_folder}/${face}.ttf)
  endif()
endforeach()
foreach(face ${korvalin_dejavu_faces})
  if(EXISTS ${korvalin_dejavu_folder}/${face}.ttf)
    list(APPEND korvalin_unicode_music_fonts ${korvalin_dejavu_folder}/${face}.ttf)
    list(APPEND korvalin_codepoint_text_fonts ${korvalin_dejavu_folder}/${face}.ttf)
  endif()
endforeach()

# Liberation 2 when installed, else the first version; never both.
set(korvalin_liberation_folder "")
foreach(folder /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation)
  if(NOT korvalin_liberation_folder AND EXISTS ${folder}/LiberationSans-Regular.ttf)
    set(korvalin_liberation_folder ${folder})
  endif()
endforeach()
if(korvalin_liberation_folder)
  foreach(family LiberationSans LiberationSerif LiberationMono)
    foreach(style Regular Bold Italic BoldItalic)
      if(EXISTS ${korvalin_liberation_folder}/${family}-${style}.ttf)
        list(APPEND korvalin_codepoint_text_fonts ${korvalin_liberation_folder}/${family}-${style}.ttf)
      endif()
    endforeach()
  endforeach()
endif()

if(korvalin_unicode_music_fonts)
  list(APPEND KORVALIN_MUSIC_FILTER_SOURCES
       --code-points ${CMAKE_SOURCE_DIR}/tools/labels/unicode_music.txt ${korvalin_unicode_music_fonts})
  list(APPEND KORVALIN_MUSIC_FILTER_DEPENDS
       ${CMAKE_SOURCE_DIR}/tools/labels/unicode_music.txt ${korvalin_unicode_music_fonts})
else()
  message(STATUS "MusicSymbols.flt without the Unicode music characters: fonts-freefont-ttf and fonts-dejavu-core missing")
endif()
if(korvalin_codepoint_text_fonts)
  list(APPEND KORVALIN_TEXT_FILTER_SOURCES
       --code-points ${CMAKE_SOURCE_DIR}/tools/labels/text_glyphs.txt ${korvalin_codepoint_text_fonts})
  list(APPEND KORVALIN_TEXT_FILTER_DEPENDS
       ${CMAKE_SOURCE_DIR}/tools/labels/text_glyphs.txt ${korvalin_codepoint_text_fonts})
else()
  message(STATUS "Alphanum.flt without the TrueType text faces: fonts-dejavu-core, fonts-freefont-ttf and fonts-liberation2 missing")
endif()
